#include "tests/host/demo_engine_run.h"

#include <cstring>
#include <memory>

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

    auto rsp00 = set == CommandSet::rsp00 ? std::make_unique<Rsp00State>() : nullptr;
    auto extended =
        set == CommandSet::extended ? std::make_unique<extended::ExtendedState>() : nullptr;
    if (rsp00) rsp00_initiate(*rsp00, rdram.data());
    if (extended) extended::extended_initiate(*extended, rdram.data());

    for (std::size_t t = 0; t < capture.tasks.size(); ++t) {
        const host::CaptureTask& task = capture.tasks[t];
        for (const host::RdramChange& c : task.changes)
            std::memcpy(rdram.data() + c.offset, c.bytes.data(), c.bytes.size());
        std::memcpy(dmem.data() + kTaskHeaderOffset, &task.header, sizeof task.header);
        if (rsp00) {
            if (run_rsp00_task(*rsp00, host, services) == TaskOutcome::refused) ++run.refused_tasks;
        } else {
            extended::run_extended_slist(*extended, host, services);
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

}  // namespace veld::demo::testing
