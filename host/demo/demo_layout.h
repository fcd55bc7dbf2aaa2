// Where the demo's lists keep everything: the working-memory map that both command
// sets share (all inside the first 4 KB, where the extended mixer's 16-byte-unit
// offsets and the rsp00 build's 4 KB image both reach), and the RDRAM map of the
// samples, codebook, loop states and per-voice records.
#pragma once

#include <cstdint>

namespace veld::demo {

// The output of one task is mixed in chunks of at most this many frames, so that
// four mix buses, the interleaved frames and one voice's pipeline fit in 4 KB.
constexpr std::uint32_t kMaxChunkFrames = 184;
constexpr std::uint32_t kChunksPerTask = 3;

// Working memory (byte offsets). Every area is a multiple of 16 bytes so the
// extended mixer can name it; each mix bus has room for a chunk rounded up to the
// mixers' 8-sample blocks.
struct DmemMap {
    static constexpr std::uint16_t mix_left = 0x000;
    static constexpr std::uint16_t mix_right = 0x180;
    static constexpr std::uint16_t aux_left = 0x300;
    static constexpr std::uint16_t aux_right = 0x480;
    static constexpr std::uint16_t buses_end = 0x600;   // the four buses, cleared per chunk
    static constexpr std::uint16_t frames = 0x600;      // interleaved output, 4 bytes a frame
    static constexpr std::uint16_t resampled = 0x900;   // one voice, chunk + 16 samples
    static constexpr std::uint16_t compressed = 0xAA0;  // the voice's ADPCM frames
    static constexpr std::uint16_t compressed_end = 0xC00;
    static constexpr std::uint16_t decoded = 0xC00;      // history block, then frames
    static constexpr std::uint16_t decoded_end = 0xF80;  // the resampler reads a little past
};
constexpr std::uint32_t kMaxDecodedFrames = (DmemMap::decoded_end - DmemMap::decoded) / 32 - 1;

// RDRAM (console addresses). The rsp00 build masks its loads with 0x3fffff and keeps
// only 16 bits of the loop address, so everything sits low.
struct RdramMap {
    static constexpr std::uint32_t codebook = 0x001000;       // 8 predictors x 32 bytes
    static constexpr std::uint32_t loop_states = 0x002000;    // 32 bytes per instrument
    static constexpr std::uint32_t scratch_state = 0x003F00;  // history saves nobody reads
    static constexpr std::uint32_t voice_records = 0x004000;  // kVoiceRecordBytes per voice
    static constexpr std::uint32_t list = 0x020000;     // each task's list, rewritten per task
    static constexpr std::uint32_t samples = 0x100000;  // instrument ADPCM data
    // rsp00 only: one prepared 32-byte envelope record per falling ramp, each used once.
    static constexpr std::uint32_t envelope_pool = 0x200000;
    static constexpr std::uint32_t envelope_pool_end = 0x300000;
};
// One voice's records: ADPCM history, resampler state, envelope record.
constexpr std::uint32_t kVoiceRecordBytes = 0x80;
constexpr std::uint32_t kVoiceAdpcmState = 0x00;
constexpr std::uint32_t kVoiceResampleState = 0x20;
constexpr std::uint32_t kVoiceEnvelopeState = 0x40;

constexpr std::uint32_t kOutputRate = 32000;
constexpr std::uint32_t kTasksPerSecond = 60;

}  // namespace veld::demo
