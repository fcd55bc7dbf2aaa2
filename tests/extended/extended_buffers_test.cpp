// Buffer commands inside the working memory: their range checks, copy order and
// arithmetic.
#include <algorithm>

#include "tests/extended/extended_fixture.h"

namespace veld::extended::test {
namespace {

using Buffers = ExtendedBench;

TEST_F(Buffers, ClearBufferRange) {
    struct Case {
        std::uint32_t offset, length;
        bool clears;
    };
    for (const Case c : {Case{4064, 32, true}, Case{4065, 32, false}, Case{4096, 0, false},
                         Case{0, 4096, true}, Case{0, 4097, false}, Case{4094, 2, true},
                         Case{4095, 2, false}, Case{0xFFFF, 0xFFFF, false}}) {
        fill_pattern();
        auto before = std::make_unique<ExtendedDmem>(state->dmem);
        run({{op(Id::clear_buffer, 0, c.offset), c.length}});
        for (std::uint32_t k = 0; k < kDmemCells; ++k) {
            const bool inside = k >= c.offset / 2 && k < (c.offset + c.length) / 2;
            const std::uint16_t expected = c.clears && inside ? 0 : before->cells[k];
            ASSERT_EQ(cell(k), expected) << "offset " << c.offset << " cell " << k;
        }
    }
}

TEST_F(Buffers, ClearOddLengthKeepsHighByteOfLastCell) {
    set_samples(4, {0x1111, 0x2222, 0x3333, 0x4444});
    run({{op(Id::clear_buffer, 0, 10), 3}});
    EXPECT_EQ(cell(4), 0x1111);
    EXPECT_EQ(cell(5), 0x0000);
    EXPECT_EQ(cell(6), 0x3300);
    EXPECT_EQ(cell(7), 0x4444);
}

TEST_F(Buffers, MoveBufferCopiesAscendingInTwoCellUnits) {
    struct Case {
        std::uint32_t d, s, n;
        std::vector<int> before;  // cells 0..7
        std::vector<int> after;
    };
    const std::vector<int> v{1, 2, 3, 4, 5, 6, 7, 8};
    for (const Case& c : {
             Case{4, 0, 8, v, {1, 2, 1, 2, 1, 2, 7, 8}},  // overlap, d above s
             Case{0, 4, 8, v, {3, 4, 5, 6, 5, 6, 7, 8}},  // overlap, d below s
             Case{2, 0, 6, v, {1, 1, 2, 2, 5, 6, 7, 8}},  // unit then one cell
             Case{8,
                  0,
                  5,
                  {0x0102, 0x0304, 0x0506, 4, 0x7F7F, 0x7E7E, 0x7D7D, 8},
                  {0x0102, 0x0304, 0x0506, 4, 0x0102, 0x0304, 0x7D06, 8}},  // odd tail
             Case{0, 2, 0, v, v},
         }) {
        set_samples(0, c.before);
        run({{op(Id::move_buffer, 0, c.s), AudioCommand::halves(c.d, c.n)}});
        EXPECT_EQ(samples(0, 8), c.after) << "d " << c.d << " s " << c.s << " n " << c.n;
    }
}

TEST_F(Buffers, MoveBufferRefusesRangesPast4096) {
    struct Case {
        std::uint32_t d, s, n;
    };
    for (const Case c : {Case{4096, 0, 2}, Case{0, 4096, 2}, Case{4000, 0, 100}, Case{0, 4000, 100},
                         Case{0, 0, 4098}, Case{4092, 0, 5}, Case{0, 4092, 5}}) {
        fill_pattern();
        auto before = std::make_unique<ExtendedDmem>(state->dmem);
        run({{op(Id::move_buffer, 0, c.s), AudioCommand::halves(c.d, c.n)}});
        EXPECT_TRUE(dmem_equals(*before)) << c.d << " " << c.s << " " << c.n;
    }
    set_samples(0, {9, 8});
    run({{op(Id::move_buffer, 0, 0),
          AudioCommand::halves(4092, 4)}});  // ends exactly at 4096: allowed
    EXPECT_EQ(samples(2046, 2), (std::vector<int>{9, 8}));
    run({{op(Id::move_buffer, 0, 4092), AudioCommand::halves(0x100, 4)}});  // source to 4096
    EXPECT_EQ(samples(0x80, 2), (std::vector<int>{9, 8}));
}

TEST_F(Buffers, DuplicateBlockRepeatsTheSame64Samples) {
    fill_pattern();
    std::vector<int> block;
    for (int j = 0; j < 64; ++j) block.push_back(j * 3 - 90);
    set_samples(0x100, block);
    cell(0x200 + 192) = 0x4242;
    run({{op(Id::duplicate_block, 3, 0x200),
          AudioCommand::halves(0x400, 0)}});  // source 0x200 bytes, dest 0x400
    for (std::uint32_t b = 0; b < 3; ++b) EXPECT_EQ(samples(0x200 + 64 * b, 64), block);
    EXPECT_EQ(cell(0x200 + 192), 0x4242);
    // Overlapping, destination 16 cells above the source: the source is re-read as
    // it is overwritten, so both blocks repeat the first 16 samples over and over.
    set_samples(0x100, block);
    run({{op(Id::duplicate_block, 2, 0x200), AudioCommand::halves(0x220, 0)}});
    for (std::uint32_t j = 0; j < 128; ++j)
        ASSERT_EQ(sample(0x110 + j), block[j % 16]) << "cell " << j;
    // Count 0: nothing.
    fill_pattern();
    auto before = std::make_unique<ExtendedDmem>(state->dmem);
    run({{op(Id::duplicate_block, 0, 0x200), AudioCommand::halves(0x400, 0)}});
    EXPECT_TRUE(dmem_equals(*before));
}

TEST_F(Buffers, DecimateTakesEverySecondSample) {
    set_samples(0x10, {10, 11, 12, 13, 14, 15, 16, 17});
    cell(0x44) = 99;
    run({{op(Id::decimate, 0, 4),
          AudioCommand::halves(0x20, 0x80)}});  // source w1 high, destination w1 low
    EXPECT_EQ(samples(0x40, 5), (std::vector<int>{10, 12, 14, 16, 99}));
}

TEST_F(Buffers, DecimateAndDuplicateWrapAtTheTop) {
    fill_pattern();
    set_samples(0x10, {1, 2, 3, 4, 5, 6});
    run({{op(Id::decimate, 0, 3),
          AudioCommand::halves(0x20, 0xFFFE)}});  // destination cell 0x7FFF, count 3
    EXPECT_EQ(samples(0x7FFF, 3), (std::vector<int>{1, 3, 5}));
    // A source in the topmost cell: its second sample comes from cell 1.
    const int top = sample(0xFFFF);
    const int second = sample(1);
    decimate(*state, 0x100, 0x1FFFE, 2);
    EXPECT_EQ(samples(0x80, 2), (std::vector<int>{top, second}));
    // One block from cell 0xFFF0 runs on into cells 0 to 0x2F.
    std::vector<int> block;
    for (int j = 0; j < 64; ++j) block.push_back(1000 + j);
    set_samples(0x100, block);
    duplicate_block(*state, 0x1FFE0, 0x200, 1);
    EXPECT_EQ(samples(0xFFF0, 16), std::vector<int>(block.begin(), block.begin() + 16));
    EXPECT_EQ(samples(0, 48), std::vector<int>(block.begin() + 16, block.end()));
}

// One block whose destination ends on the top cell, and one a cell later, whose last
// sample wraps to cell 0.
TEST_F(Buffers, DuplicateBlockEndingOnTheTopCellAndOneCellPast) {
    std::vector<int> block;
    for (int j = 0; j < 64; ++j) block.push_back(500 + j);
    for (const std::uint32_t d : {0x1FF80u, 0x1FF82u}) {
        SCOPED_TRACE("destination at byte " + std::to_string(d));
        fill_pattern();
        set_samples(0x100, block);
        const int after = sample((d >> 1) + 64);
        duplicate_block(*state, d, 0x200, 1);
        EXPECT_EQ(samples(d >> 1, 64), block);  // samples() wraps past the top
        EXPECT_EQ(sample((d >> 1) + 64), after) << "the cell after the block";
    }
}

TEST_F(Buffers, MixGainClampsToSymmetricRange) {
    struct Case {
        int destination, source, gain, expected;
    };
    for (const Case c : {Case{100, 1000, 0x4000, 600}, Case{100, -1001, 0x4000, -401},
                         Case{30000, 30000, 32767, 32767}, Case{-30000, -30000, 32767, -32767},
                         Case{0, -32768, -32768, 32767}, Case{0, 32767, -32768, -32767},
                         Case{-32768, 0, 0x1000, -32767}, Case{5, 3, 0, 5}, Case{0, -1, 1, -1}}) {
        set_samples(0x80, {c.destination});
        set_samples(0xC0, {c.source});
        run({{op(Id::mix_gain, 1, static_cast<std::uint32_t>(c.gain)),
              AudioCommand::halves(0x180, 0x100)}});
        EXPECT_EQ(sample(0x80), c.expected)
            << c.destination << " + " << c.source << " * " << c.gain;
    }
}

// Every lane of a run, the ones past the last whole block of eight among them, against
// the 32-bit sum clamped, for gains at and near the ends of their range and samples
// that reach the clamps from both sides (the 32-bit DLLs' pass computes in 16-bit
// lanes; the fidelity stage holds their results to these).
TEST_F(Buffers, MixGainEveryLaneMatchesTheClampedSum) {
    const std::vector<int> edges = {-32768, -32767, -30000, -16385, -1, 0, 1, 16384, 30000, 32767};
    for (const std::int32_t gain : {-32768, -32767, -16384, -1, 1, 0x4000, 0x7FFF}) {
        // 100 lanes: every pair of edge values once (destination, source).
        std::vector<int> destination, source;
        for (const int d : edges)
            for (const int s : edges) {
                destination.push_back(d);
                source.push_back(s);
            }
        set_samples(0x400, destination);
        set_samples(0x800, source);
        extended::mix_gain(*state, 0x800, 0x1000, 2 * 100, gain);
        for (std::size_t k = 0; k < destination.size(); ++k) {
            const int expected =
                std::clamp(destination[k] + ((source[k] * gain) >> 15), -32767, 32767);
            ASSERT_EQ(sample(0x400 + static_cast<std::uint32_t>(k)), expected)
                << destination[k] << " + " << source[k] << " * " << gain << " (lane " << k << ")";
        }
    }
}

TEST_F(Buffers, MixGainLengthIsFlagsTimes16) {
    for (std::uint32_t f : {0u, 1u, 3u}) {
        for (std::uint32_t k = 0; k < 40; ++k) {
            cell(0x80 + k) = 0;
            cell(0xC0 + k) = 64;
        }
        run({{op(Id::mix_gain_again, f, 0x8000 /* -1.0 */), AudioCommand::halves(0x180, 0x100)}});
        for (std::uint32_t k = 0; k < 40; ++k)
            EXPECT_EQ(sample(0x80 + k), k < 8 * f ? -64 : 0) << "F " << f << " k " << k;
    }
}

TEST_F(Buffers, SetBuffersFlagBit3) {
    state->registers.in_buffer = 1;
    state->registers.out_buffer = 2;
    state->registers.buffer_count = 3;
    for (std::uint32_t f : {0x08u, 0x0Fu, 0xF8u}) {
        run({{op(Id::set_buffers, f, 0x100), AudioCommand::halves(0x200, 0x300)}});
        EXPECT_EQ(state->registers.in_buffer, 1u) << f;
        EXPECT_EQ(state->registers.out_buffer, 2u);
        EXPECT_EQ(state->registers.buffer_count, 3u);
    }
    run({{op(Id::set_buffers, 1, 0xFFF0), AudioCommand::halves(0xFFE0, 0xFFD0)}});
    EXPECT_EQ(state->registers.in_buffer, 0xFFF0u);
    EXPECT_EQ(state->registers.out_buffer, 0xFFE0u);
    EXPECT_EQ(state->registers.buffer_count, 0xFFD0u);
    // Only bit 3 counts: the bits next to it, and every bit but it, set the registers.
    for (std::uint32_t f : {0x04u, 0x10u, 0xF7u}) {
        run({{op(Id::set_buffers, f, 0x100 + f), AudioCommand::halves(0x200, 0x300)}});
        EXPECT_EQ(state->registers.in_buffer, 0x100u + f) << f;
        EXPECT_EQ(state->registers.out_buffer, 0x200u) << f;
        EXPECT_EQ(state->registers.buffer_count, 0x300u) << f;
    }
}

}  // namespace
}  // namespace veld::extended::test
