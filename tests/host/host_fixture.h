// Small audio tasks built by hand for the host tests: command words laid into an
// RDRAM image as the console leaves them, and sample buffers at console addresses.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "abi/audio_command.h"
#include "extended/extended_commands.h"
#include "host/capture.h"
#include "rsp00/rsp00_commands.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace veld::host::testing {

using Bytes = std::vector<std::uint8_t>;

// A console half-word at console address a lies at host offset a ^ 2 as a host
// (little-endian) 16-bit value.
inline void put_console_half(Bytes& rdram, std::uint32_t a, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    rdram[(a ^ 2) + 0] = static_cast<std::uint8_t>(u);
    rdram[(a ^ 2) + 1] = static_cast<std::uint8_t>(u >> 8);
}
// A console word at a multiple of 4 is the host's native 32-bit value there.
inline void put_console_word(Bytes& rdram, std::uint32_t a, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) rdram[a + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

using Command = AudioCommand;

// A task whose list of `commands` lies at `list_address`; the list goes into the
// task's changes so that each task brings its own.
inline CaptureTask task_with_list(std::uint32_t list_address,
                                  const std::vector<Command>& commands) {
    CaptureTask task;
    Bytes list(commands.size() * 8);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        put_console_word(list, static_cast<std::uint32_t>(8 * i), commands[i].w0);
        put_console_word(list, static_cast<std::uint32_t>(8 * i + 4), commands[i].w1);
    }
    task.changes.push_back({list_address, list});
    task.header.task_type = 2;  // audio
    task.header.list_address = list_address;
    task.header.list_size = static_cast<std::uint32_t>(8 * commands.size());
    return task;
}

// `samples` as console half-words from console address `a`, as one RDRAM change.
inline RdramChange samples_at(std::uint32_t a, const std::vector<std::int16_t>& samples) {
    Bytes image(samples.size() * 2 + 4);
    for (std::size_t k = 0; k < samples.size(); ++k)
        put_console_half(image, static_cast<std::uint32_t>(2 * k), samples[k]);
    image.resize(samples.size() * 2);
    return {a, image};
}

// The stream frames an interleave of `left` and `right` yields: little-endian
// left then right, with -32768 sent as -32767.
inline Bytes expected_frames(const std::vector<std::int16_t>& left,
                             const std::vector<std::int16_t>& right) {
    Bytes out;
    for (std::size_t k = 0; k < left.size(); ++k)
        for (std::int16_t s : {left[k], right[k]}) {
            const std::int16_t v = s == -32768 ? -32767 : s;
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v)));
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        }
    return out;
}

// Two tasks that load a left and a right channel of 32 samples each into the
// plug-in's working memory and interleave them; the second task brings new
// samples, with the extremes interleave treats specially, in its own changes.
constexpr std::uint32_t kTwoTaskFrames = 32;

inline std::vector<std::int16_t> two_task_samples(int task, bool right) {
    std::vector<std::int16_t> v;
    const int start = task == 0 ? (right ? 100 : -16000) : (right ? -32768 : 32000);
    const int step = task == 0 ? (right ? -3 : 1000) : (right ? 7 : -2000);
    for (std::uint32_t k = 0; k < kTwoTaskFrames; ++k)
        v.push_back(static_cast<std::int16_t>((start + step * static_cast<int>(k)) % 32768));
    if (task == 1 && !right) v[5] = -32768;
    if (task == 1 && right) v[6] = 32767;
    return v;
}

inline Capture two_task_capture(const std::string& set) {
    constexpr std::uint32_t kLeftAt = 0x10000, kRightAt = 0x10100, kListAt = 0x20000;
    const std::vector<Command> rsp00 = {
        rsp00::encode::setbuff(0x000, 0x800, 0x40),
        rsp00::encode::loadbuff(kLeftAt),  // the left samples
        rsp00::encode::setbuff(0x100, 0x800, 0x40),
        rsp00::encode::loadbuff(kRightAt),  // the right samples
        rsp00::encode::interleave(0x000, 0x100),
    };
    const std::vector<Command> extended = {
        extended::encode::load_buffer(0x000, kLeftAt, 0x40),
        extended::encode::load_buffer(0x100, kRightAt, 0x40),
        extended::encode::interleave(0x800, 0x000, 0x100, 0x40),
    };
    Capture capture;
    capture.command_set = set;
    capture.initial_rdram.assign(0x30000, 0);
    for (int t = 0; t < 2; ++t) {
        CaptureTask task = task_with_list(kListAt, set == "rsp00" ? rsp00 : extended);
        task.changes.push_back(samples_at(kLeftAt, two_task_samples(t, false)));
        task.changes.push_back(samples_at(kRightAt, two_task_samples(t, true)));
        capture.tasks.push_back(task);
    }
    return capture;
}

inline Bytes two_task_stream() {
    Bytes out = expected_frames(two_task_samples(0, false), two_task_samples(0, true));
    const Bytes second = expected_frames(two_task_samples(1, false), two_task_samples(1, true));
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

constexpr std::uint32_t kToneRate = 32000;
constexpr std::uint32_t kToneFramesPerTask = 400;  // 12.5 ms
constexpr std::uint32_t kToneTasks = 200;          // 2.5 s: the ring (2.048 s) comes round
constexpr std::uint32_t kToneLastTasks = 24;       // the last 0.3 s at another pitch
constexpr double kToneFirstHz = 440.0;
constexpr double kToneLastHz = 880.0;

// A capture a little longer than the plug-in's 2-second ring, for hearing how play
// ends: tasks of the rsp00 set that each load 400 samples a channel and interleave
// them, a continuous tone at kToneFirstHz and, for the last 0.3 s, at kToneLastHz.
inline Capture tone_capture() {
    constexpr std::uint32_t kLeftAt = 0x10000, kRightAt = 0x10800, kListAt = 0x20000;
    const std::uint32_t count = kToneFramesPerTask * 2;  // bytes a channel
    const std::vector<Command> list = {
        rsp00::encode::setbuff(0x000, 0x800, count),
        rsp00::encode::loadbuff(kLeftAt),  // the left samples
        rsp00::encode::setbuff(0x400, 0x800, count),
        rsp00::encode::loadbuff(kRightAt),  // the right samples
        rsp00::encode::interleave(0x000, 0x400),
    };
    Capture capture;
    capture.command_set = "rsp00";
    capture.initial_rdram.assign(0x30000, 0);
    double phase = 0;
    for (std::uint32_t t = 0; t < kToneTasks; ++t) {
        const double hz = t < kToneTasks - kToneLastTasks ? kToneFirstHz : kToneLastHz;
        std::vector<std::int16_t> samples(kToneFramesPerTask);
        for (std::int16_t& s : samples) {
            s = static_cast<std::int16_t>(std::lround(8000.0 * std::sin(phase)));
            phase += 2 * std::numbers::pi * hz / kToneRate;
        }
        CaptureTask task = task_with_list(kListAt, list);
        task.changes.push_back(samples_at(kLeftAt, samples));
        task.changes.push_back(samples_at(kRightAt, samples));
        capture.tasks.push_back(task);
    }
    return capture;
}

// Plug-ins keep their one-time files (the rsp00 build's microcode dump) under a
// drive root of the test's own, not the user's; the variable is put back after.
class ScratchDrives {
  public:
    ScratchDrives() = default;

  private:
    veld::test::TempDir dir_{"host-drives"};
    veld::test::ScopedEnv root_{"VELD_DRIVE_ROOT", dir_.path().c_str()};
};

}  // namespace veld::host::testing
