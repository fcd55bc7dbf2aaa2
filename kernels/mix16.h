// 16-bit lanes for the envelope mixers of both builds.
//
// The mixers scale a sample by a 32-bit weight with a wrapping 32-bit product and an
// arithmetic shift by 16, and add the result into a 16-bit cell with wrap-round: the
// cell sees only the low 16 bits of (x * w) >> 16. Write w = hi * 65536 + lo with lo
// signed (-32768 <= lo < 32768, hi taking the carry of lo's top bit): then those bits
// are x * hi plus the high half of the signed product x * lo, modulo 65536, as x * hi *
// 65536 passes through the shift whole. Both are one vector multiply on any x86 with
// SSE2 (the low and the high half of a 16 by 16 product). So a mixer whose sample and
// scaled values are exact in 16 bits can run in 16-bit lanes and give the cells, bit
// for bit, what the 32-bit arithmetic gives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veld::kernels {

struct Weight16 {
    std::uint16_t lo;  // w & 0xFFFF, taken as signed
    std::uint16_t hi;  // ((w + 0x8000) >> 16) & 0xFFFF: the rest of w over lo
};

constexpr Weight16 weight16(std::int32_t w) {
    const auto u = static_cast<std::uint32_t>(w);
    return {static_cast<std::uint16_t>(u), static_cast<std::uint16_t>((u + 0x8000u) >> 16)};
}

// Low 16 bits of (x * w) >> 16 for the 16-bit value x (taken as signed) and the weight
// w whose parts are lo and hi.
inline std::uint16_t high16(std::uint16_t x, Weight16 w) {
    const std::int32_t p =
        std::int32_t{static_cast<std::int16_t>(x)} * std::int32_t{static_cast<std::int16_t>(w.lo)};
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(p >> 16) +
                                      static_cast<std::uint16_t>(std::uint32_t{x} * w.hi));
}

// The same for a weight 0 <= w < 65536 given by its low half alone: hi is 1 when lo's
// top bit is set, else 0, so x * hi is x under a mask, and a row of volumes needs one
// cell a sample.
inline std::uint16_t high16(std::uint16_t x, std::uint16_t lo) {
    const std::int32_t p =
        std::int32_t{static_cast<std::int16_t>(x)} * std::int32_t{static_cast<std::int16_t>(lo)};
    const auto top = static_cast<std::uint16_t>(static_cast<std::int16_t>(lo) >> 15);
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(p >> 16) + (x & top));
}

// The volumes of each sample of a run of up to kLaneRun samples, as weights (their low
// halves, every volume of the rows being 0..65535) in separate rows so that the mixers'
// passes read them as plain vectors. Volumes step once per block of 8 samples.
constexpr std::uint32_t kLaneRun = 256;
struct VolumeRows {
    std::uint16_t lo0[kLaneRun], lo1[kLaneRun];

    // `blocks` blocks of 8 cells from `row` on, block b at start + b * step modulo 65536:
    // a volume held (step 0) or on the course of a ramp. One vector store and add a block.
    static void progression(std::uint16_t* row, std::uint32_t blocks, std::uint16_t start,
                            std::uint16_t step) {
#if defined(__SSE2__)
        __m128i v = _mm_set1_epi16(static_cast<short>(start));
        const __m128i s = _mm_set1_epi16(static_cast<short>(step));
        for (std::uint32_t b = 0; b < blocks; ++b, v = _mm_add_epi16(v, s))
            std::memcpy(row + 8 * b, &v, sizeof v);
#else
        for (std::uint32_t b = 0; b < blocks; ++b)
            std::fill_n(row + 8 * b, 8, static_cast<std::uint16_t>(start + b * step));
#endif
    }

    // The same held inside 0..65535: block b at clamp(start + b * step, 0, 65535), for
    // -65535 <= step <= 65535 (a saturating vector add or subtract a block).
    static void clamped(std::uint16_t* row, std::uint32_t blocks, std::uint16_t start,
                        std::int32_t step) {
#if defined(__SSE2__)
        __m128i v = _mm_set1_epi16(static_cast<short>(start));
        const __m128i s = _mm_set1_epi16(static_cast<short>(step < 0 ? -step : step));
        if (step < 0) {
            for (std::uint32_t b = 0; b < blocks; ++b, v = _mm_subs_epu16(v, s))
                std::memcpy(row + 8 * b, &v, sizeof v);
        } else {
            for (std::uint32_t b = 0; b < blocks; ++b, v = _mm_adds_epu16(v, s))
                std::memcpy(row + 8 * b, &v, sizeof v);
        }
#else
        for (std::uint32_t b = 0; b < blocks; ++b)
            std::fill_n(row + 8 * b, 8,
                        static_cast<std::uint16_t>(std::clamp<std::int64_t>(
                            std::int64_t{start} + std::int64_t{step} * b, 0, 0xFFFF)));
#endif
    }
};

// The high half of the signed product x * lo alone: high16() of a weight whose hi is 0
// (-0x8000 <= w < 0x8000), such as a gain below half.
inline std::uint16_t mul_high(std::uint16_t x, std::uint16_t lo) {
    const std::int32_t p =
        std::int32_t{static_cast<std::int16_t>(x)} * std::int32_t{static_cast<std::int16_t>(lo)};
    return static_cast<std::uint16_t>(p >> 16);
}

// One input into four outputs in one pass, the mixers' common shape: sample k scaled
// by the volumes row_a[k] and row_b[k] (0..65535) into pa and pb, those into the first
// two outputs and, scaled again by the gains, into the other two. The caller sees to
// it that the five runs of n cells lie apart, so their order cannot matter. kHighs:
// a gain's hi may be other than 0; without, each gain is the multiply-high alone.
template <bool kHighs>
__attribute__((always_inline)) inline void mix_four_gains(
    const std::uint16_t* __restrict in, std::uint16_t* __restrict out_a,
    std::uint16_t* __restrict out_b, std::uint16_t* __restrict wet_a,
    std::uint16_t* __restrict wet_b, const std::uint16_t* __restrict row_a,
    const std::uint16_t* __restrict row_b, Weight16 gain_a, Weight16 gain_b, std::uint32_t n) {
#pragma GCC ivdep
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint16_t pa = high16(in[k], row_a[k]);
        const std::uint16_t pb = high16(in[k], row_b[k]);
        out_a[k] = static_cast<std::uint16_t>(out_a[k] + pa);
        out_b[k] = static_cast<std::uint16_t>(out_b[k] + pb);
        wet_a[k] = static_cast<std::uint16_t>(
            wet_a[k] + (kHighs ? high16(pa, gain_a) : mul_high(pa, gain_a.lo)));
        wet_b[k] = static_cast<std::uint16_t>(
            wet_b[k] + (kHighs ? high16(pb, gain_b) : mul_high(pb, gain_b.lo)));
    }
}

// Inlined, with the pass it picks, into each form of the caller (kernels/wide.h).
__attribute__((always_inline)) inline void mix_four(const std::uint16_t* in, std::uint16_t* out_a,
                                                    std::uint16_t* out_b, std::uint16_t* wet_a,
                                                    std::uint16_t* wet_b,
                                                    const std::uint16_t* row_a,
                                                    const std::uint16_t* row_b, Weight16 gain_a,
                                                    Weight16 gain_b, std::uint32_t n) {
    if (gain_a.hi != 0 || gain_b.hi != 0)
        mix_four_gains<true>(in, out_a, out_b, wet_a, wet_b, row_a, row_b, gain_a, gain_b, n);
    else
        mix_four_gains<false>(in, out_a, out_b, wet_a, wet_b, row_a, row_b, gain_a, gain_b, n);
}

// The lanes pay off where the compiler has vector units to put them in (the Windows
// DLLs are built with SSE2 for this). A 32-bit x86 build without SSE2 keeps the plain
// 32-bit products, which take fewer scalar instructions.
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__aarch64__)
inline constexpr bool kMixInLanes = true;
#else
inline constexpr bool kMixInLanes = false;
#endif

// A volume whose scaled samples are exact in 16 bits: 0 <= v <= 65535.
constexpr bool lane_volume(std::int32_t v) {
    return v >= 0 && v <= 0xFFFF;
}

}  // namespace veld::kernels
