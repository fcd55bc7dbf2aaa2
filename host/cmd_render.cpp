// veld-host render / play: replay a capture through an audio plug-in.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "host/cli.h"
#include "host/progress_bar.h"
#include "host/replay.h"

namespace veld::host {
namespace {

Capture load(const std::string& path) {
    return read_capture(path);
}

}  // namespace

int cmd_render(int argc, char** argv) {
    Args args(argc, argv, 1);
    if (args.wants_help()) {
        std::printf(
            "usage: veld-host render PLUGIN CAPTURE -o OUT.wav [--quiet]\n"
            "Replays every task of CAPTURE through the audio plug-in PLUGIN as an emulator\n"
            "would and writes all the plug-in streamed as a 32000 Hz 16-bit stereo WAV.\n"
            "Nothing is played. A progress bar goes to stderr when it is a terminal;\n"
            "--quiet leaves it out.\n");
        return kExitOk;
    }
    const bool quiet = args.flag("--quiet");
    const auto out = args.value("-o");
    const std::vector<std::string> files = args.positional();
    if (files.size() != 2) throw UsageError{"expected PLUGIN and CAPTURE"};
    if (!out) throw UsageError{"-o OUT.wav is required"};

    const Capture capture = load(files[1]);
    std::vector<std::uint8_t> stream;
    {
        ProgressBar bar(quiet);
        stream = replay_through_plugin(files[0], capture,
                                       [&bar](std::size_t d, std::size_t t) { bar(d, t); });
    }
    write_wav(*out, stream);
    if (!quiet)
        std::fprintf(stderr, "%s: %u tasks, %u frames (%.2f s)\n", out->c_str(),
                     static_cast<unsigned>(capture.tasks.size()),
                     static_cast<unsigned>(stream.size() / kStreamFrameBytes),
                     static_cast<double>(stream.size() / kStreamFrameBytes) / kStreamRate);
    return kExitOk;
}

int cmd_play(int argc, char** argv) {
    Args args(argc, argv, 1);
    if (args.wants_help()) {
        std::printf(
            "usage: veld-host play PLUGIN CAPTURE [--rate TASKS_PER_SECOND] [--quiet]\n"
            "Replays CAPTURE through PLUGIN at real-time pace and lets the plug-in play it\n"
            "through its own sound output (SDL on Linux, DirectSound on Windows), as an\n"
            "emulator would. Each task is handed over as the sound before it has played\n"
            "(learnt from a silent first pass), a little ahead of the listener; with\n"
            "--rate, or when the capture makes no sound, at a fixed number of tasks a\n"
            "second (default 60).\n");
        return kExitOk;
    }
    const bool quiet = args.flag("--quiet");
    const auto rate_text = args.value("--rate");
    const std::vector<std::string> files = args.positional();
    if (files.size() != 2) throw UsageError{"expected PLUGIN and CAPTURE"};
    const std::uint32_t rate = rate_text ? parse_u32(*rate_text, "--rate") : 60;
    if (rate == 0 || rate > 10000) throw UsageError{"--rate must be 1 to 10000 tasks a second"};

    const Capture capture = load(files[1]);
    const std::size_t n = capture.tasks.size();
    using std::chrono::microseconds;
    // When each task is due, from the start, and when the last sound has played.
    std::vector<microseconds> due(n);
    for (std::size_t i = 0; i < n; ++i) due[i] = microseconds(i * 1000000 / rate);
    microseconds end((n + 1) * 1000000 / rate);
    if (!rate_text) {
        std::vector<std::size_t> marks;
        ReplayOptions pass;
        pass.marks = &marks;
        replay(files[0], capture, pass);
        if (!marks.empty() && marks.back() != 0) {
            constexpr std::uint64_t kBytesPerSecond = kStreamRate * kStreamFrameBytes;
            constexpr microseconds kLead(50000);
            auto at = [&](std::size_t bytes) {
                return microseconds(bytes * std::uint64_t{1000000} / kBytesPerSecond);
            };
            for (std::size_t i = 1; i < n; ++i)
                due[i] = std::max(microseconds(0), at(marks[i - 1]) - kLead);
            end = at(marks.back()) + microseconds(100000);
        }
    }

    ProgressBar bar(quiet);
    ReplayOptions options;
    options.record = false;
    options.progress = [&bar](std::size_t d, std::size_t t) { bar(d, t); };
    const auto start = std::chrono::steady_clock::now();
    options.before_task = [&](std::size_t i) { std::this_thread::sleep_until(start + due[i]); };
    // The last task's sound is still in the ring: let it play out before CloseDLL
    // releases the buffers.
    options.before_close = [&] { std::this_thread::sleep_until(start + end); };
    replay(files[0], capture, options);
    return kExitOk;
}

}  // namespace veld::host
