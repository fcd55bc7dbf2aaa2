// The ADPCM frame decoder and both builds' command forms around it.
#include "kernels/adpcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "extended/extended_voice.h"
#include "kernels/word_exchange.h"
#include "rsp00/rsp00_voice.h"
#include "tests/kernels/kernel_models.h"
#include "tests/kernels/test_support.h"

namespace veld::kernels {
namespace {

using test::model_adpcm_frame;

// Scaled coefficients of the extended build's predictor 0: (84 >> 2) * 2, (166 >> 2) * 2.
constexpr AdpcmCoefficients kExtended0{42, 82};

struct FrameCase {
    const char* name;
    std::array<std::uint8_t, 9> frame;
    AdpcmWidth width;
    AdpcmCoefficients k;
    std::int16_t s2, s1;
    std::int16_t first, second;  // worked out by hand
};

class DecodeFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DecodeFrame, FirstSamplesAndWholeFrameMatchTheRules) {
    const FrameCase& c = GetParam();
    std::int16_t out[16];
    decode_frame(c.frame.data(), c.width, c.k, c.s2, c.s1, out);
    EXPECT_EQ(out[0], c.first);
    EXPECT_EQ(out[1], c.second);
    const auto model = model_adpcm_frame(c.frame.data(), c.width == AdpcmWidth::four_bit, c.k.c1,
                                         c.k.c2, c.s2, c.s1);
    for (unsigned j = 0; j < 16; ++j) EXPECT_EQ(out[j], model[j]) << "sample " << j;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeFrame,
    ::testing::Values(
        // 7 << 20 >> 10 = 7168; then (7168 * 82) >> 10 = 574.
        FrameCase{"scale11", {0xB0, 0x70}, AdpcmWidth::four_bit, kExtended0, 0, 0, 7168, 574},
        // 7 << 24 >> 10 = 114688 clamps to 32767; -8 << 24 >> 10 clamps to -32767, not -32768.
        FrameCase{"clamps", {0xF0, 0x78}, AdpcmWidth::four_bit, {0, 0}, 0, 0, 32767, -32767},
        // The clamp at each edge, from predecessors alone (C1 weighs s2, C2 s1):
        // 32767 * 1024 >> 10 stays 32767; (1 + 32767) * 1024 >> 10 = 32768 is one over.
        FrameCase{
            "at_the_top", {0x00, 0x00}, AdpcmWidth::four_bit, {0, 1024}, 0, 32767, 32767, 32767},
        FrameCase{"one_over_the_top",
                  {0x00, 0x00},
                  AdpcmWidth::four_bit,
                  {1024, 1024},
                  1,
                  32767,
                  32767,
                  32767},
        // -32767 stays; -32768 is one under the bottom and becomes -32767.
        FrameCase{"at_the_bottom",
                  {0x00, 0x00},
                  AdpcmWidth::four_bit,
                  {0, 1024},
                  0,
                  -32767,
                  -32767,
                  -32767},
        FrameCase{"one_under_the_bottom",
                  {0x00, 0x00},
                  AdpcmWidth::four_bit,
                  {0, 1024},
                  0,
                  -32768,
                  -32767,
                  -32767},
        // 2-bit code 1 (bits 7..6 of 0x40) << 20 >> 10 = 1024; then 82.
        FrameCase{"two_bit", {0xB0, 0x40}, AdpcmWidth::two_bit, kExtended0, 0, 0, 1024, 82},
        // 2-bit codes -2 and -1 (0xB0 = 10 11 00 00) at scale 1: -2048 >> 10, -1024 >> 10.
        FrameCase{"two_bit_negative", {0x10, 0xB0}, AdpcmWidth::two_bit, {0, 0}, 0, 0, -2, -1},
        // Code -1 at scale 0: -512 >> 10 rounds towards minus infinity: -1, not 0.
        FrameCase{"floor", {0x00, 0xF0}, AdpcmWidth::four_bit, {0, 0}, 0, 0, -1, 0},
        // Predecessors only: (1000 * 82 + 2000 * 42) >> 10 = 166000 >> 10 = 162;
        // then (162 * 82 + 1000 * 42) >> 10 = 55284 >> 10 = 53.
        FrameCase{
            "prediction", {0x00, 0x00}, AdpcmWidth::four_bit, kExtended0, 2000, 1000, 162, 53}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(DecodeFrame, AgreesWithTheModelOnRandomFrames) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255), coef(-8192, 8191), sample(-32767, 32767);
    for (int trial = 0; trial < 2000; ++trial) {
        std::uint8_t frame[9];
        for (auto& b : frame) b = static_cast<std::uint8_t>(byte(rng));
        const AdpcmWidth width = trial % 2 ? AdpcmWidth::two_bit : AdpcmWidth::four_bit;
        const AdpcmCoefficients k{coef(rng) * 2, coef(rng) * 2};
        const auto s2 = static_cast<std::int16_t>(sample(rng));
        const auto s1 = static_cast<std::int16_t>(sample(rng));
        std::int16_t out[16];
        decode_frame(frame, width, k, s2, s1, out);
        const auto model =
            model_adpcm_frame(frame, width == AdpcmWidth::four_bit, k.c1, k.c2, s2, s1);
        for (unsigned j = 0; j < 16; ++j) ASSERT_EQ(out[j], model[j]) << trial << "/" << j;
    }
}

// ---- A run of frames straight from a store ------------------------------------------

// Frames whose 16-byte window from the even byte at or below them fits in a 4 KB store
// (the last such offset is 4096 - 15 = 4081), counted from the first, capped by the
// frames asked for.
TEST(AdpcmFramesInOnePiece, CountsTheFramesBeforeTheFirstThatReachesTheEnd) {
    struct Case {
        std::uint32_t input, size, frames, expected;
    };
    const Case cases[] = {
        {0, 9, 4, 4},          {4081, 9, 3, 1},          {4082, 9, 3, 0},      {4095, 5, 1, 0},
        {4081 - 9, 9, 5, 2},   {4081 - 10, 9, 5, 2},     {4081 - 18, 9, 5, 3}, {4081 - 8, 9, 5, 1},
        {4096 + 100, 9, 2, 2}, {4081 - 5 * 7, 5, 20, 8}, {0, 9, 0, 0},
    };
    std::vector<std::int16_t> cells(2048);
    const CellStore store{cells.data(), 2047};
    for (const Case& c : cases)
        EXPECT_EQ(adpcm_frames_in_one_piece(store, c.input, c.size, c.frames), c.expected)
            << c.input << " " << c.size << " " << c.frames;
}

// decode_run against the model frame by frame, each frame read from the store after
// the one before it was written: both widths, both parities of the input, runs that
// end on the store's last frame that fits, output that lies over the input (the
// frames read back what the ones before them wrote), a muted predictor, and the
// coefficients of every index.
TEST(DecodeRun, AgreesWithTheModelReadingEachFrameAfterTheOneBeforeIsWritten) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255), coef(-2048, 2047), sample(-32767, 32767);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const AdpcmWidth width = trial % 2 ? AdpcmWidth::two_bit : AdpcmWidth::four_bit;
        const std::uint32_t size = adpcm_frame_bytes(width);
        AdpcmPredictors table;
        for (auto& p : table.index) {
            const bool muted = byte(rng) < 32;
            p = muted ? AdpcmPredictor{0, 0, kAdpcmSilent}
                      : AdpcmPredictor{coef(rng) * 2, coef(rng) * 2, 0};
        }
        std::vector<std::uint8_t> image(4096);
        for (auto& b : image) b = static_cast<std::uint8_t>(byte(rng));
        // Scales that mostly stay inside the clamp, some that reach it.
        const std::uint32_t frames = 1 + static_cast<std::uint32_t>(byte(rng)) % 24;
        std::uint32_t input;
        switch (trial % 4) {
            case 0:
                input = 4081 - size * (frames - 1) - ((trial >> 2) & 1);
                break;  // ends at the edge
            default:
                input = static_cast<std::uint32_t>(byte(rng)) * 8 + (trial & 1);
                break;
        }
        for (std::uint32_t f = 0; f < frames; ++f) {
            auto& header = image[(input + f * size) ^ 1u];
            header = static_cast<std::uint8_t>((header & 0x3F) | (header % 2 ? 0x00 : 0x40));
        }
        // Output a frame's worth of cells before, over or well after the input.
        const std::uint32_t out_cell =
            trial % 3 == 0 ? ((input >> 1) & ~7u) + 8u : static_cast<std::uint32_t>(byte(rng)) * 4;
        const std::uint32_t out_first = std::min(out_cell, 2048 - 16 * frames);
        ASSERT_EQ(adpcm_frames_in_one_piece({nullptr, 2047}, input, size, frames), frames);

        const AdpcmTail before{static_cast<std::int16_t>(sample(rng)),
                               static_cast<std::int16_t>(sample(rng))};
        std::vector<std::uint8_t> expected = image;
        AdpcmTail tail = before;
        for (std::uint32_t f = 0; f < frames; ++f) {
            std::uint8_t frame[9] = {};
            for (std::uint32_t b = 0; b < size; ++b)
                frame[b] = expected[(input + f * size + b) ^ 1u];
            const AdpcmPredictor& k = table.index[frame[0] & 15];
            std::array<std::int16_t, 16> m{};
            if (k.mute == 0)
                m = model_adpcm_frame(frame, width == AdpcmWidth::four_bit, k.c1, k.c2, tail.s2,
                                      tail.s1);
            std::memcpy(&expected[2 * (out_first + 16 * f)], m.data(), sizeof m);
            tail = {m[14], m[15]};
        }

        test::GuardedArray<std::int16_t> cells(2048);
        std::memcpy(cells.data(), image.data(), image.size());
        const CellStore store{cells.data(), 2047};
        const AdpcmTail got =
            decode_run(store, input, frames, width, table, before, cells.data() + out_first);
        EXPECT_EQ(got.s2, tail.s2);
        EXPECT_EQ(got.s1, tail.s1);
        EXPECT_EQ(std::memcmp(cells.data(), expected.data(), expected.size()), 0)
            << "input " << input << ", output cell " << out_first << ", " << frames << " frames";
        EXPECT_TRUE(cells.untouched()) << cells.damage();
    }
}

// The coefficients the decoder is handed for each predictor, as (entry >> 2) * 2 of
// the build's table worked out by hand, not re-derived by the test from a copy of it;
// indexes 8 to 15 have none.
TEST(ExtendedCoefficients, TableScaledAndIndexesAboveSevenRefused) {
    const std::int32_t expected[8][2] = {{42, 82},  {122, 88}, {58, 34}, {104, 82},
                                         {104, 10}, {100, 98}, {14, 78}, {22, 48}};
    for (unsigned p = 0; p < 16; ++p) {
        AdpcmCoefficients k{-1, -1};
        if (p < 8) {
            ASSERT_TRUE(extended::adpcm_coefficients(p, k));
            EXPECT_EQ(k.c1, expected[p][0]) << p;
            EXPECT_EQ(k.c2, expected[p][1]) << p;
        } else {
            EXPECT_FALSE(extended::adpcm_coefficients(p, k)) << p;
        }
    }
}

// ---- Extended frame loop over a 128 KB image ---------------------------------------

// The 128 KB image between guard regions; leaving the test it must have stayed inside.
struct ExtendedImage {
    test::GuardedArray<std::int16_t> cells{65536};
    ~ExtendedImage() { EXPECT_TRUE(cells.untouched()) << cells.damage(); }
    CellStore store() { return {cells.data(), 65535}; }
    void put_console_byte(std::uint32_t b, std::uint8_t v) {
        auto& c = cells[(b >> 1) & 65535];
        const auto u = static_cast<std::uint16_t>(c);
        c = static_cast<std::int16_t>((b & 1) ? (u & 0xff00) | v : (u & 0x00ff) | (v << 8));
    }
    void put_frame(std::uint32_t b, std::initializer_list<std::uint8_t> bytes) {
        for (auto v : bytes) put_console_byte(b++, v);
    }
};

TEST(ExtendedDecodeFrames, PredictorAboveSevenIsSilenceAndNextFramePredictsFromIt) {
    ExtendedImage im;
    for (unsigned c = 0; c < 16; ++c) im.cells[0x100 + c] = 5000;  // history
    im.put_frame(0x40, {0x98, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    im.put_frame(0x49, {0xB0, 0x70, 0, 0, 0, 0, 0, 0, 0});
    im.cells[0x130] = 1234;
    extended::decode_frames(im.store(), 0x200, 0x40, 2, AdpcmWidth::four_bit);
    for (unsigned j = 0; j < 16; ++j) EXPECT_EQ(im.cells[0x110 + j], 0) << j;
    EXPECT_EQ(im.cells[0x120], 7168);  // zero predecessors
    EXPECT_EQ(im.cells[0x121], 574);
    EXPECT_EQ(im.cells[0x130], 1234) << "only two frames";
}

TEST(ExtendedDecodeFrames, OddInputOffsetTakesThatByteAsHeader) {
    ExtendedImage im;
    im.put_frame(4, {0xFF});  // the byte before: would be a different header
    im.put_frame(5, {0xB0, 0x70, 0x10, 0, 0, 0, 0, 0, 0});
    extended::decode_frames(im.store(), 0x101, 5, 1, AdpcmWidth::four_bit);  // bit 0 ignored
    const std::uint8_t frame[9] = {0xB0, 0x70, 0x10, 0, 0, 0, 0, 0, 0};
    const auto model = model_adpcm_frame(frame, true, 42, 82, 0, 0);
    for (unsigned j = 0; j < 16; ++j) EXPECT_EQ(im.cells[0x80 + 16 + j], model[j]) << j;
}

TEST(ExtendedDecodeFrames, ChainsFramesAndWrapsRoundTheImage) {
    // {history byte, input byte, cell of frame 0}: input straddling the end of the
    // image, then output straddling it.
    const std::uint32_t cases[][3] = {{0x1FF00, 0x1FFFB, 0xFF90}, {0x1FFE0, 0x8001, 0}};
    const std::uint8_t f0[9] = {0x31, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    const std::uint8_t f1[9] = {0x57, 0x87, 0x65, 0x43, 0x21, 0x0F, 0xED, 0xCB, 0xA9};
    for (const auto& c : cases) {
        ExtendedImage im;
        const std::uint32_t pred = (c[0] >> 1) + 14;
        im.cells[pred] = -1200;
        im.cells[pred + 1] = 2400;
        for (unsigned b = 0; b < 9; ++b) {
            im.put_console_byte(c[1] + b, f0[b]);
            im.put_console_byte(c[1] + 9 + b, f1[b]);
        }
        extended::decode_frames(im.store(), c[0], c[1], 2, AdpcmWidth::four_bit);
        AdpcmCoefficients k1, k7;
        ASSERT_TRUE(extended::adpcm_coefficients(1, k1));
        ASSERT_TRUE(extended::adpcm_coefficients(7, k7));
        const auto m0 = model_adpcm_frame(f0, true, k1.c1, k1.c2, -1200, 2400);
        const auto m1 = model_adpcm_frame(f1, true, k7.c1, k7.c2, m0[14], m0[15]);
        for (unsigned j = 0; j < 16; ++j) {
            EXPECT_EQ(im.cells[(c[2] + j) & 65535], m0[j]) << c[0] << " " << j;
            EXPECT_EQ(im.cells[(c[2] + 16 + j) & 65535], m1[j]) << c[0] << " " << j;
        }
    }
}

// A frame written straight into the image ends on its last cell; one cell later its
// last sample wraps to cell 0 and nothing is written past the image.
TEST(ExtendedDecodeFrames, FrameEndingOnTheLastCellAndOneCellPast) {
    const std::uint8_t f0[9] = {0x31, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    for (const std::uint32_t history : {0x1FFC0u, 0x1FFC2u}) {
        SCOPED_TRACE("history at byte " + std::to_string(history));
        ExtendedImage im;
        const std::uint32_t first = (history >> 1) + 16;  // cell of the frame's first sample
        im.cells[first - 2] = -1200;
        im.cells[first - 1] = 2400;
        im.cells[1] = 4321;
        for (unsigned b = 0; b < 9; ++b) im.put_console_byte(0x100 + b, f0[b]);
        extended::decode_frames(im.store(), history, 0x100, 1, AdpcmWidth::four_bit);
        AdpcmCoefficients k1;
        ASSERT_TRUE(extended::adpcm_coefficients(1, k1));
        const auto m0 = model_adpcm_frame(f0, true, k1.c1, k1.c2, -1200, 2400);
        for (unsigned j = 0; j < 16; ++j) EXPECT_EQ(im.cells[(first + j) & 65535], m0[j]) << j;
        EXPECT_EQ(im.cells[1], 4321) << "the wrap goes no further than the frame";
    }
}

// ---- rsp00 command form over the build's 4 KB stores --------------------------------

// The stores and RDRAM between guard regions, checked after every test.
struct Rsp00Fixture : ::testing::Test {
    test::GuardedArray<std::int16_t> dmem{2048};
    test::GuardedArray<std::int16_t> codebook{2048};
    test::GuardedBytes rdram = test::make_rdram();
    test::RecordingServices services;
    void TearDown() override {
        EXPECT_TRUE(dmem.untouched()) << "DMEM: " << dmem.damage();
        EXPECT_TRUE(codebook.untouched()) << "codebook: " << codebook.damage();
        EXPECT_TRUE(rdram.untouched()) << "RDRAM: " << rdram.damage();
    }

    CellStore d() { return {dmem.data(), 2047}; }
    CellStore cb() { return {codebook.data(), 2047}; }
    std::uint8_t* dbytes() { return reinterpret_cast<std::uint8_t*>(dmem.data()); }
    void put_frame(std::uint32_t b, const std::uint8_t* bytes, unsigned size) {
        // DMEM as the RSP sees it: console byte b at host byte b ^ 1.
        for (unsigned k = 0; k < size; ++k) dbytes()[((b + k) ^ 1u) & 4095] = bytes[k];
    }
    std::int16_t at_byte(std::uint32_t b) {
        return static_cast<std::int16_t>(dbytes()[b & 4095] | (dbytes()[(b + 1) & 4095] << 8));
    }
    // A 32-byte history block in RDRAM, console half-words v0, v0 + 1, ...
    void put_history(std::uint32_t address, std::int16_t v0) {
        for (unsigned j = 0; j < 16; ++j)
            test::put_console_half(rdram, address + 2 * j, static_cast<std::int16_t>(v0 + j));
    }
};

struct FlagsCase {
    std::uint8_t flags;
    char history;  // 'c' cleared, 'l' loop address, 's' state address
    bool two_bit;
};

class Rsp00AdpcmFlags : public Rsp00Fixture, public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(Rsp00AdpcmFlags, ChooseHistoryAndFrameWidth) {
    const FlagsCase c = GetParam();
    put_history(0x2000, 100);   // state
    put_history(0x0300, -300);  // loop
    for (auto& cell : dmem) cell = 0x5555;
    const std::uint8_t frame[9] = {0x00, 0, 0, 0, 0, 0, 0, 0, 0};  // zero codes: pure prediction
    put_frame(0x40, frame, 9);
    put_frame(0x49, frame, 9);
    codebook[0] = 400;  // c1 of predictor 0: 200
    codebook[8] = 600;  // c2: 300

    rsp00::adpcm(d(), cb(), rdram.data(), services, {c.flags, 0x2000, 0x40, 0x100, 0x20, 0x300});

    const std::int16_t h0 = c.history == 'c' ? 0 : c.history == 'l' ? -300 : 100;
    for (unsigned j = 0; j < 16; ++j)
        EXPECT_EQ(dmem[0x80 + j], c.history == 'c' ? 0 : h0 + static_cast<int>(j)) << j;
    if (c.two_bit) {
        ASSERT_EQ(services.boxes.size(), 2u);  // count 32: two frames, one box each
        for (const auto& box : services.boxes) {
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_EQ(box.text, " what the hell is this (adpcm)");
            EXPECT_EQ(box.caption, "HLE");
        }
        for (unsigned j = 0; j < 32; ++j) EXPECT_EQ(dmem[0x90 + j], 0x5555) << j;
    } else {
        EXPECT_TRUE(services.boxes.empty());
        const std::int16_t s2 = c.history == 'c' ? 0 : static_cast<std::int16_t>(h0 + 14);
        const std::int16_t s1 = c.history == 'c' ? 0 : static_cast<std::int16_t>(h0 + 15);
        const auto m0 = model_adpcm_frame(frame, true, 200, 300, s2, s1);
        const auto m1 = model_adpcm_frame(frame, true, 200, 300, m0[14], m0[15]);
        for (unsigned j = 0; j < 16; ++j) {
            EXPECT_EQ(dmem[0x90 + j], m0[j]) << j;
            EXPECT_EQ(dmem[0xA0 + j], m1[j]) << j;
        }
    }
    EXPECT_EQ(dmem[0xB0], 0x5555) << "count 32 decodes exactly two frames";
    // The saved block is the 16 samples at out + count, exchanged back into RDRAM order.
    for (unsigned j = 0; j < 16; ++j)
        EXPECT_EQ(test::console_half(rdram, 0x2000 + 2 * j), dmem[0x90 + j]) << j;
}

INSTANTIATE_TEST_SUITE_P(Flags, Rsp00AdpcmFlags,
                         ::testing::Values(FlagsCase{0, 's', false}, FlagsCase{1, 'c', false},
                                           FlagsCase{2, 'l', false}, FlagsCase{3, 's', false},
                                           FlagsCase{4, 's', true}, FlagsCase{5, 's', false},
                                           FlagsCase{6, 's', false}, FlagsCase{0xff, 's', false}));

TEST_F(Rsp00Fixture, FrameCountIsCountOver32PlusOne) {
    const std::pair<std::uint16_t, unsigned> cases[] = {{0, 1}, {31, 1}, {32, 2}, {40, 2}, {96, 4}};
    for (auto [count, frames] : cases) {
        for (auto& cell : dmem) cell = 0x5555;
        const std::uint8_t frame[9] = {0xB0, 0x70, 0, 0, 0, 0, 0, 0, 0};
        for (unsigned f = 0; f < 8; ++f) put_frame(0x40 + 9 * f, frame, 9);
        rsp00::adpcm(d(), cb(), rdram.data(), services, {1, 0x2000, 0x40, 0x100, count, 0});
        for (unsigned f = 0; f < 6; ++f)
            EXPECT_EQ(dmem[0x90 + 16 * f] != 0x5555, f < frames) << count << " frame " << f;
    }
}

TEST_F(Rsp00Fixture, PredictorAboveSevenUsesEntryZeroAndTwo) {
    codebook[0] = 1001;  // (1001 >> 2) * 2 = 500
    const std::uint8_t frame[9] = {0x2C, 0x7F, 0x80, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    put_frame(0x41, frame, 9);  // odd input: bytes 0x41, 0x42, ...
    put_history(0x2000, 1000);
    rsp00::adpcm(d(), cb(), rdram.data(), services, {0, 0x2000, 0x41, 0x100, 0, 0});
    const auto m = model_adpcm_frame(frame, true, 500, 2, 1014, 1015);
    for (unsigned j = 0; j < 16; ++j) EXPECT_EQ(dmem[0x90 + j], m[j]) << j;
}

// Predictor 7 is the table's last, from entries 112 and 120; 8 is the first past it,
// which takes entry 0 and the constant 2 like every index above; 15 the last index.
TEST_F(Rsp00Fixture, PredictorsAtTheEdgeOfTheCodebook) {
    struct Edge {
        std::uint8_t predictor;
        std::int32_t c1, c2;  // (entry >> 2) * 2, worked out by hand
    };
    codebook[0] = 1001;    // 500
    codebook[112] = 401;   // 200
    codebook[120] = -401;  // -202
    codebook[128] = 803;   // 400: entry 16 * 8, read only by a wrong bound
    codebook[136] = 603;   // 300
    for (const Edge& e : {Edge{7, 200, -202}, Edge{8, 500, 2}, Edge{15, 500, 2}}) {
        SCOPED_TRACE("predictor " + std::to_string(e.predictor));
        const std::uint8_t frame[9] = {static_cast<std::uint8_t>(0x20 | e.predictor),
                                       0x7F,
                                       0x80,
                                       0x12,
                                       0x34,
                                       0x56,
                                       0x78,
                                       0x9A,
                                       0xBC};
        put_frame(0x40, frame, 9);
        put_history(0x2000, 1000);
        rsp00::adpcm(d(), cb(), rdram.data(), services, {0, 0x2000, 0x40, 0x100, 0, 0});
        const auto m = model_adpcm_frame(frame, true, e.c1, e.c2, 1014, 1015);
        for (unsigned j = 0; j < 16; ++j) EXPECT_EQ(dmem[0x90 + j], m[j]) << j;
    }
}

TEST_F(Rsp00Fixture, OddOutputOffsetKeepsBitZero) {
    put_history(0x2000, -7);
    const std::uint8_t frame[9] = {0x40, 0x13, 0x57, 0x9B, 0xDF, 0x02, 0x46, 0x8A, 0xCE};
    put_frame(0x40, frame, 9);
    codebook[16 * 0] = 84;
    codebook[8] = 166;
    rsp00::adpcm(d(), cb(), rdram.data(), services, {0, 0x2000, 0x40, 0x101, 0, 0});
    for (unsigned j = 0; j < 16; ++j) EXPECT_EQ(at_byte(0x101 + 2 * j), -7 + static_cast<int>(j));
    const auto m = model_adpcm_frame(frame, true, 42, 82, 7, 8);
    for (unsigned j = 0; j < 16; ++j) EXPECT_EQ(at_byte(0x121 + 2 * j), m[j]) << j;
}

// The first frame's 32 bytes end on the last byte of the 4 KB store, or one sample
// later, when its last sample wraps to byte 0.
TEST_F(Rsp00Fixture, FrameEndingOnTheLastByteAndOneSamplePast) {
    const std::uint8_t frame[9] = {0x40, 0x13, 0x57, 0x9B, 0xDF, 0x02, 0x46, 0x8A, 0xCE};
    codebook[0] = 84;
    codebook[8] = 166;
    for (const std::uint16_t out : {std::uint16_t{0xFC0}, std::uint16_t{0xFC2}}) {
        SCOPED_TRACE("history block at byte " + std::to_string(out));
        for (auto& cell : dmem) cell = 0x1111;
        put_history(0x2000, -7);
        put_frame(0x40, frame, 9);
        rsp00::adpcm(d(), cb(), rdram.data(), services, {0, 0x2000, 0x40, out, 0, 0});
        const auto m = model_adpcm_frame(frame, true, 42, 82, 7, 8);
        for (unsigned j = 0; j < 16; ++j) EXPECT_EQ(at_byte(out + 32 + 2 * j), m[j]) << j;
        EXPECT_EQ(at_byte(out + 64), 0x1111) << "nothing after the frame";
    }
}

TEST_F(Rsp00Fixture, RangesNearTheEndOfDmemWrapAndStayInside) {
    // Output and input offsets past 4095 and a count of 0xffff: 2048 frames written
    // round and round the 4 KB image; the stores are exactly 4 KB, so any access past
    // them is caught by the sanitizer.
    for (unsigned b = 0; b < 4096; ++b) dbytes()[b] = static_cast<std::uint8_t>(b * 7);
    codebook[0] = 84;
    codebook[8] = 166;
    rsp00::adpcm(d(), cb(), rdram.data(), services,
                 {2, 0x7ffffff0, 0xfffb, 0xffe1, 0xffff, 0xfff0});
    // History from the loop address (0xfff0 under the 4 MB mask) was loaded at 0xfe1, wrapping.
    // The saved block comes from out + count = 0x1ffe0, i.e. byte 0xfe0 of the image.
    for (unsigned g = 0; g < 32; ++g)
        EXPECT_EQ(rdram[(0x3ffff0 + g) ^ 2u], dbytes()[(0xfe0 + g) & 4095]) << g;
}

}  // namespace
}  // namespace veld::kernels
