// veld-core-marker-capture: a capture of the rsp00 command set whose sound is the
// markers veld-markers listens for (bench/markers.h), for hearing the in-step timing
// through the emulator core. Each task is one video frame of the console's country
// (60 a second NTSC, 50 PAL) and makes that frame's share of the DAC rate's samples,
// so the tasks make sound as fast as the audio interface plays it; every sixth task
// is a marker burst, the others silence. Beside the tasks, the calls a game makes: a
// DAC rate near 32 kHz for the country's video clock, and a buffer handed over
// before every task (its length that task's, so the interface's queue never fills).
// MARKERS.txt has a line per marker: where it lies in the sound, in seconds at the
// DAC rate the register gives (heard at that spacing, the sound plays at the game's
// rate), and the task that makes it (its time is the frame the core runs it in).
//
//   veld-core-marker-capture OUT.vcap MARKERS.txt [--seconds N] [--country E|P]
// Exit 0 written, 1 a file not written, 2 a wrong command line.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "abi/host_records.h"
#include "bench/markers.h"
#include "host/capture.h"
#include "rsp00/rsp00_commands.h"

namespace {

namespace capture = veld::capture;
namespace encode = veld::rsp00::encode;

// The console's video clocks (Hz), which its DAC rate register divides.
constexpr double kClockNtsc = 48'681'812;
constexpr double kClockPal = 49'656'530;

// RDRAM (console addresses): each task's list, silence, this marker's samples.
constexpr std::uint32_t kList = 0x020000;
constexpr std::uint32_t kSilence = 0x100000;
constexpr std::uint32_t kMarker = 0x200000;
// Working memory: a chunk's mono samples, then its stereo frames.
constexpr std::uint32_t kMono = 0x000;
constexpr std::uint32_t kFrames = 0x400;
constexpr std::uint32_t kChunkFrames = 320;
constexpr std::uint32_t kMaxTaskFrames = 2 * kChunkFrames;

int usage(std::FILE* to, int code) {
    std::fputs(
        "usage: veld-core-marker-capture OUT.vcap MARKERS.txt [--seconds N] [--country E|P]\n"
        "Writes an rsp00 capture of N seconds (default 60) of the console's frames of the\n"
        "country (E: NTSC, the default; P: PAL), every sixth a marker tone, with the DAC\n"
        "rate and a buffer a frame, and a line per marker: where it lies in the sound\n"
        "(seconds at the DAC rate) and the task that makes it.\n"
        "Exit status: 0 written, 1 a file not written, 2 a wrong command line.\n",
        to);
    return code;
}

void put_word(std::vector<std::uint8_t>& bytes, std::uint32_t at, std::uint32_t v) {
    veld::set_host_word(bytes.data(), at, v);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return usage(stdout, 0);
    if (argc < 3) return usage(stderr, 2);
    const std::string out = argv[1], sent_file = argv[2];
    double seconds = 60;
    char country = 'E';
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            seconds = std::strtod(argv[++i], nullptr);
        } else if (a == "--country" && i + 1 < argc &&
                   (argv[i + 1] == std::string("E") || argv[i + 1] == std::string("P"))) {
            country = argv[++i][0];
        } else {
            return usage(stderr, 2);
        }
    }
    if (!(seconds >= 1 && seconds <= 600)) return usage(stderr, 2);

    const double clock = country == 'P' ? kClockPal : kClockNtsc;
    const double frame_rate = country == 'P' ? 50 : 60;
    const auto dac_register = static_cast<std::uint32_t>(std::lround(clock / 32000) - 1);
    const double rate = clock / (dac_register + 1);
    const auto tasks = static_cast<std::uint32_t>(seconds * frame_rate);
    const auto start_frame = [&](std::uint32_t task) {
        return static_cast<std::uint32_t>(std::floor(task * rate / frame_rate));
    };

    capture::Capture c;
    c.command_set = "rsp00";
    c.initial_rdram.assign(0x1000, 0);  // the rest of RDRAM is zero: silence
    const capture::AiRegisters registers{0, 0, 1, 0, dac_register, 15};
    c.events.push_back({0, capture::AiEvent::dac_rate_changed, registers, {}});
    std::vector<std::pair<double, std::uint32_t>> sent;
    std::vector<std::int16_t> burst(2 * kMaxTaskFrames);
    for (std::uint32_t t = 0; t < tasks; ++t) {
        const std::uint32_t first = start_frame(t);
        const std::uint32_t frames = start_frame(t + 1) - first;
        capture::CaptureTask task;
        // The first marker a few frames in, once the device is surely playing.
        const bool marker = t != 0 && t % veld::markers::kEvery == 0;
        if (marker) {
            veld::markers::fill_marker(burst.data(), frames, rate, t / veld::markers::kEvery - 1);
            capture::RdramChange samples{kMarker, std::vector<std::uint8_t>(2 * frames)};
            for (std::uint32_t k = 0; k < frames; ++k) {
                // Console halfword k lies at host offset (2k) ^ 2.
                const auto v = static_cast<std::uint16_t>(burst[2 * k]);
                std::memcpy(samples.bytes.data() + ((2 * k) ^ 2), &v, 2);
            }
            task.changes.push_back(std::move(samples));
            sent.push_back({first / rate, t});
        }
        std::vector<std::uint32_t> words;
        for (std::uint32_t done = 0; done < frames; done += kChunkFrames) {
            const std::uint32_t n = std::min(kChunkFrames, frames - done);
            const std::uint32_t from = (marker ? kMarker : kSilence) + 2 * done;
            for (const veld::AudioCommand command :
                 {encode::setbuff(kMono, 0, 2 * n), encode::loadbuff(from),
                  encode::setbuff(0, kFrames, 2 * n), encode::interleave(kMono, kMono)}) {
                words.push_back(command.w0);
                words.push_back(command.w1);
            }
        }
        capture::RdramChange list{kList, std::vector<std::uint8_t>(4 * words.size())};
        for (std::size_t k = 0; k < words.size(); ++k)
            put_word(list.bytes, static_cast<std::uint32_t>(4 * k), words[k]);
        task.changes.push_back(std::move(list));
        task.header.task_type = 2;
        task.header.list_address = kList;
        task.header.list_size = static_cast<std::uint32_t>(4 * words.size());
        c.tasks.push_back(std::move(task));
        // The buffer the game hands over before this task (silence, in one of two
        // places): as long as the task's sound, in the interface's 8-byte steps.
        const std::uint32_t length = (4 * frames) & ~7u;
        const capture::AiRegisters buffer{
            0x300000 + (t % 2) * 0x1000, length, 1, 0, dac_register, 15};
        c.events.push_back(
            {t, capture::AiEvent::length_changed, buffer, std::vector<std::uint8_t>(length)});
    }
    try {
        veld::host::write_capture(out, c, {.compress = capture::zstd_available()});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veld-core-marker-capture: %s\n", e.what());
        return 1;
    }
    std::FILE* f = std::fopen(sent_file.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "veld-core-marker-capture: cannot write %s\n", sent_file.c_str());
        return 1;
    }
    for (const auto& [place, task] : sent) std::fprintf(f, "%.6f %u\n", place, task);
    std::printf("%u tasks, %zu markers, DAC rate register %u (%.2f Hz)\n", tasks, sent.size(),
                dac_register, rate);
    return std::fclose(f) == 0 ? 0 : 1;
}
