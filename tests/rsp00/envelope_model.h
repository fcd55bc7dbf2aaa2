// A plain model of the rsp00 envelope mix, from the console's rules with wide
// integers: products wrapped to 32 bits by hand, shifts as floor division, sums
// wrapped to 16 bits.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tests/kernels/kernel_models.h"

namespace veld::test {

inline std::int64_t wrap32(std::int64_t v) {
    const std::int64_t m = std::int64_t{1} << 32;
    v %= m;
    if (v < 0) v += m;
    return v >= (m >> 1) ? v - m : v;
}
inline std::int16_t wrap16(std::int64_t v) {
    v %= 65536;
    if (v < 0) v += 65536;
    return static_cast<std::int16_t>(v >= 32768 ? v - 65536 : v);
}
inline std::int64_t mul_shift(std::int64_t a, std::int64_t b) {
    return floor_div(wrap32(a * b), 65536);
}

// Registers in EnvelopeState order: volume_1, volume_0, gain_1, gain_0, rate_1, rate_0,
// target_1, target_0. `cells` is a 2048-cell image; offsets are bytes.
inline std::array<std::int64_t, 8> model_envelope(std::vector<std::int16_t>& cells,
                                                  std::array<std::int64_t, 8> reg, std::uint32_t in,
                                                  std::uint32_t out, std::uint32_t aux_a,
                                                  std::uint32_t aux_b, std::uint32_t aux_c,
                                                  std::uint32_t count) {
    auto cell = [&](std::uint32_t byte_offset, std::int64_t k) -> std::int16_t& {
        return cells[static_cast<std::size_t>((byte_offset / 2 + k) % 2048)];
    };
    std::array<std::int64_t, 8> w;
    for (unsigned i = 0; i < 8; ++i) w[i] = wrap32(2 * reg[i]);
    auto mix = [&](std::int64_t k) {
        const std::int64_t s = cell(in, k);
        const std::int64_t p1 = mul_shift(s, w[0]);
        const std::int64_t p0 = mul_shift(s, w[1]);
        cell(out, k) = wrap16(cell(out, k) + p1);
        cell(aux_a, k) = wrap16(cell(aux_a, k) + p0);
        cell(aux_b, k) = wrap16(cell(aux_b, k) + mul_shift(p1, w[2]));
        cell(aux_c, k) = wrap16(cell(aux_c, k) + mul_shift(p0, w[3]));
    };
    const std::int64_t n = count / 2;
    if (w[4] != 0 || w[5] != 0) {
        for (std::int64_t block = 0; 8 * block < n; ++block) {
            for (std::int64_t k = 8 * block; k < 8 * block + 8; ++k) mix(k);
            for (unsigned ch = 0; ch < 2; ++ch) {
                std::int64_t& v = w[ch];
                std::int64_t& r = w[4 + ch];
                const std::int64_t t = w[6 + ch];
                v = wrap32(v + r);
                if ((r > 0 && v > t) || (r <= 0 && v < t)) {
                    v = t;
                    r = 0;
                }
            }
        }
    } else {
        for (std::int64_t k = 0; k < n; ++k) mix(k);
    }
    for (auto& v : w) v = floor_div(v, 2);
    return w;
}

}  // namespace veld::test
