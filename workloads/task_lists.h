// A task of the demo's kind with 24 voices (or as many as asked), for either command
// set: 533 output frames (1/60 s at 32000 Hz) in three chunks (or in frames of other
// shapes: more voices, other chunk splits and loads); per chunk every voice
// loads its ADPCM frames, decodes them, resamples them at its own speed and is mixed
// under a ramp into the four buses, which are folded back crosswise and interleaved.
// The benchmark suite and `veld-host bench` both time it.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

namespace veld::bench {

enum class CommandSet { rsp00, extended };

constexpr std::uint32_t kTaskVoices = 24;  // the game-like frame
constexpr std::uint32_t kMaxTaskVoices = 64;
constexpr std::uint32_t kTaskFrames = 533;

// What one task asks of the engine, counted from the list as composed.
struct TaskShape {
    std::uint32_t decoded = 0;    // ADPCM samples decoded
    std::uint32_t resampled = 0;  // resampler outputs asked for
    std::uint32_t mixed = 0;      // samples through the envelope mixer
};

// A frame's shape: how many voices, how many chunks the 533 output frames are cut
// into (near-equal, at most 192 frames each: the mix buses' size), and how many ADPCM
// frames each voice loads per chunk (0: what its speed needs). Games differ in all
// three; the benchmark times several so that it measures more than one.
struct FrameShape {
    const char* name;
    std::uint32_t voices;
    std::uint32_t chunks;
    std::uint32_t adpcm_frames;
};
// The bench's own frame: 24 voices, 3 chunks, the frames each speed needs.
constexpr FrameShape kEvenFrame{"even", kTaskVoices, 3, 0};
// Every named shape, kEvenFrame first.
constexpr FrameShape kFrameShapes[] = {
    kEvenFrame,
    {"game", 24, 4, 12},   // a game's list: 12 frames a voice, whatever its pitch, 4 chunks
    {"dense", 32, 5, 12},  // more voices in more, shorter chunks
    {"sparse", 8, 3, 20},  // few voices, long loads
};

// Writes the samples, codebook and list into `rdram` (kRdramSize bytes) and the task
// header into `header`. The same task can be run again and again: voices go on from
// their saved records. `frame` moves every voice on through its samples, as a game's
// list of the next frame does (frame 0 is the task above; later frames write only
// the list and leave the samples of frame 0 in place).
// `voices` (1 to kMaxTaskVoices) sets how many voices the task mixes; the voices'
// speeds spread over the same range whatever their number. Returns the task's shape.
TaskShape compose_task(CommandSet set, std::uint8_t* rdram, AudioTask& header,
                       std::uint32_t frame = 0, std::uint32_t voices = kTaskVoices);
// The same for a frame of another shape; `shape.voices` 1 to kMaxTaskVoices, chunks 3
// to 8, ADPCM frames 0 to 24.
TaskShape compose_task(CommandSet set, std::uint8_t* rdram, AudioTask& header,
                       const FrameShape& shape, std::uint32_t frame = 0);

// A task that hands the stream `frames` stereo frames of the given samples, both
// channels the same: near-equal pieces of at most kPcmPieceFrames are each loaded from
// RDRAM into DMEM and interleaved into the stream, so what the plug-in streams is
// exactly these samples. Writes the samples and the list into `rdram` (kRdramSize
// bytes) and the task header into `header`; `frames` at most kMaxPcmFrames. Returns
// the two stretches of RDRAM the task reads: its list and its samples. veld-host pace
// sends its marker tones so, through the plug-in's own engine.
constexpr std::uint32_t kPcmPieceFrames = 512;
constexpr std::uint32_t kMaxPcmFrames = 4096;
struct RdramSpan {
    std::uint32_t offset;
    std::uint32_t bytes;
};
struct PcmTask {
    RdramSpan list;
    RdramSpan samples;
};
PcmTask compose_pcm_task(CommandSet set, std::uint8_t* rdram, AudioTask& header,
                         const std::int16_t* samples, std::uint32_t frames);

}  // namespace veld::bench
