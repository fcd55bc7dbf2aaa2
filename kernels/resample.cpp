// The resampler both audio builds run: the whole command over a CellStore, its
// RDRAM record reached through the build's ResampleRdram, and its inner span.
#include "kernels/resample.h"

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

void resample_span(const std::int16_t* __restrict source, std::int16_t* __restrict destination,
                   std::uint32_t count, std::uint32_t position, std::uint32_t step) {
    // Two loads at a moving index per sample and no chain between samples but the
    // position's add: a scalar loop of a dozen instructions, which SSE2 without
    // gathers cannot beat. A 64-bit host takes the 33-bit product in one multiply;
    // a 32-bit one keeps to the split product of interpolate().
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t p = position + k * step;
        const std::uint32_t i = p >> 16;
        const std::int32_t s0 = source[i];
        if constexpr (sizeof(void*) >= 8) {
            const std::int64_t delta = std::int64_t{p & 0xffff} * (source[i + 1] - s0);
            destination[k] = static_cast<std::int16_t>(s0 + static_cast<std::int32_t>(delta >> 16));
        } else {
            destination[k] = static_cast<std::int16_t>(
                interpolate(s0, source[i + 1], static_cast<std::int32_t>(p & 0xffff)));
        }
    }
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
        for (std::uint32_t w = 0; w < 4; ++w) {
            const std::uint32_t v = rdram.read_word(args.state_address + 4 * w);
            dmem.set_sample(h + 2 * w, static_cast<std::int16_t>(v >> 16));
            dmem.set_sample(h + 2 * w + 1, static_cast<std::int16_t>(v & 0xffff));
        }
        position = rdram.read_word(args.state_address + 16);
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
    for (std::uint32_t w = 0; w < 4; ++w) {
        const auto hi = static_cast<std::uint16_t>(dmem.sample(b + 2 * w));
        const auto lo = static_cast<std::uint16_t>(dmem.sample(b + 2 * w + 1));
        rdram.write_word(args.state_address + 4 * w, (std::uint32_t{hi} << 16) | lo);
    }
    rdram.write_word(args.state_address + 16, position);
}

}  // namespace veld::kernels
