// The resampler both audio builds run: the whole command over a CellStore, its
// RDRAM record reached through the build's ResampleRdram, and its inner span.
#include "kernels/resample.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veld::kernels {
namespace {

constexpr std::uint32_t kExtraOutputs = 16;  // written beyond the samples asked for

// Arithmetic shift of a 32-bit position: its index part, signed.
constexpr std::int32_t cell_of(std::uint32_t position) {
    return static_cast<std::int32_t>(position) >> 16;
}

// One interpolated sample: s0 + ((f * (s1 - s0)) >> 16) exactly, the shift truncating
// towards minus infinity. The product needs 33 bits (0xffff * 0xffff); halving the
// fraction keeps every term inside 32 bits, and the dropped half-unit cannot move the
// result across a multiple of 2^15.
inline std::int32_t interpolate(std::int32_t s0, std::int32_t s1, std::int32_t fraction) {
    const std::int32_t d = s1 - s0;
    return s0 + ((((fraction >> 1) * d) + ((fraction & 1) * d >> 1)) >> 15);
}

}  // namespace

namespace {

// One output of the span, in the arithmetic the vector form below reproduces lane by lane.
inline std::int16_t span_sample(const std::int16_t* source, std::uint32_t p) {
    const std::uint32_t i = p >> 16;
    const std::int32_t s0 = source[i];
    if constexpr (sizeof(void*) >= 8) {
        // A 64-bit host takes the 33-bit product in one multiply.
        const std::int64_t delta = std::int64_t{p & 0xffff} * (source[i + 1] - s0);
        return static_cast<std::int16_t>(s0 + static_cast<std::int32_t>(delta >> 16));
    } else {
        return static_cast<std::int16_t>(
            interpolate(s0, source[i + 1], static_cast<std::int32_t>(p & 0xffff)));
    }
}

#if defined(__SSE2__)
// Eight outputs a step, with no gathers. Each output's two cells are adjacent, so one
// 32-bit load at the output's own index brings both (s0 in the low half, s1 in the
// high half); the loads go in scalar, the arithmetic in vector lanes. The fractions are
// the positions' low halves, which advance by the step modulo 65536: eight of them
// step together in 16-bit lanes. Per output, interpolate() exactly: with fh = f >> 1
// and fl = f & 1, one multiply-add of (s0, s1) by (-fh, fh) gives fh * (s1 - s0), one
// by (-1, 1) gives s1 - s0 for the half-unit term, and the result lies between s0 and
// s1, so the final pack to 16 bits never saturates. The command's step is twice the
// speed, so every fraction of a span has the parity of its first: a voice that starts
// at 0 keeps fl = 0 throughout, and kEven leaves the half-unit term out.
template <bool kEven>
std::uint32_t span_lanes(const std::int16_t* __restrict source,
                         std::int16_t* __restrict destination, std::uint32_t count,
                         std::uint32_t position, std::uint32_t step) {
    const std::uint32_t blocks = count / 8;
    if (blocks == 0) return 0;
    const auto f16 = [&](std::uint32_t k) {
        return static_cast<short>(static_cast<std::uint16_t>(position + k * step));
    };
    __m128i fraction =
        _mm_setr_epi16(f16(0), f16(1), f16(2), f16(3), f16(4), f16(5), f16(6), f16(7));
    const __m128i advance =
        _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(8 * step)));
    const __m128i one = _mm_set1_epi16(1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i difference = _mm_set1_epi32(0x0001FFFF);  // (s0, s1) . (-1, 1)
    const __m128i first = _mm_set1_epi32(0x00000001);       // (s0, s1) . (1, 0)
    const auto pair = [source](std::uint32_t p) {
        std::int32_t both;
        std::memcpy(&both, source + (p >> 16), sizeof both);
        return _mm_cvtsi32_si128(both);
    };
    const auto four = [&](std::uint32_t p) {
        const __m128i a = _mm_unpacklo_epi32(pair(p), pair(p + step));
        const __m128i b = _mm_unpacklo_epi32(pair(p + 2 * step), pair(p + 3 * step));
        return _mm_unpacklo_epi64(a, b);
    };
    const auto lanes = [&](__m128i cells, __m128i weights, __m128i odd) {
        __m128i scaled = _mm_madd_epi16(cells, weights);  // fh * (s1 - s0)
        if constexpr (!kEven) {
            const __m128i d = _mm_madd_epi16(cells, difference);
            scaled = _mm_add_epi32(scaled, _mm_srai_epi32(_mm_and_si128(d, odd), 1));
        }
        return _mm_add_epi32(_mm_madd_epi16(cells, first), _mm_srai_epi32(scaled, 15));
    };
    std::uint32_t p = position;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const __m128i fh = _mm_srli_epi16(fraction, 1);
        const __m128i minus_fh = _mm_sub_epi16(zero, fh);
        const __m128i odd = kEven ? zero : _mm_sub_epi16(zero, _mm_and_si128(fraction, one));
        const __m128i low =
            lanes(four(p), _mm_unpacklo_epi16(minus_fh, fh), _mm_unpacklo_epi16(odd, odd));
        const __m128i high = lanes(four(p + 4 * step), _mm_unpackhi_epi16(minus_fh, fh),
                                   _mm_unpackhi_epi16(odd, odd));
        const __m128i out = _mm_packs_epi32(low, high);
        std::memcpy(destination + 8 * b, &out, sizeof out);
        fraction = _mm_add_epi16(fraction, advance);
        p += 8 * step;
    }
    return 8 * blocks;
}
#endif

}  // namespace

void resample_span(const std::int16_t* __restrict source, std::int16_t* __restrict destination,
                   std::uint32_t count, std::uint32_t position, std::uint32_t step) {
    // No chain between outputs but the position's add. Where SSE2 exists (every x86-64
    // and every DLL) the vector form takes whole blocks of eight; the rest, and other
    // processors, one output at a time.
    std::uint32_t k = 0;
#if defined(__SSE2__)
    k = ((position | step) & 1) == 0
            ? span_lanes<true>(source, destination, count, position, step)
            : span_lanes<false>(source, destination, count, position, step);
#endif
#pragma GCC unroll 4
    for (; k < count; ++k) destination[k] = span_sample(source, position + k * step);
}

void ResampleRdram::read_record(std::uint32_t address,
                                std::uint32_t (&words)[kResampleStateWords]) {
    for (std::uint32_t w = 0; w < kResampleStateWords; ++w) words[w] = read_word(address + 4 * w);
}

void ResampleRdram::write_record(std::uint32_t address,
                                 const std::uint32_t (&words)[kResampleStateWords]) {
    for (std::uint32_t w = 0; w < kResampleStateWords; ++w) write_word(address + 4 * w, words[w]);
}

void resample(CellStore dmem, const ResampleArgs& args, ResampleRdram& rdram) {
    // History cell 0 lies eight cells below the input; the shift is arithmetic, so an
    // input offset below 16 puts it below cell 0, where the store's wrap takes over.
    const auto h = static_cast<std::uint32_t>((static_cast<std::int32_t>(args.in) - 16) >> 1);
    const std::uint32_t o = args.out >> 1;
    const std::uint32_t n = args.length >> 1;
    const std::uint32_t step = std::uint32_t{args.speed} * 2u;

    std::uint32_t position = 0;
    if (args.flags & 1) {
        // A new voice: only the four oldest history cells are cleared.
        for (std::uint32_t c = 0; c < 4; ++c) dmem.set_sample(h + c, 0);
    } else {
        std::uint32_t record[kResampleStateWords];
        rdram.read_record(args.state_address, record);
        for (std::uint32_t w = 0; w < 4; ++w) {
            dmem.set_sample(h + 2 * w, static_cast<std::int16_t>(record[w] >> 16));
            dmem.set_sample(h + 2 * w + 1, static_cast<std::int16_t>(record[w] & 0xffff));
        }
        position = record[4];
    }
    position &= 0xffff;

    const std::uint32_t total = n + kExtraOutputs;
    // Fast path: positions stay below 2^31 (so the index is the plain shift), the cells
    // read and the cells written each lie in one run inside the store, and the two runs
    // are apart, so the order of reads and writes cannot matter.
    const std::uint64_t last = position + std::uint64_t{total - 1} * step;
    bool fast = last < 0x80000000u;
    if (fast) {
        const std::uint32_t first_in = h & dmem.cell_mask;
        const auto reads = static_cast<std::uint32_t>(last >> 16) + 2u;
        const std::uint32_t first_out = o & dmem.cell_mask;
        fast = dmem.holds_cells(first_in, reads) && dmem.holds_cells(first_out, total) &&
               kernels::disjoint(first_out, total, first_in, reads);
        if (fast)
            resample_span(dmem.cells + first_in, dmem.cells + first_out, total, position, step);
    }
    if (!fast) {
        // In command order, cell by cell, every index wrapped by the store.
        std::uint32_t p = position;
        for (std::uint32_t k = 0; k < total; ++k, p += step) {
            const std::uint32_t i = h + static_cast<std::uint32_t>(cell_of(p));
            const std::int32_t v = interpolate(dmem.sample(i), dmem.sample(i + 1),
                                               static_cast<std::int32_t>(p & 0xffff));
            dmem.set_sample(o + k, static_cast<std::int16_t>(v));
        }
    }

    position += total * step;
    position -= kExtraOutputs * step;
    const std::uint32_t b = h + static_cast<std::uint32_t>(cell_of(position));
    std::uint32_t record[kResampleStateWords];
    for (std::uint32_t w = 0; w < 4; ++w) {
        const auto hi = static_cast<std::uint16_t>(dmem.sample(b + 2 * w));
        const auto lo = static_cast<std::uint16_t>(dmem.sample(b + 2 * w + 1));
        record[w] = (std::uint32_t{hi} << 16) | lo;
    }
    record[4] = position;
    rdram.write_record(args.state_address, record);
}

}  // namespace veld::kernels
