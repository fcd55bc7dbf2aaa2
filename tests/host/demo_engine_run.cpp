#include "tests/host/demo_engine_run.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "extended/extended_engine.h"
#include "rsp00/rsp00_engine.h"

namespace veld::demo::testing {

namespace {

class RecordingServices final : public EngineServices {
  public:
    explicit RecordingServices(EngineRun& run) : run_(run) {}
    void append(const void* source, std::uint32_t length) override {
        const auto* p = static_cast<const std::uint8_t*>(source);
        run_.stream.insert(run_.stream.end(), p, p + length);
    }
    void message_box(void*, const char*, const char*) override { ++run_.message_boxes; }
    std::FILE* open_file(const char*, const char*) override { return nullptr; }

  private:
    EngineRun& run_;
};

}  // namespace

EngineRun run_engine(CommandSet set, const host::Capture& capture, const AfterTask& after_task) {
    EngineRun run;
    RecordingServices services(run);
    std::vector<std::uint8_t> rdram(kRdramSize, 0);
    std::memcpy(rdram.data(), capture.initial_rdram.data(), capture.initial_rdram.size());
    std::vector<std::uint8_t> dmem(4096, 0);
    HostMemory host{rdram.data(), dmem.data(), nullptr};

    auto rsp00 = set == CommandSet::rsp00 ? std::make_unique<rsp00::Rsp00State>() : nullptr;
    auto extended =
        set == CommandSet::extended ? std::make_unique<extended::ExtendedState>() : nullptr;
    if (rsp00) rsp00::initiate(*rsp00, rdram.data());
    if (extended) extended::initiate(*extended, rdram.data());

    for (std::size_t t = 0; t < capture.tasks.size(); ++t) {
        const host::CaptureTask& task = capture.tasks[t];
        for (const host::RdramChange& c : task.changes)
            std::memcpy(rdram.data() + c.offset, c.bytes.data(), c.bytes.size());
        std::memcpy(dmem.data() + kTaskHeaderOffset, &task.header, sizeof task.header);
        if (rsp00) {
            if (rsp00::run_task(*rsp00, host, services) == TaskOutcome::refused)
                ++run.refused_tasks;
        } else {
            extended::run_task(*extended, host, services);
        }
        if (after_task) after_task(t, rdram.data());
    }
    return run;
}

std::vector<double> mono(const std::vector<std::uint8_t>& stream) {
    std::vector<double> out(stream.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int16_t l, r;
        std::memcpy(&l, stream.data() + 4 * i, 2);
        std::memcpy(&r, stream.data() + 4 * i + 2, 2);
        out[i] = static_cast<double>(l) + r;
    }
    return out;
}

double note_frequency(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Magnitude of the Hann-windowed spectrum of x at frequency f (Hz at 32 kHz).
namespace {
double magnitude(const std::vector<double>& x, double f) {
    const double w = 2 * std::numbers::pi * f / 32000.0;
    const std::size_t n = x.size();
    double re = 0, im = 0;
    double c = 1, s = 0;  // e^{-i w t}, advanced by rotation
    const double cr = std::cos(w), sr = std::sin(w);
    for (std::size_t t = 0; t < n; ++t) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(t) /
                                                 static_cast<double>(n - 1));
        re += x[t] * hann * c;
        im -= x[t] * hann * s;
        const double c2 = c * cr - s * sr;
        s = s * cr + c * sr;
        c = c2;
    }
    return std::hypot(re, im);
}

}  // namespace

// A coarse scan in steps of
// 0.25%, then a fine one round the best.
double peak_frequency(const std::vector<double>& x, double f0) {
    double best = 0, best_f = 0;
    for (double f = 0.45 * f0; f <= 2.2 * f0; f *= 1.0025) {
        const double m = magnitude(x, f);
        if (m > best) best = m, best_f = f;
    }
    const double centre = best_f;
    for (double f = centre / 1.003; f <= centre * 1.003; f *= 1.0001) {
        const double m = magnitude(x, f);
        if (m > best) best = m, best_f = f;
    }
    return best_f;
}

double rms(const std::vector<double>& x, std::size_t from, std::size_t to) {
    double e = 0;
    for (std::size_t i = from; i < to; ++i) e += x[i] * x[i];
    return std::sqrt(e / static_cast<double>(to - from));
}

}  // namespace veld::demo::testing
