// The ADPCM frame decoder both audio builds run.
#include "kernels/adpcm.h"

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

}  // namespace

AdpcmTail decode_frame(const std::uint8_t* frame, AdpcmWidth width, AdpcmCoefficients k,
                       std::int16_t s2, std::int16_t s1, std::int16_t* out) {
    const unsigned shift = (frame[0] >> 4) + 9u;
    // Codes first, scaled: no dependency between samples here.
    std::int32_t scaled[kAdpcmFrameSamples];
    if (width == AdpcmWidth::four_bit) {
        for (unsigned j = 0; j < kAdpcmFrameSamples; ++j)
            scaled[j] = nibble(frame[1 + j / 2], (j & 1) == 0) * (std::int32_t{1} << shift);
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
    // (a select would add two steps to every sample).
    std::int32_t p1 = s1;
    std::int32_t p2 = s2;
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
