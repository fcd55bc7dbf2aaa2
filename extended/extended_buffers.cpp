// Buffer commands: the buffer registers and the moves, copies and gains inside the
// working memory.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__) && !defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "extended/extended_handlers.h"
#include "kernels/wide.h"

namespace veld::extended {
namespace {

// destination[k] += source[k] * g >> 15, clamped; the runs do not meet.
VELD_WIDE_KERNEL void mix_gain_run(std::uint16_t* __restrict out,
                                   const std::uint16_t* __restrict in, std::size_t count,
                                   std::int32_t g) {
    std::size_t k = 0;
#if defined(__SSE2__) && !defined(__x86_64__)
    // The 32-bit DLLs, whose one vector form is SSE2, would run the loop below in 32-bit
    // lanes with pmuludq pairs and compares. For a 16-bit gain other than -32768, x * g
    // >> 15 fits 16 bits for every sample x: its low 16 bits are the product's high half
    // shifted up by one with the top bit of its low half below, and the sum clamped is a
    // saturating add whose -32768 is raised to -32767. Eight lanes a step.
    if (g == static_cast<std::int16_t>(g) && g != -32768) {
        const __m128i gain = _mm_set1_epi16(static_cast<std::int16_t>(g));
        const __m128i lowest = _mm_set1_epi16(-32767);
        for (; k + 8 <= count; k += 8) {
            __m128i x, o;
            std::memcpy(&x, in + k, sizeof x);
            std::memcpy(&o, out + k, sizeof o);
            const __m128i scaled = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(x, gain), 1),
                                                _mm_srli_epi16(_mm_mullo_epi16(x, gain), 15));
            o = _mm_max_epi16(_mm_adds_epi16(o, scaled), lowest);
            std::memcpy(out + k, &o, sizeof o);
        }
    }
#endif
    for (; k < count; ++k) {
        const std::int32_t t =
            static_cast<std::int16_t>(out[k]) + ((static_cast<std::int16_t>(in[k]) * g) >> 15);
        out[k] = static_cast<std::uint16_t>(std::clamp(t, -32767, 32767));
    }
}

}  // namespace

// Zero n bytes from d inside the low 4 KB; an odd n ends with the low byte of one more
// cell.
void clear_range(ExtendedState& state, std::uint32_t d, std::uint32_t n) {
    if (d >= kLowDmemBytes || d + n > kLowDmemBytes) return;
    ExtendedDmem& m = state.dmem;
    const std::uint32_t first = d >> 1;
    if (n <= kLowDmemBytes) {
        // The cells lie below cell 2048 (d + n stays in the low 4 KB): one run.
        std::memset(m.cells + first, 0, 2 * (n / 2));
    } else {
        // Only a length that wraps d + n round 32 bits gets here: the cells wrap too.
        for (std::uint32_t k = 0; k < n / 2; ++k) m.at(first + k) = 0;
    }
    if ((n & 1) != 0) m.at(first + n / 2) &= 0xFF00;
}

// Ascending copy inside the low 4 KB, two cells at a time, then the tail. An overlap
// with d above s copies again what was just written, as the microcode's loop does.
void move_buffer(ExtendedState& state, std::uint32_t d, std::uint32_t s, std::uint32_t n) {
    if (s >= kLowDmemBytes || d >= kLowDmemBytes || s + n > kLowDmemBytes || d + n > kLowDmemBytes)
        return;
    ExtendedDmem& m = state.dmem;
    const std::uint32_t src = s >> 1;
    const std::uint32_t dst = d >> 1;
    std::uint32_t k = 0;
    if (kernels::ascending_copy_is_move(src, dst, n / 2)) {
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
    ExtendedDmem& m = state.dmem;
    const std::uint32_t from = ExtendedDmem::index(s >> 1);
    const std::uint32_t to = ExtendedDmem::index(d >> 1);
    if (runs_apart(from, 64, to, 64 * c)) {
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
    ExtendedDmem& m = state.dmem;
    for (std::uint32_t k = 0; k < c; ++k) m.at((d >> 1) + k) = m.at((s >> 1) + 2 * k);
}

// destination += source * g >> 15 (g signed Q15), clamped to -32767..32767.
void mix_gain(ExtendedState& state, std::uint32_t d, std::uint32_t s, std::uint32_t n,
              std::int32_t g) {
    ExtendedDmem& m = state.dmem;
    const std::uint32_t count = n >> 1;
    const std::uint32_t to = ExtendedDmem::index(d >> 1);
    const std::uint32_t from = ExtendedDmem::index(s >> 1);
    if (runs_apart(to, count, from, count)) {
        // Separate runs: one pass the compiler vectorises.
        VELD_WIDE_CALL(mix_gain_run, m.cells + to, m.cells + from, count, g);
        return;
    }
    mix_gain_exact(state, d, s, n, g);
}

void mix_gain_exact(ExtendedState& state, std::uint32_t d, std::uint32_t s, std::uint32_t n,
                    std::int32_t g) {
    ExtendedDmem& m = state.dmem;
    for (std::uint32_t k = 0; k < n >> 1; ++k) {
        const std::int32_t t = m.sample((d >> 1) + k) + ((m.sample((s >> 1) + k) * g) >> 15);
        m.set_sample((d >> 1) + k, std::clamp(t, -32767, 32767));
    }
}

void set_buffers(ExtendedRegisters& r, std::uint32_t in, std::uint32_t out, std::uint32_t count) {
    r.in_buffer = in;
    r.out_buffer = out;
    r.buffer_count = count;
}

namespace handlers {

// Id 8: the three buffer registers, unless flags bit 3 says the values are meant for
// a command this set does not have.
void set_buffers(Context& c, CommandWord w) {
    const SetBuffersFields f = decode::set_buffers(w);
    if (!f.ignored) extended::set_buffers(c.state.registers, f.in, f.out, f.count);
}

// Id 15: the loop point for adpcm's loop flag.
void set_loop(Context& c, CommandWord w) {
    c.state.registers.loop_address = decode::set_loop(w).address;
}

// Id 2: zero a range of the low 4 KB.
void clear_buffer(Context& c, CommandWord w) {
    const ClearBufferFields f = decode::clear_buffer(w);
    clear_range(c.state, f.offset, f.length);
}

// Id 10: copy a range inside the low 4 KB.
void move_buffer(Context& c, CommandWord w) {
    const MoveBufferFields f = decode::move_buffer(w);
    extended::move_buffer(c.state, f.destination, f.source, f.length);
}

// Id 9: F copies of the 128 bytes at the source, one after another.
void duplicate_block(Context& c, CommandWord w) {
    const DuplicateBlockFields f = decode::duplicate_block(w);
    extended::duplicate_block(c.state, f.destination, f.source, f.blocks);
}

// Id 17: every second sample of the source, starting with the first.
void decimate(Context& c, CommandWord w) {
    const DecimateFields f = decode::decimate(w);
    extended::decimate(c.state, f.destination, f.source, f.count);
}

// Ids 4 and 12: add source times a Q15 gain into the destination, F * 16 bytes.
void mix_gain(Context& c, CommandWord w) {
    const MixGainFields f = decode::mix_gain(w);
    extended::mix_gain(c.state, f.destination, f.source, f.length, f.gain);
}

}  // namespace handlers
}  // namespace veld::extended
