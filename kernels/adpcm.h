// The console's ADPCM frame decoder, shared by both audio builds.
//
// A frame is a header byte (scale in bits 4..7, predictor index in bits 0..3) and
// 16 codes of 4 bits (9 bytes) or 2 bits (5 bytes). Each sample is predicted from
// the two before it; frame k's predecessors are the 16 samples just before it.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernels/cell_store.h"

namespace veld::kernels {

enum class AdpcmWidth : std::uint8_t { two_bit = 2, four_bit = 4 };

constexpr std::uint32_t kAdpcmFrameSamples = 16;
// The 16 samples before a voice's first frame, as both builds keep them in front of
// the decoded output and save them to the voice's record in RDRAM.
constexpr std::uint32_t kAdpcmHistoryBytes = 32;
constexpr std::uint32_t kAdpcmMaxFrameBytes = 9;
constexpr std::uint32_t adpcm_frame_bytes(AdpcmWidth width) {
    return width == AdpcmWidth::four_bit ? 9 : 5;
}

// The two prediction coefficients of one predictor, already in the decoder's scale:
// C = (entry >> 2) * 2 of the signed table entries 16p (c1) and 16p + 8 (c2).
struct AdpcmCoefficients {
    std::int32_t c1 = 0;
    std::int32_t c2 = 0;
};
constexpr std::int32_t scale_coefficient(std::int16_t entry) {
    return (entry >> 2) * 2;
}

constexpr unsigned adpcm_predictor(std::uint8_t header) {
    return header & 15u;
}

// The last two samples of a decoded frame: the next frame's predecessors.
struct AdpcmTail {
    std::int16_t s2;
    std::int16_t s1;
};

// Pure kernel: `frame` holds adpcm_frame_bytes(width) bytes in console order, header
// first; s2 and s1 are the last two predecessors (s1 the very last). Writes 16
// samples, each clamped to -32767..32767, and returns the last two, so that a frame
// loop carries them in registers: read back from the output they would add a
// store-to-load round trip to the sample-to-sample chain at every frame.
AdpcmTail decode_frame(const std::uint8_t* frame, AdpcmWidth width, AdpcmCoefficients k,
                       std::int16_t s2, std::int16_t s1, std::int16_t* out);

// What a frame loop looks a frame's predictor index up in: the coefficients of all 16
// indexes, built once per command from the build's table, so that no frame pays a call
// or a branch for them. `mute` is 0, or 32 where the build decodes the index's frames to
// silence: added to the codes' shift, it shifts every code out (and c1 = c2 = 0 there).
// Plain (no member initialisers): a table built for every command is written once, not
// cleared first.
struct AdpcmPredictor {
    std::int32_t c1;
    std::int32_t c2;
    std::uint32_t mute;
};
static_assert(sizeof(AdpcmPredictor) == 12 && alignof(AdpcmPredictor) == 4);
constexpr std::uint32_t kAdpcmSilent = 32;
struct AdpcmPredictors {
    AdpcmPredictor index[16];
};
static_assert(sizeof(AdpcmPredictors) == 16 * sizeof(AdpcmPredictor));

// How many of `frames` frames, `size` bytes apart from byte `input` of the store, lie
// where decode_run reads them in one piece: each one's 16 bytes from the even byte at
// or below it inside the image, no wrap. The count is a prefix: once a frame runs past
// the image's end, all after it do (until the offsets wrap, which the slow path takes).
inline std::uint32_t adpcm_frames_in_one_piece(CellStore store, std::uint32_t input,
                                               std::uint32_t size, std::uint32_t frames) {
    const std::uint32_t at = input & store.byte_mask();
    const std::uint32_t last = store.byte_mask() - 14;  // the last offset whose window fits
    if (at > last) return 0;
    // By the two sizes as constants: a multiply each, where a division by a variable
    // would hold up the start of every command's run.
    const std::uint32_t span = last - at;
    const std::uint32_t fit = (size == 9 ? span / 9 : size == 5 ? span / 5 : span / size) + 1;
    return fit < frames ? fit : frames;
}

// Pure kernel: decodes `frames` frames, `adpcm_frame_bytes(width)` bytes apart from byte
// `input` of the store (console byte order, any offset), 16 samples a frame into `out`
// onwards, each frame predicted from the tail of the one before (`tail` for the first);
// returns the last frame's tail. The caller sees to it that adpcm_frames_in_one_piece
// counts all the frames and that out's 16 * frames cells lie in the image as one run.
// Each frame is read after the one before it has been written, as the frame loops do
// when their output runs over their input. One loop over the run: the work beside the
// sample chain (the next frame's bytes, from the image into registers without a trip
// through memory, its codes, its coefficients) runs under the chain of the one before.
AdpcmTail decode_run(CellStore store, std::uint32_t input, std::uint32_t frames, AdpcmWidth width,
                     const AdpcmPredictors& predictors, AdpcmTail tail, std::int16_t* out);

// One frame's bytes in console order from any byte offset of the store (size is 9
// or 5, adpcm_frame_bytes). Where the 16 bytes from the even byte at or below the
// frame lie inside the image, they come in one vector load with each cell's two bytes
// exchanged; elsewhere (near the image's end, where the frame may wrap) byte by byte.
inline void read_frame(CellStore store, std::uint32_t first, std::uint32_t size,
                       std::uint8_t* frame) {
#if defined(__SSE2__)
    const std::uint32_t at = first & store.byte_mask();
    const std::uint32_t even = at & ~1u;
    if (store.holds_bytes(even, 16) && (size == 9 || size == 5)) {
        __m128i v;
        std::memcpy(&v, store.bytes() + even, sizeof v);
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        std::uint8_t run[16];
        std::memcpy(run, &v, sizeof run);
        if (size == 9)
            std::memcpy(frame, run + (at & 1), 9);
        else
            std::memcpy(frame, run + (at & 1), 5);
        return;
    }
#endif
    for (std::uint32_t b = 0; b < size; ++b) frame[b] = store.console_byte(first + b);
}

}  // namespace veld::kernels
