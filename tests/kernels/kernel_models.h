// Plain reference models of the ADPCM prediction and the resampler's interpolation,
// written straight from the console's rules with wide integers and explicit floor
// division, to check the kernels against.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace veld::test {

inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

// One frame: bytes in console order, header first; c1/c2 already scaled.
inline std::array<std::int16_t, 16> model_adpcm_frame(const std::uint8_t* frame, bool four_bit,
                                                      std::int64_t c1, std::int64_t c2,
                                                      std::int64_t s2, std::int64_t s1) {
    std::array<std::int16_t, 16> out{};
    const std::int64_t unit = std::int64_t{1} << ((frame[0] >> 4) + 9);
    for (unsigned j = 0; j < 16; ++j) {
        std::int64_t code;
        if (four_bit) {
            const unsigned nib = (j % 2 == 0) ? frame[1 + j / 2] / 16 : frame[1 + j / 2] % 16;
            code = static_cast<std::int8_t>(static_cast<std::uint8_t>(nib * 16)) / 16;
        } else {
            const unsigned crumb = (frame[1 + j / 4] >> (6 - 2 * (j % 4))) % 4;
            code = static_cast<std::int8_t>(static_cast<std::uint8_t>(crumb * 64)) / 64;
        }
        const std::int64_t r = std::clamp<std::int64_t>(
            floor_div(code * unit + s1 * c2 + s2 * c1, 1024), -32767, 32767);
        out[j] = static_cast<std::int16_t>(r);
        s2 = s1;
        s1 = r;
    }
    return out;
}

// The whole resample command over a model of the store (cells wrap modulo its size)
// and a model of the record: history set-up, n + 16 outputs, the record to save.
struct ResampleModelRecord {
    std::array<std::int16_t, 8> history;
    std::uint32_t position;
};
inline ResampleModelRecord model_resample(std::vector<std::int16_t>& cells, std::int64_t in,
                                          std::int64_t out, std::int64_t length, bool fresh,
                                          std::int64_t speed, const ResampleModelRecord& loaded) {
    const auto size = static_cast<std::int64_t>(cells.size());
    auto at = [&](std::int64_t i) -> std::int16_t& {
        return cells[static_cast<std::size_t>(((i % size) + size) % size)];
    };
    const std::int64_t h = floor_div(in - 16, 2);
    std::int64_t frac = 0;
    if (fresh) {
        for (int c = 0; c < 4; ++c) at(h + c) = 0;
    } else {
        for (int c = 0; c < 8; ++c) at(h + c) = loaded.history[static_cast<std::size_t>(c)];
        frac = loaded.position % 65536;
    }
    const std::int64_t n = length / 2;
    const std::int64_t step = speed * 2;
    // The position register is 32 bits and its index part is read as signed.
    auto signed32 = [](std::int64_t p) {
        p %= (std::int64_t{1} << 32);
        return p >= (std::int64_t{1} << 31) ? p - (std::int64_t{1} << 32) : p;
    };
    for (std::int64_t k = 0; k < n + 16; ++k) {
        const std::int64_t p = signed32(frac + k * step);
        const std::int64_t i = h + floor_div(p, 65536);
        const std::int64_t f = ((p % 65536) + 65536) % 65536;
        const std::int64_t s0 = at(i), s1 = at(i + 1);
        at(out / 2 + k) = static_cast<std::int16_t>(s0 + floor_div(f * (s1 - s0), 65536));
    }
    const std::int64_t p = signed32(frac + n * step);
    ResampleModelRecord saved{};
    for (int c = 0; c < 8; ++c)
        saved.history[static_cast<std::size_t>(c)] = at(h + floor_div(p, 65536) + c);
    saved.position = static_cast<std::uint32_t>(p < 0 ? p + (std::int64_t{1} << 32) : p);
    return saved;
}

}  // namespace veld::test
