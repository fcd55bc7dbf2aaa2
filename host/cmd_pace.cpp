// veld-host pace PLUGIN: drives an audio plug-in, loaded by its exports, as an emulator
// that keeps its own frame clock does, in real time, on the system's sound device. Each
// host frame hands the plug-in one 60 Hz frame of the game's sound at the DAC rate as a
// task list its own engine runs; every sixth frame is a marker tone (bench/markers.h).
// Meanwhile the plug-in's stream buffer is watched (host/ring_watch.h): the latency from
// the end of ProcessAList to the moment the play cursor reaches the chunk's first frame
// is printed. The plug-in's own settings (veld_audio.ini beside it) choose its timing;
// veld-markers judges a recording of what was heard against the markers' file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/markers.h"
#include "host/cli.h"
#include "host/plugin_loader.h"
#include "host/replay.h"
#include "host/ring_watch.h"
#include "host/stop_request.h"
#include "platform/platform.h"
#include "workloads/task_lists.h"

namespace veld::host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kNtscClock = 48681812.0;  // the video clock the DAC divides
constexpr double kJitterUs = 4000.0;
constexpr double kGiveUpSeconds = 4.0;  // a chunk the cursor has not reached by then

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

double parse_number(const std::string& text, const char* what, double low, double high) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !(v >= low && v <= high))
        throw UsageError{std::string(what) + " must be a number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", not \"" + text + "\""};
    return v;
}

// A chunk on its way to the play cursor: where it starts in the ring, when it was
// handed over, and how far ahead of the cursor it lay when last looked at.
struct Pending {
    std::uint32_t start;
    Clock::time_point handed;
    std::uint32_t ahead;
};

// Follows every chunk until the play cursor reaches it: a thread of its own looks at
// the cursor every millisecond, whatever the host's thread is doing (held inside
// ProcessAList, or late on a busy machine).
class CursorWatch {
  public:
    explicit CursorWatch(WatchedRing& ring)
        : ring_(ring), thread_(std::make_unique<platform::Thread>([this] { run(); })) {}
    ~CursorWatch() { stop(); }
    CursorWatch(const CursorWatch&) = delete;
    CursorWatch& operator=(const CursorWatch&) = delete;

    // After ProcessAList: the chunk of `bytes` that ends where the plug-in last wrote.
    void handed(std::uint32_t bytes, Clock::time_point at) {
        std::uint32_t end = 0;
        std::uint32_t play = 0;
        platform::ScopedLock hold(mutex_);
        if (!ring_.written_end(end) || !ring_.play_cursor(play) || bytes == 0) return;
        const std::uint32_t size = ring_.size();
        const std::uint32_t start = (end + size - bytes % size) % size;
        pending_.push_back({start, at, (start + size - play) % size});
    }
    // Ends the thread (before the plug-in lets go of its ring); what was not reached
    // by then counts as such.
    void stop() {
        {
            platform::ScopedLock hold(mutex_);
            stop_ = true;
        }
        thread_.reset();
    }
    std::vector<double> latencies() {
        platform::ScopedLock hold(mutex_);
        return latencies_;
    }
    std::size_t unreached() {
        platform::ScopedLock hold(mutex_);
        return unreached_ + pending_.size();
    }

  private:
    void run() {
        for (;;) {
            {
                platform::ScopedLock hold(mutex_);
                if (stop_) return;
                look();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The chunks the cursor has passed since the last look are heard now.
    void look() {
        std::uint32_t play = 0;
        if (pending_.empty() || !ring_.play_cursor(play)) return;
        const auto now = Clock::now();
        const std::uint32_t size = ring_.size();
        for (auto it = pending_.begin(); it != pending_.end();) {
            const std::uint32_t ahead = (it->start + size - play) % size;
            const double waited = std::chrono::duration<double>(now - it->handed).count();
            if (ahead > it->ahead || ahead == 0) {
                // The cursor came to the chunk's first byte (and went past it).
                latencies_.push_back(waited * 1000);
                it = pending_.erase(it);
            } else if (waited > kGiveUpSeconds) {
                ++unreached_;
                it = pending_.erase(it);
            } else {
                it->ahead = ahead;
                ++it;
            }
        }
    }

    WatchedRing& ring_;
    platform::Mutex mutex_;
    bool stop_ = false;
    std::deque<Pending> pending_;
    std::vector<double> latencies_;
    std::size_t unreached_ = 0;
    std::unique_ptr<platform::Thread> thread_;  // last: starts once the rest is made
};

}  // namespace

int cmd_pace(int argc, char** argv) {
    Args args(argc, argv, 1);
    if (args.wants_help()) {
        std::printf(
            "usage: veld-host pace PLUGIN [--rate HZ] [--seconds N] [--dac HZ] [--seed N]\n"
            "                       [--set rsp00|extended] [--markers FILE]\n"
            "Drives the audio plug-in PLUGIN through its exports as an emulator that keeps\n"
            "its own frame clock does, in real time, on the system's sound device: frames\n"
            "at --rate (default 60.10 Hz) with up to +-4 ms of jitter for --seconds\n"
            "(default 60), each handing the plug-in one 60 Hz frame of the game's sound at\n"
            "the DAC rate (--dac, default 32000 Hz: the nearest the register gives) as a\n"
            "task list its own engine runs; every sixth frame a marker tone. The plug-in's\n"
            "settings file beside it chooses its timing. Prints the latency from the end\n"
            "of ProcessAList to the moment the plug-in's play cursor reaches the chunk's\n"
            "first frame (median, 99th percentile, maximum). --markers (or\n"
            "$VELD_PACE_MARKERS) writes each marker's place in the game's sound and when it\n"
            "was handed over, for veld-markers to judge a recording of what was heard.\n"
            "--set: the command set the lists are built for (default: the one the file's\n"
            "name says, as for info).\n");
        return kExitOk;
    }
    const double rate = parse_number(args.value("--rate").value_or("60.10"), "--rate", 10, 240);
    const double seconds =
        parse_number(args.value("--seconds").value_or("60"), "--seconds", 1, 3600);
    const double dac_hz = parse_number(args.value("--dac").value_or("32000"), "--dac", 4000, 96000);
    const std::uint32_t seed = parse_u32(args.value("--seed").value_or("1"), "--seed");
    const auto set_text = args.value("--set");
    std::string markers_file = args.value("--markers").value_or("");
    const std::vector<std::string> files = args.positional();
    if (files.size() != 1) throw UsageError{"expected one PLUGIN"};
    if (const char* env = std::getenv("VELD_PACE_MARKERS"); markers_file.empty() && env != nullptr)
        markers_file = env;
    const std::optional<std::string> named = plugin_command_set(files[0]);
    if (!set_text && !named)
        throw UsageError{"the file name names neither rsp00 nor extended: give --set"};
    const std::string set_name = set_text ? *set_text : *named;
    if (set_name != "rsp00" && set_name != "extended")
        throw UsageError{"--set must be rsp00 or extended, not \"" + set_name + "\""};
    const bench::CommandSet set =
        set_name == "rsp00" ? bench::CommandSet::rsp00 : bench::CommandSet::extended;

    // The DAC rate register nearest the rate asked for, and the rate it gives.
    const auto dacrate = static_cast<std::uint32_t>(std::lround(kNtscClock / dac_hz) - 1);
    const double game_rate = kNtscClock / (dacrate + 1);

    // The game's frames, composed up front: a capture of tasks and the calls an
    // emulator makes around them (the DAC rate once, the length after each frame).
    const auto frames = static_cast<std::size_t>(seconds * rate);
    Capture capture;
    capture.command_set = set_name;
    capture.initial_rdram.assign(kRdramSize, 0);
    capture.every_ai_call = true;
    capture::CaptureEvent dac{};
    dac.event = capture::AiEvent::dac_rate_changed;
    dac.registers.dac_rate = dacrate;
    capture.events.push_back(dac);
    std::vector<double> places;  // each marker's place in the game's sound, seconds
    std::vector<std::size_t> marker_frames;
    std::vector<std::uint32_t> chunk_bytes;
    std::vector<std::uint8_t> rdram(kRdramSize, 0);
    std::vector<std::int16_t> stereo;
    std::vector<std::int16_t> mono;
    double owed = 0;
    std::uint64_t game_frame = 0;
    for (std::size_t k = 0; k < frames; ++k) {
        owed += game_rate / 60.0;
        const auto n = static_cast<std::uint32_t>(owed);
        owed -= n;
        mono.assign(n, 0);
        // The first marker a few frames in, once the device is surely playing.
        if (k != 0 && k % markers::kEvery == 0) {
            stereo.assign(std::size_t{n} * 2, 0);
            markers::fill_marker(stereo.data(), n, game_rate, k / markers::kEvery - 1);
            for (std::uint32_t i = 0; i < n; ++i) mono[i] = stereo[2 * i];
            places.push_back(static_cast<double>(game_frame) / game_rate);
            marker_frames.push_back(k);
        }
        game_frame += n;
        CaptureTask task;
        const bench::PcmTask pcm =
            bench::compose_pcm_task(set, rdram.data(), task.header, mono.data(), n);
        // What the task reads: its list and its samples.
        for (const bench::RdramSpan& span : {pcm.list, pcm.samples}) {
            const auto from = rdram.begin() + span.offset;
            task.changes.push_back({span.offset, {from, from + span.bytes}});
        }
        capture.tasks.push_back(std::move(task));
        chunk_bytes.push_back(4 * n);
        capture::CaptureEvent len{};
        len.before_task = k + 1;
        len.event = capture::AiEvent::length_changed;
        len.registers.dac_rate = dacrate;
        len.registers.length = 4 * n;
        capture.events.push_back(len);
    }

    std::mt19937 twister(seed);
    std::uniform_real_distribution<double> jitter(-kJitterUs, kJitterUs);
    RingWatch watch;
    std::unique_ptr<CursorWatch> cursor;  // from the first task on, while the ring is there
    std::vector<double> handed;           // each marker's handing over, seconds on the host's clock
    std::size_t next_marker = 0;
    Clock::time_point start;
    ReplayOptions options;
    options.record = false;
    options.watch = &watch;
    options.before_task = [&](std::size_t k) {
        if (k == 0) {
            start = Clock::now() + std::chrono::milliseconds(100);
            if (WatchedRing* ring = watch.ring()) cursor = std::make_unique<CursorWatch>(*ring);
        }
        sleep_until_or_stop(
            start + std::chrono::microseconds(static_cast<std::int64_t>(
                        1e6 * static_cast<double>(k) / rate + kJitterUs + jitter(twister))));
    };
    options.after_task = [&](std::size_t k) {
        const auto now = Clock::now();
        if (cursor) cursor->handed(chunk_bytes[k], now);
        if (next_marker < marker_frames.size() && marker_frames[next_marker] == k) {
            handed.push_back(std::chrono::duration<double>(now - start).count());
            ++next_marker;
        }
    };
    options.before_close = [&] {
        // Let the last chunks be heard, and a while of silence after them.
        sleep_until_or_stop(Clock::now() + std::chrono::milliseconds(1500));
        if (cursor) cursor->stop();
    };
    replay(files[0], capture, options);

    if (!cursor) {
        error_line(files[0] + ": the plug-in's stream buffer was not seen: no latency to measure");
        return kExitFailure;
    }
    const std::vector<double> lat = cursor->latencies();
    std::printf("plugin: %s (%s lists)\n", files[0].c_str(), set_name.c_str());
    std::printf("host %.2f Hz, +-4 ms; DAC %.0f Hz (register %u); %zu frames, %zu markers\n", rate,
                game_rate, dacrate, frames, places.size());
    std::printf("latency: median %.1f ms, p99 %.1f ms, max %.1f ms (%zu chunks; %zu not reached)\n",
                percentile(lat, 0.5), percentile(lat, 0.99),
                lat.empty() ? 0.0 : *std::max_element(lat.begin(), lat.end()), lat.size(),
                cursor->unreached());
    if (!markers_file.empty()) {
        std::FILE* f = std::fopen(markers_file.c_str(), "w");
        if (f == nullptr) {
            error_line("cannot write " + markers_file);
            return kExitFailure;
        }
        for (std::size_t i = 0; i < places.size() && i < handed.size(); ++i)
            std::fprintf(f, "%.6f %.6f\n", places[i], handed[i]);
        if (std::fclose(f) != 0) {
            error_line("cannot write " + markers_file);
            return kExitFailure;
        }
    }
    return kExitOk;
}

}  // namespace veld::host
