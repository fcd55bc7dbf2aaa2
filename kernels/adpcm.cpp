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

#if defined(__SSE2__)
// The 16 codes of a 4-bit frame's 8 code bytes, high nibble first, each as a signed
// value times 2^shift (the same values nibble() gives): a handful of vector steps where
// one code at a time takes a dozen instructions each. The decoder's chain runs on the
// whole processor's width only when the work beside it is this small.
inline void scale_nibbles(const std::uint8_t* codes, unsigned shift, std::int32_t* scaled) {
    std::int64_t eight;
    std::memcpy(&eight, codes, sizeof eight);
    const __m128i bytes = _mm_set_epi64x(0, eight);
    const __m128i low_four = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_four);
    const __m128i low = _mm_and_si128(bytes, low_four);
    // Code order, each as a signed byte: (n ^ 8) - 8.
    const __m128i eight_bit = _mm_set1_epi8(8);
    const __m128i n =
        _mm_sub_epi8(_mm_xor_si128(_mm_unpacklo_epi8(high, low), eight_bit), eight_bit);
    const __m128i w0 = _mm_srai_epi16(_mm_unpacklo_epi8(n, n), 8);  // codes 0..7
    const __m128i w1 = _mm_srai_epi16(_mm_unpackhi_epi8(n, n), 8);  // codes 8..15
    const __m128i by = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m128i d[4] = {
        _mm_sll_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(w0, w0), 16), by),
        _mm_sll_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(w0, w0), 16), by),
        _mm_sll_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(w1, w1), 16), by),
        _mm_sll_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(w1, w1), 16), by),
    };
    std::memcpy(scaled, d, sizeof d);
}
#endif

}  // namespace

AdpcmTail decode_frame(const std::uint8_t* frame, AdpcmWidth width, AdpcmCoefficients k,
                       std::int16_t s2, std::int16_t s1, std::int16_t* out) {
    const unsigned shift = (frame[0] >> 4) + 9u;
    // Codes first, scaled: no dependency between samples here.
    std::int32_t scaled[kAdpcmFrameSamples];
    if (width == AdpcmWidth::four_bit) {
#if defined(__SSE2__)
        scale_nibbles(frame + 1, shift, scaled);
#else
        for (unsigned j = 0; j < kAdpcmFrameSamples; ++j)
            scaled[j] = nibble(frame[1 + j / 2], (j & 1) == 0) * (std::int32_t{1} << shift);
#endif
    } else {
        for (unsigned j = 0; j < kAdpcmFrameSamples; ++j)
            scaled[j] = crumb(frame[1 + j / 4], j & 3) * (std::int32_t{1} << shift);
    }
    // The prediction: each sample feeds the next. The largest terms (-8 << 24 and two
    // 16-bit by 15-bit products) stay inside 32 bits.
    //
    // This loop is the decoder's speed limit: sample j + 1 cannot start before sample
    // j is known. Only the multiply by c2, the add and the shift are on that chain;
    // the term of the sample two back is summed beforehand, and the clamp is a branch
    // that real sound almost never takes, so the predictor keeps it off the chain
    // (a select would add two steps to every sample). Unrolled, so that the work of
    // each step beside the chain (its loads, the store, the clamp's test) leaves the
    // processor room to run the next frame's unpacking under it.
    std::int32_t p1 = s1;
    std::int32_t p2 = s2;
#pragma GCC unroll 16
    for (unsigned j = 0; j < kAdpcmFrameSamples; ++j) {
        const std::int32_t early = scaled[j] + p2 * k.c1;
        std::int32_t r = (early + p1 * k.c2) >> 10;
        if (__builtin_expect(static_cast<std::uint32_t>(r + kSampleMax) > 2u * kSampleMax, 0))
            r = r < 0 ? -kSampleMax : kSampleMax;
        out[j] = static_cast<std::int16_t>(r);
        p2 = p1;
        p1 = r;
    }
    return {static_cast<std::int16_t>(p2), static_cast<std::int16_t>(p1)};
}

}  // namespace veld::kernels
