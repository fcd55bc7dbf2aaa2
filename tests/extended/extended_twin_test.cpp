// The extended engine's fast paths against their plain twins, at the thresholds
// where they choose: mix_gain and env_mixer against mix_gain_exact and
// env_mixer_exact, the frame loop against decode_frames_exact, and the copies
// (move_buffer, duplicate_block) and interleave against the console's unit-by-unit
// rule written out here. Lengths at a vector step and at the
// longest lane run, one below and one above; runs apart, touching, overlapping by one
// cell from either side and coinciding; runs ending on the last cell and one cell
// past it, where they wrap. The whole working memory must come out the same, and the
// bench's guards show that nothing outside it was written.
#include <cstring>
#include <random>

#include "extended/extended_voice.h"
#include "kernels/interleave.h"
#include "tests/extended/extended_fixture.h"

namespace veld::extended::test {
namespace {

// Where the second run lies against the first: apart, touching it from above or
// below, one cell into it from either side, shifted by one cell, or on it.
enum class Placing {
    apart,
    touching_above,
    touching_below,
    one_into_above,
    one_into_below,
    a_cell_above,
    a_cell_below,
    same
};
constexpr Placing kPlacings[] = {Placing::apart,          Placing::touching_above,
                                 Placing::touching_below, Placing::one_into_above,
                                 Placing::one_into_below, Placing::a_cell_above,
                                 Placing::a_cell_below,   Placing::same};

// The first cell of a run of `length` cells placed against one at `first`.
std::uint32_t placed(std::uint32_t first, std::uint32_t length, Placing p) {
    switch (p) {
        case Placing::apart:
            return first + length + 0x300;
        case Placing::touching_above:
            return first + length;
        case Placing::touching_below:
            return first - length;
        case Placing::one_into_above:
            return first + length - 1;
        case Placing::one_into_below:
            return first - length + 1;
        case Placing::a_cell_above:
            return first + 1;
        case Placing::a_cell_below:
            return first - 1;
        case Placing::same:
            return first;
    }
    return first;
}

// First cells for a run of `length`: inside, ending on the last cell, one cell past.
std::vector<std::uint32_t> firsts(std::uint32_t length) {
    return {0x4000, kDmemCells - length, kDmemCells - length + 1};
}

class Twins : public ExtendedBench {
  protected:
    veld::test::GuardedRecord<ExtendedState> twin;

    void SetUp() override {
        ExtendedBench::SetUp();
        initiate(*twin, rdram.data());
    }
    void TearDown() override {
        EXPECT_TRUE(twin.untouched()) << "twin state: " << twin.damage();
        ExtendedBench::TearDown();
    }
    // Fresh samples in both, the twin's registers as the engine's.
    void start(std::uint32_t seed) {
        std::mt19937 random(seed);
        for (std::uint16_t& c : state->dmem.cells) c = static_cast<std::uint16_t>(random());
        twin->dmem = state->dmem;
        twin->registers = state->registers;
    }
    // The first cell where the two differ, or -1.
    long first_difference() const {
        for (std::uint32_t k = 0; k < kDmemCells; ++k)
            if (state->dmem.cells[k] != twin->dmem.cells[k]) return k;
        return -1;
    }
};

std::string where(std::uint32_t a, std::uint32_t b, std::uint32_t n) {
    return "cells " + std::to_string(a) + " and " + std::to_string(b) + ", " + std::to_string(n) +
           " bytes";
}

// Samples at the clamps' edges as well as anywhere, so the sums reach -32767 and
// 32767 from both sides whatever the layout.
TEST_F(Twins, MixGainsOnePassLeavesWhatThePlainOneLeaves) {
    std::uint32_t seed = 1;
    for (const std::uint32_t bytes :
         {0u, 2u, 14u, 15u, 16u, 17u, 18u, 30u, 32u, 34u, 510u, 512u, 514u, 4094u}) {
        const std::uint32_t cells = bytes / 2;
        for (const std::uint32_t to : firsts(cells)) {
            for (const Placing p : kPlacings) {
                const std::uint32_t from = placed(to, cells, p) & (kDmemCells - 1);
                for (const std::int32_t gain : {-32768, -32767, -1, 0x4000, 0x7FFF}) {
                    SCOPED_TRACE(where(to, from, bytes) + ", gain " + std::to_string(gain));
                    start(seed++);
                    for (std::uint32_t k = 0; k < cells; k += 3) {
                        cell(from + k) = k % 2 ? 0x8000 : 0x7FFF;
                        cell(to + k) = k % 4 < 2 ? 0x8001 : 0x7FFE;
                    }
                    twin->dmem = state->dmem;
                    mix_gain(*state, 2 * to, 2 * from, bytes, gain);
                    mix_gain_exact(*twin, 2 * to, 2 * from, bytes, gain);
                    ASSERT_EQ(first_difference(), -1);
                }
            }
        }
    }
}

struct Envelope {
    std::uint32_t volume_0, volume_1;
    std::int32_t gain_0, gain_1, step_0, step_1;
};

// Volumes as the set-up command leaves them (16 bits), gains with and without bits
// above their low half, steps held, small, and past what one lane can hold.
constexpr Envelope kEnvelopes[] = {
    {0x7FFF, 0x1234, 0, 0, 0, 0},                         // dry, held
    {0xFFFF, 0x8000, 0x7FFF, -0x8000, 0, 0},              // wet, held, gains in their low half
    {0x0000, 0x0001, 0, 0, 0, 0x10},                      // the early out leaves the right step out
    {0xF000, 0x0800, 0x12345, -0x23456, 0x900, -0x900},   // gains with high halves, ramps
    {0x0100, 0xFF00, 0x4000, 0x4000, 0xFFFF, -0xFFFF},    // the widest lane steps
    {0x0100, 0xFF00, 0x4000, 0x4000, 0x10000, -0x10000},  // one past: the plain loops
};

// Five buffers: the input, then four outputs. `p` places the first output against the
// input and the others apart, or all five apart but for the placing of the last two.
TEST_F(Twins, EnvMixersLanesLeaveWhatThePlainLoopsLeave) {
    std::uint32_t seed = 100;
    for (const std::uint32_t count : {0u, 1u, 7u, 8u, 9u, 248u, 249u, 255u, 256u, 257u, 264u}) {
        const std::uint32_t total = (count + 7) & ~7u;  // a ramp mixes whole blocks
        for (const std::uint32_t input : firsts(total)) {
            for (const Placing p : kPlacings) {
                for (const bool last_two : {false, true}) {
                    std::uint32_t at[5];
                    at[0] = input;
                    for (int i = 1; i < 5; ++i)
                        at[i] = at[0] + 0x400 * static_cast<std::uint32_t>(i);
                    if (last_two)
                        at[4] = placed(at[3], total, p);
                    else
                        at[1] = placed(at[0], total, p);
                    for (std::uint32_t& a : at) a &= kDmemCells - 1;
                    for (const Envelope& e : kEnvelopes) {
                        SCOPED_TRACE("count " + std::to_string(count) + ", " +
                                     where(at[0], at[1], 0) + " " + std::to_string(at[3]) + " " +
                                     std::to_string(at[4]) + ", envelope " +
                                     std::to_string(&e - kEnvelopes));
                        start(seed++);
                        env_setup_volume(*state, e.volume_0, e.volume_1);
                        env_setup_ramp(*state, e.gain_0, e.gain_1, e.step_0, e.step_1);
                        twin->registers = state->registers;
                        env_mixer(*state, 2 * at[0], 2 * at[1], 2 * at[2], 2 * at[3], 2 * at[4],
                                  count);
                        env_mixer_exact(*twin, 2 * at[0], 2 * at[1], 2 * at[2], 2 * at[3],
                                        2 * at[4], count);
                        ASSERT_EQ(first_difference(), -1);
                        ASSERT_EQ(std::memcmp(&state->registers, &twin->registers,
                                              sizeof twin->registers),
                                  0);
                    }
                }
            }
        }
    }
}

// move_buffer by the console's rule: ascending, two cells at a time while two remain,
// then one, then an odd length's last byte (the cell's low byte).
// Nothing at all when either range leaves the low 4 KB.
void move_by_units(ExtendedDmem& m, std::uint32_t d, std::uint32_t s, std::uint32_t n) {
    if (s >= kLowDmemBytes || d >= kLowDmemBytes || s + n > kLowDmemBytes || d + n > kLowDmemBytes)
        return;
    const std::uint32_t dst = d >> 1, src = s >> 1;
    std::uint32_t k = 0;
    for (; k + 2 <= n / 2; k += 2) {
        const std::uint16_t lo = m.at(src + k), hi = m.at(src + k + 1);
        m.at(dst + k) = lo;
        m.at(dst + k + 1) = hi;
    }
    for (; k < n / 2; ++k) m.at(dst + k) = m.at(src + k);
    if ((n & 1) != 0)
        m.at(dst + k) =
            static_cast<std::uint16_t>((m.at(dst + k) & 0xFF00) | (m.at(src + k) & 0xFF));
}

// Inside the low 4 KB the copies never wrap: the runs' placings at every length that
// takes a unit, a unit and a cell, or an odd byte more, and runs that end on the low
// 4 KB's last byte or one past it.
TEST_F(Twins, MoveBufferLeavesWhatTheUnitCopyLeaves) {
    std::uint32_t seed = 5000;
    for (const std::uint32_t bytes :
         {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 16u, 17u, 18u, 62u, 64u, 66u}) {
        const std::uint32_t cells = (bytes + 1) / 2;
        for (const std::uint32_t to : {0x200u, 0x800u - cells}) {
            for (const Placing p : kPlacings) {
                const std::uint32_t from = placed(to, cells, p);
                SCOPED_TRACE(where(to, from, bytes));
                start(seed++);
                move_buffer(*state, 2 * to, 2 * from, bytes);
                move_by_units(twin->dmem, 2 * to, 2 * from, bytes);
                ASSERT_EQ(first_difference(), -1);
            }
        }
    }
}

// duplicate_block by the console's rule: every cell of every block read from the
// source as it stands then, every index wrapped.
TEST_F(Twins, DuplicateBlockLeavesWhatTheCellByCellCopyLeaves) {
    std::uint32_t seed = 9000;
    for (const std::uint32_t blocks : {1u, 2u, 3u}) {
        const std::uint32_t cells = 64 * blocks;
        for (const std::uint32_t to : firsts(cells)) {
            for (const std::uint32_t from :
                 {to + cells, to - 64, to + cells - 1, to - 63, to, to + 1, to + 0x1000}) {
                SCOPED_TRACE(where(to, from & 0xFFFF, blocks * 128));
                start(seed++);
                duplicate_block(*state, 2 * to, 2 * (from & 0xFFFF), blocks);
                ExtendedDmem& m = twin->dmem;
                for (std::uint32_t b = 0; b < blocks; ++b)
                    for (std::uint32_t j = 0; j < 64; ++j) m.at(to + 64 * b + j) = m.at(from + j);
                ASSERT_EQ(first_difference(), -1);
            }
        }
    }
}

// interleave by the console's rule, frame by frame, each input read as the loop
// goes; what it hands the stream is the output's cells as they then are.
TEST_F(Twins, InterleavesZipLeavesAndAppendsWhatTheFrameLoopDoes) {
    std::uint32_t seed = 30000;
    for (const std::uint32_t frames : {0u, 1u, 7u, 8u, 9u, 255u, 256u, 257u}) {
        for (const std::uint32_t out : firsts(2 * frames)) {
            for (const Placing p : kPlacings) {
                for (const bool second : {false, true}) {
                    // One input placed against the output, the other apart.
                    std::uint32_t a = out + 2 * frames + 0x400, b = a + frames + 0x400;
                    (second ? b : a) = placed(out, second ? frames : 2 * frames, p);
                    a &= kDmemCells - 1;
                    b &= kDmemCells - 1;
                    SCOPED_TRACE("output at cell " + std::to_string(out) + ", inputs at " +
                                 std::to_string(a) + " and " + std::to_string(b) + ", " +
                                 std::to_string(frames) + " frames");
                    start(seed++);
                    for (std::uint32_t k = 0; k < frames; k += 5) cell(a + k) = 0x8000;
                    twin->dmem = state->dmem;
                    services.appended.clear();
                    interleave(*state, services, 2 * out, 2 * a, 2 * b, 2 * frames);
                    ExtendedDmem& m = twin->dmem;
                    for (std::uint32_t k = 0; k < frames; ++k) {
                        m.set_sample(out + 2 * k, kernels::unpin(m.sample(a + k)));
                        m.set_sample(out + 2 * k + 1, kernels::unpin(m.sample(b + k)));
                    }
                    ASSERT_EQ(first_difference(), -1);
                    std::vector<std::uint8_t> stream;
                    for (std::uint32_t k = 0; k < 2 * frames; ++k) {
                        stream.push_back(static_cast<std::uint8_t>(m.at(out + k)));
                        stream.push_back(static_cast<std::uint8_t>(m.at(out + k) >> 8));
                    }
                    ASSERT_EQ(services.appended, stream);
                }
            }
        }
    }
}

// The frame loop: the history block placed so that the output ends on the last cell,
// a cell past it and a frame past it; the frames' bytes so that a frame's window
// ends on the last byte or one past it, or so that the output runs over frames not
// yet read; both widths.
TEST_F(Twins, AdpcmsOneRunLeavesWhatTheFrameByFrameLoopLeaves) {
    std::uint32_t seed = 20000;
    const std::uint32_t last_window = kDmemBytes - 1 - 14;  // the last offset whose window fits
    for (const kernels::AdpcmWidth width :
         {kernels::AdpcmWidth::four_bit, kernels::AdpcmWidth::two_bit}) {
        const std::uint32_t size = kernels::adpcm_frame_bytes(width);
        for (const std::uint32_t frames : {0u, 1u, 2u, 3u, 8u}) {
            const std::uint32_t out_cells = 16 * frames;
            for (const std::uint32_t out_end :
                 {0x8000u, kDmemCells, kDmemCells + 1, kDmemCells + 16}) {
                const std::uint32_t history = 2 * ((out_end - out_cells - 16) & (kDmemCells - 1));
                const std::uint32_t output = 2 * (history / 2 + 16);
                for (const std::uint32_t input :
                     {0x100u, last_window - size * (frames == 0 ? 0 : frames - 1),
                      last_window + 1 - size * (frames == 0 ? 0 : frames - 1), last_window + 1,
                      output + 2, output + 32}) {
                    SCOPED_TRACE("history at byte " + std::to_string(history) + ", input at " +
                                 std::to_string(input & (kDmemBytes - 1)) + ", " +
                                 std::to_string(frames) + " frames of " + std::to_string(size));
                    start(seed++);
                    decode_frames(state->dmem.store(), history, input & (kDmemBytes - 1), frames,
                                  width);
                    decode_frames_exact(twin->dmem.store(), history, input & (kDmemBytes - 1),
                                        frames, width);
                    ASSERT_EQ(first_difference(), -1);
                }
            }
        }
    }
}

}  // namespace
}  // namespace veld::extended::test
