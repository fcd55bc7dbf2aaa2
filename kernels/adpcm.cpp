// The ADPCM frame decoder both audio builds run.
#include "kernels/adpcm.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veld::kernels {
namespace {

constexpr std::int32_t kSampleMax = 32767;

// Signed 4-bit code: high nibble first.
constexpr std::int32_t nibble(std::uint8_t byte, unsigned high) {
    const std::int32_t v = high ? (byte >> 4) : (byte & 15);
    return v >= 8 ? v - 16 : v;
}
// Signed 2-bit code q (0..3) of a byte, from the top bits down.
constexpr std::int32_t crumb(std::uint8_t byte, unsigned q) {
    const std::int32_t v = (byte >> (6 - 2 * q)) & 3;
    return v >= 2 ? v - 4 : v;
}

// The multiplier of a frame's codes, 2^shift; none where the shift has a muted
// predictor's 32 added.
constexpr std::int32_t code_unit(unsigned shift) {
    return shift < 32 ? std::int32_t{1} << shift : 0;
}

#if defined(__SSE2__)
// A frame's 16 codes, scaled, four to a vector: the predictor takes each from its
// register with a shuffle and a move, where through an array on the stack each frame's
// codes would go out in four stores and come back in sixteen loads.
struct ScaledCodes {
    __m128i quarter[4];
};
__attribute__((always_inline)) inline std::int32_t code_at(const ScaledCodes& codes, unsigned j) {
    __m128i v = codes.quarter[j / 4];
    switch (j & 3) {  // j is a constant in the unrolled predictor
        case 1:
            v = _mm_shuffle_epi32(v, 0x55);
            break;
        case 2:
            v = _mm_shuffle_epi32(v, 0xAA);
            break;
        case 3:
            v = _mm_shuffle_epi32(v, 0xFF);
            break;
        default:
            break;
    }
    return _mm_cvtsi128_si32(v);
}

// Sixteen codes, eight in the 16-bit lanes of each of `first` and `second`, each the
// signed value of its lane's top 16 - Drop bits, as 32-bit values times 2^shift (none
// for a shift of 32 or more).
template <int Drop>
inline ScaledCodes widen_codes(__m128i first, __m128i second, __m128i shift) {
    const __m128i zero = _mm_setzero_si128();
    return {{
        _mm_sll_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(zero, first), 16 + Drop), shift),
        _mm_sll_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(zero, first), 16 + Drop), shift),
        _mm_sll_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(zero, second), 16 + Drop), shift),
        _mm_sll_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(zero, second), 16 + Drop), shift),
    }};
}

// The 16 codes of a 4-bit frame's 8 code bytes (the low 8 bytes of `bytes`), high nibble
// first, each as a signed value times 2^shift (the same values nibble() gives; none for
// a shift of 32 or more): a handful of vector steps where one code at a time takes a
// dozen instructions each. The decoder's chain runs on the whole processor's width only
// when the work beside it is this small.
inline ScaledCodes scale_nibbles(__m128i bytes, __m128i shift) {
    // Each code at the top of its byte (the high nibble where it is, the low one moved up),
    // in code order; then each byte at the top of a 16-bit lane.
    const __m128i top_four = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i high = _mm_and_si128(bytes, top_four);
    const __m128i low = _mm_and_si128(_mm_slli_epi16(bytes, 4), top_four);
    const __m128i n = _mm_unpacklo_epi8(high, low);
    const __m128i zero = _mm_setzero_si128();
    return widen_codes<12>(_mm_unpacklo_epi8(zero, n), _mm_unpackhi_epi8(zero, n), shift);
}

// The 16 codes of a 2-bit frame's 4 code bytes (the low 4 bytes of `bytes`), from the
// top bits of each byte down, each as a signed value times 2^shift (the values crumb()
// gives; none for a shift of 32 or more): each byte into the top of four 16-bit lanes,
// code q of it moved up to the lane's top two bits by a multiply by 4^q, then down as a
// signed 32-bit value and up by the shift.
inline ScaledCodes scale_crumbs(__m128i bytes, __m128i shift) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i b = _mm_unpacklo_epi8(zero, bytes);  // byte k << 8 in 16-bit lane k
    const __m128i w = _mm_unpacklo_epi16(b, b);
    const __m128i steps = _mm_set_epi16(64, 16, 4, 1, 64, 16, 4, 1);
    const __m128i c0 = _mm_mullo_epi16(_mm_unpacklo_epi32(w, w), steps);  // codes 0..7
    const __m128i c1 = _mm_mullo_epi16(_mm_unpackhi_epi32(w, w), steps);  // codes 8..15
    return widen_codes<14>(c0, c1, shift);
}

// The codes of a frame whose code bytes are the low bytes of `bytes`.
template <AdpcmWidth Width>
inline ScaledCodes scale_codes(__m128i bytes, unsigned shift) {
    const __m128i by = _mm_cvtsi32_si128(static_cast<int>(shift));
    if constexpr (Width == AdpcmWidth::four_bit)
        return scale_nibbles(bytes, by);
    else
        return scale_crumbs(bytes, by);
}

// Console bytes at .. at + 15 of the image (at no further than 15 bytes from its end) in
// one register: one load from the even byte at or below, each cell's two bytes
// exchanged, moved down a byte for an odd offset, by shifts rather than a branch (a
// run's frames alternate between even and odd offsets). Stored and read back at the odd
// offset instead, the bytes would wait at every frame for the store to reach them.
inline __m128i frame_window(const std::uint8_t* bytes, std::uint32_t at) {
    __m128i v;
    std::memcpy(&v, bytes + (at & ~1u), sizeof v);
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    const int odd = static_cast<int>(at & 1);
    return _mm_or_si128(_mm_srl_epi64(v, _mm_cvtsi32_si128(8 * odd)),
                        _mm_sll_epi64(_mm_srli_si128(v, 8), _mm_cvtsi32_si128(64 - 8 * odd)));
}
#else
// The portable form: the 16 codes in an array.
struct ScaledCodes {
    std::int32_t code[kAdpcmFrameSamples];
};
inline std::int32_t code_at(const ScaledCodes& codes, unsigned j) {
    return codes.code[j];
}

// The codes of a frame whose code bytes (8 or 4) start at `bytes`, times 2^shift.
template <AdpcmWidth Width>
inline ScaledCodes scale_codes(const std::uint8_t* bytes, unsigned shift) {
    ScaledCodes s;
    for (unsigned j = 0; j < kAdpcmFrameSamples; ++j)
        s.code[j] = (Width == AdpcmWidth::four_bit ? nibble(bytes[j / 2], (j & 1) == 0)
                                                   : crumb(bytes[j / 4], j & 3)) *
                    code_unit(shift);
    return s;
}
#endif

// The prediction: each sample feeds the next. The largest terms (-8 << 24 and two
// 16-bit by 15-bit products) stay inside 32 bits.
//
// This loop is the decoder's speed limit: sample j + 1 cannot start before sample j is
// known. Only the multiply by c2, the add and the shift are on that chain; the term of
// the sample two back is summed beforehand, and the clamp is a branch that real sound
// almost never takes, so the predictor keeps it off the chain (a select would add two
// steps to every sample). Unrolled, so that the work of each step beside the chain (its
// loads, the store, the clamp's test) leaves the processor room to run the next frame's
// unpacking under it.
//
// p2 and p1 are the last two predecessors, and become the frame's last two samples:
// a run keeps them in 32-bit registers from frame to frame, no sign extension on the
// chain.
__attribute__((always_inline)) inline void predict(const ScaledCodes& scaled, std::int32_t c1,
                                                   std::int32_t c2, std::int32_t& p2,
                                                   std::int32_t& p1, std::int16_t* out) {
#pragma GCC unroll 16
    for (unsigned j = 0; j < kAdpcmFrameSamples; ++j) {
        const std::int32_t early = code_at(scaled, j) + p2 * c1;
        std::int32_t r = (early + p1 * c2) >> 10;
        if (__builtin_expect(static_cast<std::uint32_t>(r + kSampleMax) > 2u * kSampleMax, 0))
            r = r < 0 ? -kSampleMax : kSampleMax;
        out[j] = static_cast<std::int16_t>(r);
        p2 = p1;
        p1 = r;
    }
}

AdpcmTail as_tail(std::int32_t p2, std::int32_t p1) {
    return {static_cast<std::int16_t>(p2), static_cast<std::int16_t>(p1)};
}

}  // namespace

AdpcmTail decode_frame(const std::uint8_t* frame, AdpcmWidth width, AdpcmCoefficients k,
                       std::int16_t s2, std::int16_t s1, std::int16_t* out) {
    const unsigned shift = (frame[0] >> 4) + 9u;
    // Codes first, scaled: no dependency between samples here.
#if defined(__SSE2__)
    std::int64_t eight = 0;
    if (width == AdpcmWidth::four_bit)
        std::memcpy(&eight, frame + 1, 8);
    else
        std::memcpy(&eight, frame + 1, 4);
    const __m128i bytes = _mm_set_epi64x(0, eight);
#else
    const std::uint8_t* bytes = frame + 1;
#endif
    const ScaledCodes scaled = width == AdpcmWidth::four_bit
                                   ? scale_codes<AdpcmWidth::four_bit>(bytes, shift)
                                   : scale_codes<AdpcmWidth::two_bit>(bytes, shift);
    std::int32_t p2 = s2;
    std::int32_t p1 = s1;
    predict(scaled, k.c1, k.c2, p2, p1, out);
    return as_tail(p2, p1);
}

namespace {

// decode_run for one width: a loop with no test of the width in it, and (in 32-bit code,
// with its seven registers) no register held for it.
template <AdpcmWidth Width>
AdpcmTail run_frames(CellStore store, std::uint32_t input, std::uint32_t frames,
                     const AdpcmPredictors& predictors, AdpcmTail tail, std::int16_t* out) {
    constexpr std::uint32_t size = adpcm_frame_bytes(Width);
    std::uint32_t at = input & store.byte_mask();
    const std::uint8_t* bytes = store.bytes();
    std::int32_t p2 = tail.s2;
    std::int32_t p1 = tail.s1;
    for (const std::int16_t* end = out + kAdpcmFrameSamples * frames; out != end;
         at += size, out += kAdpcmFrameSamples) {
        // The header straight from the image: console byte at is host byte at ^ 1.
        const std::uint8_t header = bytes[at ^ 1u];
        const AdpcmPredictor& k = predictors.index[adpcm_predictor(header)];
        const unsigned shift = (header >> 4) + 9u + k.mute;
#if defined(__SSE2__)
        const __m128i codes = _mm_srli_si128(frame_window(bytes, at), 1);
#else
        std::uint8_t frame[kAdpcmMaxFrameBytes];
        read_frame(store, at, size, frame);
        const std::uint8_t* codes = frame + 1;
#endif
        const ScaledCodes scaled = scale_codes<Width>(codes, shift);
        predict(scaled, k.c1, k.c2, p2, p1, out);
    }
    return as_tail(p2, p1);
}

}  // namespace

AdpcmTail decode_run(CellStore store, std::uint32_t input, std::uint32_t frames, AdpcmWidth width,
                     const AdpcmPredictors& predictors, AdpcmTail tail, std::int16_t* out) {
    if (width == AdpcmWidth::four_bit)
        return run_frames<AdpcmWidth::four_bit>(store, input, frames, predictors, tail, out);
    return run_frames<AdpcmWidth::two_bit>(store, input, frames, predictors, tail, out);
}

}  // namespace veld::kernels
