// The resampler: interpolation, history and record handling, and the rsp00 build's
// way to its record in RDRAM.
#include "kernels/resample.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rsp00/rsp00_voice.h"
#include "tests/kernels/kernel_models.h"
#include "tests/kernels/test_support.h"

namespace veld::kernels {
namespace {

using test::ResampleModelRecord;

// A record double: five words, reads and writes logged by address.
class RecordRdram final : public ResampleRdram {
  public:
    std::uint32_t words[5] = {};
    std::vector<std::uint32_t> reads, writes;
    std::uint32_t base = 0;

    std::uint32_t read_word(std::uint32_t address) override {
        reads.push_back(address);
        return words[(address - base) / 4 % 5];
    }
    void write_word(std::uint32_t address, std::uint32_t value) override {
        writes.push_back(address);
        words[(address - base) / 4 % 5] = value;
    }
    void set(const ResampleModelRecord& r) {
        for (unsigned k = 0; k < 4; ++k)
            words[k] = (std::uint32_t{static_cast<std::uint16_t>(r.history[2 * k])} << 16) |
                       static_cast<std::uint16_t>(r.history[2 * k + 1]);
        words[4] = r.position;
    }
    std::int16_t saved_cell(unsigned c) const {
        const std::uint32_t w = words[c / 2];
        return static_cast<std::int16_t>(c % 2 ? w & 0xffff : w >> 16);
    }
};

// A store between guard regions; leaving the test it must have stayed inside them.
struct Store {
    test::GuardedArray<std::int16_t> cells;
    explicit Store(std::size_t n) : cells(n) {}
    ~Store() { EXPECT_TRUE(cells.untouched()) << cells.damage(); }
    CellStore view() { return {cells.data(), static_cast<std::uint32_t>(cells.size() - 1)}; }
};

struct InterpolationCase {
    std::int16_t a, b;
    std::uint32_t fraction;
    std::int16_t expected;  // a + floor(fraction * (b - a) / 65536), by hand
};

TEST(Resample, InterpolationTruncatesTowardsMinusInfinity) {
    const InterpolationCase cases[] = {
        {100, 201, 0x8000, 150},        {201, 100, 0x8000, 150},        {0, -1, 0x8000, -1},
        {-32768, 32767, 0xffff, 32766}, {32767, -32768, 0x0001, 32766}, {7, 9, 0, 7},
    };
    for (const auto& c : cases) {
        // Speed 0: every output is the same interpolation between history cells 0 and 1.
        Store s(2048);
        RecordRdram r;
        r.set({{c.a, c.b, 3, 4, 5, 6, 7, 8}, 0x00050000u | c.fraction});  // integer part dropped
        resample(s.view(), {0, 0x40, 0x100, 8, 0, 0}, r);
        for (unsigned k = 0; k < 4 + 16; ++k) ASSERT_EQ(s.cells[0x80 + k], c.expected) << k;
        EXPECT_EQ(s.cells[0x80 + 20], 0) << "n + 16 outputs, no more";
        // Saved: the same history, the same fraction.
        for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(r.saved_cell(k), s.cells[0x18 + k]);
        EXPECT_EQ(r.saved_cell(0), c.a);
        EXPECT_EQ(r.words[4], c.fraction);
    }
}

TEST(Resample, UnitSpeedDelaysTheInputByEightAndSavesWhereItStopped) {
    Store s(2048);
    for (unsigned j = 0; j < 200; ++j) s.cells[0x10 + j] = static_cast<std::int16_t>(1000 + j);
    RecordRdram r;
    r.set({{-1, -2, -3, -4, -5, -6, -7, -8}, 0});
    resample(s.view(), {0, 0x20, 0x400, 0x170, 0, 0x8000}, r);
    for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(s.cells[0x200 + k], -1 - static_cast<int>(k));
    for (unsigned k = 8; k < 184 + 16; ++k) EXPECT_EQ(s.cells[0x200 + k], 1000 + int(k) - 8) << k;
    for (unsigned c = 0; c < 8; ++c) EXPECT_EQ(r.saved_cell(c), 1000 + 176 + int(c));
    EXPECT_EQ(r.words[4], 0x00b80000u);
}

TEST(Resample, NewVoiceClearsOnlyTheFourOldestHistoryCells) {
    Store s(2048);
    for (unsigned j = 0; j < 40; ++j) s.cells[0x18 + j] = static_cast<std::int16_t>(50 + j);
    RecordRdram r;
    r.words[4] = 0x1234;
    resample(s.view(), {0, 0x40, 0x200, 0x10, 1, 0x8000}, r);
    EXPECT_TRUE(r.reads.empty()) << "a new voice loads no record";
    for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(s.cells[0x100 + k], 0);
    for (unsigned k = 4; k < 8; ++k) EXPECT_EQ(s.cells[0x100 + k], 50 + int(k));
    EXPECT_EQ(s.cells[0x108], 58) << "output 8 is input cell 0";
    EXPECT_EQ(r.words[4], 0x00080000u);
    EXPECT_EQ(r.writes, (std::vector<std::uint32_t>{0, 4, 8, 12, 16}));
}

TEST(Resample, FlagsOtherThanBitZeroContinueTheVoice) {
    Store s(2048);
    RecordRdram r;
    r.base = 0x5000;
    r.set({{9, 9, 9, 9, 9, 9, 9, 9}, 0});
    resample(s.view(), {0x5000, 0x40, 0x200, 0, 0xfe, 0x4000}, r);
    EXPECT_EQ(r.reads, (std::vector<std::uint32_t>{0x5000, 0x5004, 0x5008, 0x500c, 0x5010}));
    EXPECT_EQ(s.cells[0x18], 9);
    EXPECT_EQ(s.cells[0x100], 9);
}

TEST(Resample, LengthZeroStillWritesSixteenAndSavesTheHistory) {
    Store s(2048);
    for (auto& c : s.cells) c = 77;
    RecordRdram r;
    r.set({{1, 2, 3, 4, 5, 6, 7, 8}, 0xabcd1234});
    resample(s.view(), {0, 0x40, 0x200, 0, 0, 0x4000}, r);
    for (unsigned k = 0; k < 16; ++k) EXPECT_NE(s.cells[0x100 + k], 77) << k;
    EXPECT_EQ(s.cells[0x110], 77);
    for (unsigned c = 0; c < 8; ++c) EXPECT_EQ(r.saved_cell(c), int(c) + 1);
    EXPECT_EQ(r.words[4], 0x1234u);
}

// Random commands against the model, on both builds' image sizes, with offsets that
// reach both ends of the image, overlapping ranges and speeds up to 0xffff.
TEST(Resample, AgreesWithTheModel) {
    std::mt19937 rng(11);
    for (std::size_t size : {std::size_t{2048}, std::size_t{65536}}) {
        for (int trial = 0; trial < 400; ++trial) {
            Store s(size);
            std::uniform_int_distribution<int> sample(-32768, 32767);
            for (auto& c : s.cells) c = static_cast<std::int16_t>(sample(rng));
            std::vector<std::int16_t> model = s.cells;
            const auto in = static_cast<std::uint16_t>(rng());
            const auto out =
                static_cast<std::uint16_t>(trial % 3 == 0 ? in + 2 * (rng() % 64) : rng());
            const auto length = static_cast<std::uint16_t>(trial % 5 == 0 ? rng() : rng() % 0x400);
            const auto speed = static_cast<std::uint16_t>(rng());
            const auto flags = static_cast<std::uint8_t>(rng());
            ResampleModelRecord loaded{};
            for (auto& c : loaded.history) c = static_cast<std::int16_t>(sample(rng));
            loaded.position = static_cast<std::uint32_t>(rng());
            RecordRdram r;
            r.set(loaded);
            resample(s.view(), {0, in, out, length, flags, speed}, r);
            const ResampleModelRecord saved =
                test::model_resample(model, in, out, length, flags & 1, speed, loaded);
            ASSERT_EQ(s.cells, model) << size << " trial " << trial;
            for (unsigned c = 0; c < 8; ++c) ASSERT_EQ(r.saved_cell(c), saved.history[c]) << trial;
            ASSERT_EQ(r.words[4], saved.position) << trial;
        }
    }
}

// The edges of the kernel's one-run fast path on the 4 KB store, against the model:
// 32 outputs (16 asked for and 16 more) and, for a new voice at a speed just under
// 1.0 (so that every output but the first weighs the cell after its own), 32 input
// cells read from the history on. Each run ends on the store's last cell or one cell
// past it, and the two runs touch or overlap by one cell, on either side.
struct ResampleEdge {
    const char* what;
    std::uint16_t in, out;
};

TEST(Resample, EdgesOfTheOneRunPathAgreeWithTheModel) {
    const ResampleEdge cases[] = {
        {"outputs end on the last cell", 0x410, 4032},
        {"outputs one cell past the end", 0x410, 4034},
        {"reads end on the last cell", 4048, 0x100},
        {"reads one cell past the end", 4050, 0x100},
        {"outputs just below the reads", 0x410, 0x3C0},
        {"outputs overlap the reads' first cell", 0x410, 0x3C2},
        {"reads just below the outputs", 0x410, 0x440},
        {"reads overlap the outputs' first cell", 0x410, 0x43E},
    };
    for (const ResampleEdge& c : cases) {
        SCOPED_TRACE(c.what);
        Store s(2048);
        for (std::size_t k = 0; k < 2048; ++k)
            s.cells[k] = static_cast<std::int16_t>(k * 37 - 9000);
        std::vector<std::int16_t> model = s.cells;
        RecordRdram r;
        resample(s.view(), {0, c.in, c.out, 0x20, 1, 0x7FFF}, r);
        const ResampleModelRecord saved =
            test::model_resample(model, c.in, c.out, 0x20, true, 0x7FFF, ResampleModelRecord{});
        EXPECT_EQ(s.cells, model);
        for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(r.saved_cell(k), saved.history[k]) << k;
        EXPECT_EQ(r.words[4], saved.position);
    }
}

// The span on its own against the model's interpolation: every count from 0 to 40 (the
// vector form's blocks of eight and every tail), the extreme cells side by side, steps
// from zero to the largest speed's, fractions next to 0xffff and positions up to the
// top of the range the span allows.
TEST(Resample, SpanAgreesWithTheModelAtEveryCountAndExtreme) {
    struct Case {
        std::uint32_t position;
        std::uint32_t step;
    };
    const Case cases[] = {
        {0, 0},       {0xFFFF, 0},       {0x1234, 0x8000},     {0xFFFF, 0x10000}, {0x8001, 0xFFFF},
        {0, 0x1FFFE}, {0xFFFE, 0x1FFFF}, {0x7FF00000, 0x2001}, {0x3FFF, 0x4000},  {0xC000, 0xBFFF},
    };
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        for (std::uint32_t count = 0; count <= 40; ++count) {
            const auto last =
                static_cast<std::uint32_t>((c.position + std::uint64_t{c.step} * count) >> 16);
            std::vector<std::int16_t> cells(last + 2);
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const std::uint32_t pick = rng() % 4;
                cells[i] = static_cast<std::int16_t>(pick == 0   ? -32768
                                                     : pick == 1 ? 32767
                                                                 : static_cast<int>(rng()));
            }
            std::vector<std::int16_t> out(count + 1, 77);
            resample_span(cells.data(), out.data(), count, c.position, c.step);
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint64_t p = c.position + std::uint64_t{c.step} * k;
                const std::int64_t s0 = cells[p >> 16], s1 = cells[(p >> 16) + 1];
                const std::int64_t expected =
                    s0 + test::floor_div(static_cast<std::int64_t>(p & 0xFFFF) * (s1 - s0), 65536);
                ASSERT_EQ(out[k], expected) << c.position << " step " << c.step << " k " << k;
            }
            ASSERT_EQ(out[count], 77) << "written past the count";
        }
    }
}

TEST(Rsp00ResampleRdram, ReadsUnderTheFourMegabyteMaskWritesTheWholeAddress) {
    auto rdram = test::make_rdram();
    test::put_word(rdram, 0x100, 0x11112222);
    test::put_word(rdram, 0x400100, 0x33334444);
    rsp00::ResampleRdram r(rdram.data());
    EXPECT_EQ(r.read_word(0x00400100), 0x11112222u);
    r.write_word(0x00400100, 0xdeadbeef);
    EXPECT_EQ(test::word_at(rdram, 0x400100), 0xdeadbeefu);
    EXPECT_EQ(test::word_at(rdram, 0x100), 0x11112222u);
}

TEST(Rsp00ResampleRdram, RecordAtTheEndOfRdramStaysInsideTheImage) {
    // Whole addresses beyond the 8 MB image wrap round it; the image is exactly
    // kRdramSize bytes, so a stray access is caught by the sanitizer.
    auto rdram = test::make_rdram();
    Store s(2048);
    for (unsigned j = 0; j < 64; ++j) s.cells[j] = static_cast<std::int16_t>(j + 1);
    rsp00::ResampleRdram r(rdram.data());
    resample(s.view(), {0xfffffff8, 0x20, 0x400, 0x10, 1, 0x8000}, r);
    // Words 0, 1 at the image's last 8 bytes, words 2..4 wrapped to its start.
    // The saved cells begin 8 cells above history cell 0 (cell 8): cells 16.. hold 17..
    EXPECT_EQ(test::word_at(rdram, 0x7ffff8), (std::uint32_t{17} << 16) | 18);
    EXPECT_EQ(test::word_at(rdram, 0x7ffffc), (std::uint32_t{19} << 16) | 20);
    EXPECT_EQ(test::word_at(rdram, 0), (std::uint32_t{21} << 16) | 22);
    EXPECT_EQ(test::word_at(rdram, 8), 0x00080000u);
    EXPECT_TRUE(rdram.untouched()) << rdram.damage();
}

}  // namespace
}  // namespace veld::kernels
