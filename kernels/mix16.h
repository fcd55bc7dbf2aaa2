// 16-bit lanes for the envelope mixers of both builds.
//
// The mixers scale a sample by a 32-bit weight with a wrapping 32-bit product and an
// arithmetic shift by 16, and add the result into a 16-bit cell with wrap-round: the
// cell sees only the low 16 bits of (x * w) >> 16. With w = hi * 65536 + lo
// (0 <= lo < 65536) those bits are x * hi plus the high half of x * lo, modulo 65536,
// and the high half of a signed by unsigned 16-bit product is the signed high half
// (one vector multiply on any x86 with SSE2) plus x when lo's top bit is set. So a
// mixer whose sample and scaled values are exact in 16 bits can run in 16-bit lanes
// and give the cells, bit for bit, what the 32-bit arithmetic gives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veld::kernels {

struct Weight16 {
    std::uint16_t lo;      // w & 0xFFFF
    std::uint16_t lo_top;  // 0xFFFF when lo >= 0x8000, else 0
    std::uint16_t hi;      // (w >> 16) & 0xFFFF
};

constexpr Weight16 weight16(std::int32_t w) {
    const auto u = static_cast<std::uint32_t>(w);
    return {static_cast<std::uint16_t>(u), static_cast<std::uint16_t>((u & 0x8000) ? 0xFFFF : 0),
            static_cast<std::uint16_t>(u >> 16)};
}

// Low 16 bits of (x * w) >> 16 for the 16-bit value x (taken as signed) and the weight
// w whose parts are lo, lo_top and hi.
inline std::uint16_t high16(std::uint16_t x, std::uint16_t lo, std::uint16_t lo_top,
                            std::uint16_t hi) {
    const std::int32_t p =
        std::int32_t{static_cast<std::int16_t>(x)} * std::int32_t{static_cast<std::int16_t>(lo)};
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(p >> 16) + (x & lo_top) +
                                      static_cast<std::uint16_t>(std::uint32_t{x} * hi));
}

// The volumes of each sample of a run of up to kLaneRun samples, as weights in separate
// rows so that the mixers' passes read them as plain vectors.
constexpr std::uint32_t kLaneRun = 256;
struct VolumeRows {
    std::uint16_t lo0[kLaneRun], top0[kLaneRun], lo1[kLaneRun], top1[kLaneRun];

    // Samples first .. first + count - 1 at the weights w0 and w1, row by row. A block
    // of 8 (a ramp's step) is one vector store a row; written out, since the compiler
    // keeps a short fill, or a helper with a count, as a call and a scalar loop.
    void fill(std::uint32_t first, std::uint32_t count, Weight16 w0, Weight16 w1) {
        if (count == 8) {
            put8(lo0 + first, w0.lo);
            put8(top0 + first, w0.lo_top);
            put8(lo1 + first, w1.lo);
            put8(top1 + first, w1.lo_top);
            return;
        }
        for (std::uint32_t j = first; j < first + count; ++j) {
            lo0[j] = w0.lo;
            top0[j] = w0.lo_top;
            lo1[j] = w1.lo;
            top1[j] = w1.lo_top;
        }
    }

  private:
    static void put8(std::uint16_t* row, std::uint16_t v) {
#if defined(__SSE2__)
        const __m128i eight = _mm_set1_epi16(static_cast<short>(v));
        std::memcpy(row, &eight, sizeof eight);
#else
        for (unsigned j = 0; j < 8; ++j) row[j] = v;
#endif
    }
};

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
