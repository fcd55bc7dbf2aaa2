// Replaying a capture through an audio plug-in the way an emulator drives it, and
// writing what the plug-in streamed as a WAV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/capture.h"
#include "host/capture_input.h"

namespace veld::host {

class RingWatch;

// Called after each task with the number of tasks done and the total.
using ReplayProgress = std::function<void(std::size_t done, std::size_t total)>;

struct ReplayOptions {
    // Record what the plug-in appends to its stream (render); when false the
    // plug-in plays through its own sound output (play).
    bool record = true;
    // With record false: the plug-in streams into an output that plays nothing and
    // records nothing (SDL's dummy driver on Linux; on Windows the recording
    // DirectSound, whose recording is dropped), as bench needs: nobody hears it and
    // no file is written while it is timed.
    bool silent = false;
    ReplayProgress progress;
    // Called before each task's ProcessAList with its index: play paces itself here.
    std::function<void(std::size_t task)> before_task;
    // Called right after each task's ProcessAList returns, with its index: bench
    // times the call between the two.
    std::function<void(std::size_t task)> after_task;
    // Then with the host's RDRAM image as the plug-in left it (the fidelity runs).
    std::function<void(std::size_t task, std::span<const std::uint8_t> rdram)> inspect_rdram;
    // Called after the last task, before RomClosed and CloseDLL.
    std::function<void()> before_close;
    // When playing: hands the plug-in the watching DirectSound (see ring_watch.h), so
    // that before_close can end the sound at the capture's last byte.
    RingWatch* watch = nullptr;
    // When recording: filled with the stream's length in bytes after each task,
    // so that task i streamed marks[i] - marks[i - 1] bytes.
    std::vector<std::size_t>* marks = nullptr;
    // The plug-in's message boxes are the host's: none is shown. Each one comes here
    // as "[caption] text" with the index of the task whose ProcessAList raised it
    // (kNoTask: another export). A box over a task's list (a refused list, a
    // notice) ends the replay with an error naming the task, unless keep_going.
    std::function<void(std::size_t task, const std::string& line)> on_message;
    bool keep_going = false;
};

constexpr std::size_t kNoTask = static_cast<std::size_t>(-1);

// Loads the plug-in, calls GetDllInfo and InitiateAudio (with the initial RDRAM in
// place), then takes the capture's records in order, one at a time: for a task
// applies its RDRAM changes, writes its header into DMEM at 0xFC0 and calls
// ProcessAList; for an audio interface event sets the six registers (and for a
// length change puts the buffer's bytes back in RDRAM at its address) and calls
// AiDacrateChanged or AiLenChanged. RomClosed and CloseDLL last, also when the
// replay ends early (an error, a message box, a stop request: Stopped from
// stop_request.h). Returns every byte the plug-in appended to its stream (empty
// unless options.record). Throws std::runtime_error when the plug-in cannot be
// loaded, lacks an audio export or cannot open its output; CaptureError if the
// capture turns out damaged.
std::vector<std::uint8_t> replay(const std::string& plugin_path, const CaptureInput& input,
                                 const ReplayOptions& options);
inline std::vector<std::uint8_t> replay(const std::string& plugin_path, const Capture& capture,
                                        const ReplayOptions& options) {
    return replay(plugin_path, CaptureInput::of(capture), options);
}

inline std::vector<std::uint8_t> replay_through_plugin(const std::string& plugin_path,
                                                       const Capture& capture,
                                                       const ReplayProgress& progress = {}) {
    ReplayOptions options;
    options.progress = progress;
    return replay(plugin_path, capture, options);
}

// The plug-ins' stream format: 32000 Hz, 16-bit, stereo.
constexpr std::uint32_t kStreamRate = 32000;
constexpr std::uint32_t kStreamFrameBytes = 4;

// The 44-byte header of a canonical PCM WAV of 16-bit stereo at `rate` whose
// samples take `data_size` bytes.
std::vector<std::uint8_t> wav_header(std::uint32_t rate, std::uint32_t data_size);

// A canonical 44-byte-header PCM WAV of the stream bytes (an odd tail that is not
// a whole frame is kept; players ignore it).
std::vector<std::uint8_t> wav_file_bytes(std::span<const std::uint8_t> stream);
void write_wav(const std::string& path, std::span<const std::uint8_t> stream);

}  // namespace veld::host
