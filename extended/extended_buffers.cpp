// Buffer commands: the buffer registers and the moves, copies and gains inside the
// working memory.
#include <algorithm>
#include <cstring>

#include "extended/extended_engine.h"
#include "kernels/wide.h"

namespace veld::extended {
namespace {

// Cell runs [x, x + n) and [y, y + m) that neither wrap nor share a cell.
constexpr bool apart(std::uint32_t x, std::uint32_t n, std::uint32_t y, std::uint32_t m) {
    return x + n <= kDmemCells && y + m <= kDmemCells && (x + n <= y || y + m <= x);
}

// destination[k] += source[k] * g >> 15, clamped; the runs do not meet.
VELD_WIDE_KERNEL void mix_gain_run(std::uint16_t* __restrict out,
                                   const std::uint16_t* __restrict in, std::size_t count,
                                   std::int32_t g) {
    for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t t =
            static_cast<std::int16_t>(out[k]) + ((static_cast<std::int16_t>(in[k]) * g) >> 15);
        out[k] = static_cast<std::uint16_t>(std::clamp(t, -32767, 32767));
    }
}

}  // namespace

// Bit 3 of the flags marks values meant for a command this set does not have.
void set_buffers(ExtendedState& state, std::uint32_t flags, std::uint32_t in, std::uint32_t out,
                 std::uint32_t count) {
    if ((flags & 8) != 0) return;
    state.registers.in_buffer = in & 0xFFFF;
    state.registers.out_buffer = out & 0xFFFF;
    state.registers.buffer_count = count & 0xFFFF;
}

void set_loop(ExtendedState& state, std::uint32_t address) {
    state.registers.loop_address = address;
}

// Zero n bytes from d inside the low 4 KB; an odd n ends with the low byte of one more
// cell.
void clear_range(ExtendedState& state, std::uint32_t d, std::uint32_t n) {
    if (d >= kLowDmemBytes || d + n > kLowDmemBytes) return;
    DmemImage& m = state.dmem;
    const std::uint32_t first = d >> 1;
    for (std::uint32_t k = 0; k < n / 2; ++k) m.at(first + k) = 0;
    if ((n & 1) != 0) m.at(first + n / 2) &= 0xFF00;
}

void clear_buffer(ExtendedState& state, std::uint32_t offset, std::uint32_t length) {
    clear_range(state, offset, length);
}

// Ascending copy inside the low 4 KB, two cells at a time, then the tail. An overlap
// with d above s copies again what was just written, as the microcode's loop does.
void move_buffer(ExtendedState& state, std::uint32_t d, std::uint32_t s, std::uint32_t n) {
    if (s >= kLowDmemBytes || d >= kLowDmemBytes || s + n > kLowDmemBytes || d + n > kLowDmemBytes)
        return;
    DmemImage& m = state.dmem;
    const std::uint32_t src = s >> 1;
    const std::uint32_t dst = d >> 1;
    std::uint32_t k = 0;
    if (dst <= src || src + n / 2 <= dst) {
        // Nothing is read after it was written: the ascending copy is a memmove.
        std::memmove(m.cells + dst, m.cells + src, 2 * (n / 2));
        k = n / 2;
    }
    for (; k + 2 <= (n / 4) * 2; k += 2) {
        const std::uint16_t lo = m.at(src + k);
        const std::uint16_t hi = m.at(src + k + 1);
        m.at(dst + k) = lo;
        m.at(dst + k + 1) = hi;
    }
    for (; k < n / 2; ++k) m.at(dst + k) = m.at(src + k);
    if ((n & 1) != 0) {
        m.at(dst + k) =
            static_cast<std::uint16_t>((m.at(dst + k) & 0xFF00) | (m.at(src + k) & 0xFF));
    }
}

// c blocks of the same 64 samples, re-read for every block.
void duplicate_block(ExtendedState& state, std::uint32_t d, std::uint32_t s, std::uint32_t c) {
    DmemImage& m = state.dmem;
    const std::uint32_t from = DmemImage::index(s >> 1);
    const std::uint32_t to = DmemImage::index(d >> 1);
    if (apart(from, 64, to, 64 * c)) {
        // The source stays as it is: every block is the same copy.
        for (std::uint32_t b = 0; b < c; ++b)
            std::memcpy(m.cells + to + 64 * b, m.cells + from, 128);
        return;
    }
    for (std::uint32_t b = 0; b < c; ++b)
        for (std::uint32_t j = 0; j < 64; ++j) m.at((d >> 1) + 64 * b + j) = m.at((s >> 1) + j);
}

// Every second sample of the source, starting with the first.
void decimate(ExtendedState& state, std::uint32_t d, std::uint32_t s, std::uint32_t c) {
    DmemImage& m = state.dmem;
    for (std::uint32_t k = 0; k < c; ++k) m.at((d >> 1) + k) = m.at((s >> 1) + 2 * k);
}

// destination += source * g >> 15 (g signed Q15), clamped to -32767..32767.
void mix_gain(ExtendedState& state, std::uint32_t d, std::uint32_t s, std::uint32_t n,
              std::int32_t g) {
    DmemImage& m = state.dmem;
    const std::uint32_t count = n >> 1;
    const std::uint32_t to = DmemImage::index(d >> 1);
    const std::uint32_t from = DmemImage::index(s >> 1);
    if (apart(to, count, from, count)) {
        // Separate runs: one pass the compiler vectorises.
        mix_gain_run(m.cells + to, m.cells + from, count, g);
        return;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::int32_t t = m.sample((d >> 1) + k) + ((m.sample((s >> 1) + k) * g) >> 15);
        m.set_sample((d >> 1) + k, std::clamp(t, -32767, 32767));
    }
}

}  // namespace veld::extended
