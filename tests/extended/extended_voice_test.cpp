// The voice commands of the extended set: adpcm's history block, flags, frame count
// and decoding, and resample's history, interpolation and saved record, both with
// their RDRAM records reached through the extended rules.
#include "tests/extended/extended_fixture.h"

namespace veld::extended::test {
namespace {

class Voice : public ExtendedBench {
  protected:
    static constexpr std::uint32_t kIn = 0x100;      // frames, byte offset
    static constexpr std::uint32_t kOut = 0x400;     // history block, byte offset
    static constexpr std::uint32_t kState = 0x1000;  // RDRAM
    static constexpr std::uint32_t kLoop = 0x2000;   // RDRAM

    // Console bytes from a byte offset: byte 2k is the high byte of cell k.
    void put_bytes(std::uint32_t offset, const std::vector<std::uint8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::uint32_t b = offset + static_cast<std::uint32_t>(i);
            std::uint16_t& c = cell(b >> 1);
            c = (b & 1) != 0 ? static_cast<std::uint16_t>((c & 0xFF00) | bytes[i])
                             : static_cast<std::uint16_t>((c & 0x00FF) | (bytes[i] << 8));
        }
    }
    void run_adpcm(std::uint32_t flags, std::uint32_t length, std::uint32_t in = kIn,
                   std::uint32_t out = kOut) {
        run({{op(Id::set_buffers, 0, in), AudioCommand::halves(out, length)},
             {op(Id::set_loop, 0, 0), kLoop},
             {op(Id::adpcm, flags, 0), kState}});
    }
    // The 16 cells of a block as the RDRAM words that hold them.
    std::vector<int> rdram_cells(std::uint32_t address) {
        std::vector<int> out;
        for (std::uint32_t i = 0; i < 8; ++i) {
            const std::uint32_t w = peek(address + 4 * i);
            out.push_back(static_cast<std::int16_t>(w >> 16));
            out.push_back(static_cast<std::int16_t>(w & 0xFFFF));
        }
        return out;
    }
    void put_rdram_cells(std::uint32_t address, const std::vector<int>& v) {
        for (std::uint32_t i = 0; i < v.size() / 2; ++i)
            poke(address + 4 * i, AudioCommand::halves(static_cast<std::uint32_t>(v[2 * i]),
                                                       static_cast<std::uint32_t>(v[2 * i + 1])));
    }
};

std::vector<int> ramp16(int first, int step) {
    std::vector<int> v;
    for (int i = 0; i < 16; ++i) v.push_back(first + step * i);
    return v;
}

TEST_F(Voice, AdpcmHistorySourceByFlags) {
    enum Source { state_record, loop_point, cleared };
    struct Case {
        std::uint32_t flags;
        Source source;
    };
    for (const Case c : {Case{0, state_record}, Case{1, cleared}, Case{2, loop_point},
                         Case{3, cleared}, Case{4, state_record}, Case{5, cleared},
                         Case{6, loop_point}, Case{0xF8, state_record}, Case{0xFE, loop_point}}) {
        put_rdram_cells(kState, ramp16(100, 3));
        put_rdram_cells(kLoop, ramp16(-500, 7));
        set_samples(kOut / 2, ramp16(9000, 1));
        run_adpcm(c.flags, 0);  // no frame: the block is set up and saved back
        const std::vector<int> expected = c.source == state_record ? ramp16(100, 3)
                                          : c.source == loop_point ? ramp16(-500, 7)
                                                                   : std::vector<int>(16, 0);
        EXPECT_EQ(samples(kOut / 2, 16), expected) << "flags " << c.flags;
        EXPECT_EQ(rdram_cells(kState), expected) << "flags " << c.flags;
    }
}

TEST_F(Voice, AdpcmFrameCountRoundsUp) {
    struct Case {
        std::uint32_t length, frames;
    };
    for (const Case c :
         {Case{0, 0}, Case{1, 1}, Case{32, 1}, Case{33, 2}, Case{64, 2}, Case{65, 3}}) {
        for (std::uint32_t k = 0; k < 4 * 9; ++k)
            put_bytes(kIn + k, {static_cast<std::uint8_t>(k % 9 == 0 ? 0x30 : 0x11)});
        for (std::uint32_t k = 0; k < 80; ++k) cell(kOut / 2 + 16 + k) = 0x5A5A;
        run_adpcm(1, c.length);
        for (std::uint32_t f = 0; f < 4; ++f) {
            const bool decoded = f < c.frames;
            EXPECT_EQ(cell(kOut / 2 + 16 + 16 * f) != 0x5A5A, decoded)
                << "length " << c.length << " frame " << f;
        }
        // What is saved is the last decoded frame (the history block when none).
        EXPECT_EQ(rdram_cells(kState), samples(kOut / 2 + 16 * c.frames, 16)) << c.length;
    }
}

TEST_F(Voice, AdpcmDecodedSamples) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> frame;
        int s2, s1;              // last two history samples
        std::uint32_t flags;     // the history always comes from the state record
        std::vector<int> first;  // leading decoded samples
    };
    const Case cases[] = {
        // scale 11: 7 * 2^20 >> 10 = 7168; then (7168 * 82) >> 10 = 574;
        // then (574 * 82 + 7168 * 42) >> 10 = 348124 >> 10 = 339.
        {"header 0xB0", {0xB0, 0x70, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, {7168, 574, 339}},
        {"clamped high", {0xF0, 0x70, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, {32767}},
        {"clamped low", {0xF0, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, {-32767}},
        // 2-bit: code 1 at bits 7-6: 2^20 >> 10 = 1024; then (1024 * 82) >> 10 = 82.
        {"two-bit", {0xB0, 0x40, 0, 0, 0}, 0, 0, 4, {1024, 82}},
        // 2-bit codes 1, -2, -1, 0 of byte 0x6C at scale 0 (shift 9): 512 >> 10 = 0,
        // -1024 >> 10 = -1, then (-512 + (-1) * 82) >> 10 = -1, then
        // ((-1) * 82 + (-1) * 42) >> 10 = -1.
        {"two-bit codes", {0x00, 0x6C, 0, 0, 0}, 0, 0, 4, {0, -1, -1, -1}},
        // p = 2 (C1 58, C2 34), scale 2: -3 * 2048 + (-2000) * 34 + 1000 * 58 = -16144,
        // >> 10 = -16 (towards minus infinity).
        {"history", {0x22, 0xD0, 0, 0, 0, 0, 0, 0, 0}, 1000, -2000, 0, {-16}},
        // Predictor 9 has no coefficients: silence, whatever the history.
        {"predictor 9",
         {0x79, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77},
         3000,
         4000,
         0,
         std::vector<int>(16, 0)},
    };
    for (const Case& c : cases) {
        std::vector<int> history(16, 0);
        history[14] = c.s2;
        history[15] = c.s1;
        put_rdram_cells(kState, history);
        put_bytes(kIn, c.frame);
        run_adpcm(c.flags, 1);
        EXPECT_EQ(samples(kOut / 2 + 16, static_cast<std::uint32_t>(c.first.size())), c.first)
            << c.what;
    }
}

// The buffer registers outlive the task that set them: the next task's adpcm
// decodes where they point.
TEST_F(Voice, AdpcmUsesRegistersOfThePreviousTask) {
    put_bytes(0x300, {0xB0, 0x70, 0, 0, 0, 0, 0, 0, 0});
    run({{op(Id::set_buffers, 0, 0x300), AudioCommand::halves(0x700, 32)}});
    run({{op(Id::adpcm, 1, 0), kState}});
    EXPECT_EQ(samples(0x700 / 2 + 16, 2), (std::vector<int>{7168, 574}));
    EXPECT_EQ(rdram_cells(kState), samples(0x700 / 2 + 16, 16));
}

TEST_F(Voice, AdpcmFrameAtAnOddOffset) {
    for (std::uint32_t b = 0; b < 20; ++b) put_bytes(b, {0x11});
    put_bytes(5, {0xB0, 0x70, 0, 0, 0, 0, 0, 0, 0});
    run_adpcm(1, 32, 5);
    EXPECT_EQ(samples(kOut / 2 + 16, 2), (std::vector<int>{7168, 574}));
}

// The second frame predicts from the first frame's last two samples, and a silent
// frame leaves silence to predict from.
TEST_F(Voice, AdpcmFramesChain) {
    put_bytes(kIn, {0xB0, 0, 0, 0, 0, 0, 0, 0, 0x07, /* frame 1 */ 0x00, 0, 0, 0, 0, 0, 0, 0, 0});
    run_adpcm(1, 64);
    // Frame 0: zeros then code 7 at sample 15: 7168.
    EXPECT_EQ(sample(kOut / 2 + 16 + 15), 7168);
    // Frame 1, all codes 0, p = 0: (7168 * 82 + 0 * 42) >> 10 = 574, then
    // (574 * 82 + 7168 * 42) >> 10 = 339.
    EXPECT_EQ(samples(kOut / 2 + 32, 2), (std::vector<int>{574, 339}));
    put_bytes(kIn + 9, {0x08});  // frame 1 with predictor 8: silence
    put_bytes(kIn + 18, {0x00, 0, 0, 0, 0, 0, 0, 0, 0});
    run_adpcm(1, 96);
    EXPECT_EQ(samples(kOut / 2 + 32, 16), std::vector<int>(16, 0));
    EXPECT_EQ(samples(kOut / 2 + 48, 16), std::vector<int>(16, 0));
}

// The history clear uses clear_buffer's check: a block that ends past byte 4096 is
// not cleared, and what it held is decoded from and saved.
TEST_F(Voice, AdpcmClearRefusedNearTheEndOfLowMemory) {
    set_samples(4070 / 2, ramp16(-40, 5));
    run_adpcm(1, 0, kIn, 4070);
    EXPECT_EQ(samples(4070 / 2, 16), ramp16(-40, 5));
    EXPECT_EQ(rdram_cells(kState), ramp16(-40, 5));
    // An odd output offset is taken as the even one below it.
    put_rdram_cells(kState, ramp16(7, 7));
    run_adpcm(0, 0, kIn, 0x601);
    EXPECT_EQ(samples(0x300, 16), ramp16(7, 7));
}

// The state record goes through the RDRAM rules: read modulo 8 MB, written through
// page_map; a misaligned address neither loads nor saves.
TEST_F(Voice, AdpcmStateAddressRules) {
    put_rdram_cells(0x1000, ramp16(11, 11));
    set_samples(kOut / 2, ramp16(0, 0));
    run({{op(Id::set_buffers, 0, kIn), AudioCommand::halves(kOut, 0)},
         {op(Id::adpcm, 0, 0), 0x80801000}});
    EXPECT_EQ(samples(kOut / 2, 16), ramp16(11, 11));  // read through the 8 MB mask
    EXPECT_EQ(rdram_cells(0x1000), ramp16(11, 11));
    // 0x00801000 reads offset 0x1000 but its write would land past the image: dropped.
    set_samples(kOut / 2 + 16, ramp16(1, 1));
    place({{op(Id::set_buffers, 0, kIn), AudioCommand::halves(kOut, 32)},
           {op(Id::adpcm, 0, 0), 0x00801000}});
    const std::vector<std::uint8_t> before = rdram;
    run_task();
    EXPECT_EQ(first_change(before), -1);
    set_samples(kOut / 2, ramp16(5, 0));
    run({{op(Id::set_buffers, 0, kIn), AudioCommand::halves(kOut, 0)},
         {op(Id::adpcm, 0, 0), 0x1002}});
    EXPECT_EQ(samples(kOut / 2, 16), ramp16(5, 0));
}

// ---- resample -----------------------------------------------------------------

class Resample : public Voice {
  protected:
    static constexpr std::uint32_t kRin = 0x800;   // input byte offset: history at cells 0x3F8..
    static constexpr std::uint32_t kRout = 0xC00;  // output byte offset
    static constexpr std::uint32_t kRecord = 0x3000;

    void run_resample(std::uint32_t flags, std::uint32_t speed, std::uint32_t length,
                      std::uint32_t record = kRecord) {
        run({{op(Id::set_buffers, 0, kRin), AudioCommand::halves(kRout, length)},
             {op(Id::resample, flags, speed), record}});
    }
    void put_record(const std::vector<int>& history, std::uint32_t position,
                    std::uint32_t address = kRecord) {
        put_rdram_cells(address, history);
        poke(address + 16, position);
    }
    std::vector<int> record_history(std::uint32_t address = kRecord) {
        std::vector<int> v = rdram_cells(address);
        v.resize(8);
        return v;
    }
};

// Every output interpolates between the same two cells at speed 0.
TEST_F(Resample, InterpolationTruncatesDownwards) {
    struct Case {
        int s0, s1;
        std::uint32_t position;
        int expected;
    };
    for (const Case c : {Case{100, 201, 0x8000, 150}, Case{201, 100, 0x8000, 150},
                         Case{0, -1, 0x8000, -1}, Case{-1, 0, 0x8000, -1},
                         Case{-32768, 32767, 0xFFFF, 32766}, Case{32767, -32768, 0x0001, 32766},
                         Case{5, 9, 0, 5}, Case{5, 9, 0x12340000 /* integer part dropped */, 5}}) {
        put_record({c.s0, c.s1, 1, 2, 3, 4, 5, 6}, c.position);
        run_resample(0, 0, 8);
        EXPECT_EQ(samples(kRout / 2, 4 + 16), std::vector<int>(4 + 16, c.expected))
            << c.s0 << ".." << c.s1 << " at " << std::hex << c.position;
        EXPECT_EQ(record_history(), (std::vector<int>{c.s0, c.s1, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(peek(kRecord + 16), c.position & 0xFFFF);
    }
}

// Speed 0x8000 is one input per output: the input delayed by the eight history cells.
TEST_F(Resample, UnitSpeedDelaysByEightSamples) {
    std::vector<int> input;
    for (int j = 0; j < 200; ++j) input.push_back(j * 37 - 3000);
    set_samples(kRin / 2, input);
    const std::vector<int> history{-8, -7, -6, -5, -4, -3, -2, -1};
    put_record(history, 0x00050000);  // the integer part is dropped on load
    run_resample(0, 0x8000, 0x170);   // 184 samples asked for, 200 written
    const std::vector<int> out = samples(kRout / 2, 200);
    for (std::uint32_t k = 0; k < 200; ++k)
        EXPECT_EQ(out[k], k < 8 ? history[k] : input[k - 8]) << "output " << k;
    EXPECT_EQ(record_history(), std::vector<int>(input.begin() + 176, input.begin() + 184));
    EXPECT_EQ(peek(kRecord + 16), 0x00B80000u);
}

TEST_F(Resample, NewVoiceClearsOnlyFourHistoryCells) {
    for (std::uint32_t flags : {1u, 0xFFu}) {
        set_samples(kRin / 2 - 8, {11, 12, 13, 14, 15, 16, 17, 18});
        set_samples(kRin / 2, {21, 22, 23});
        put_record({9, 9, 9, 9, 9, 9, 9, 9}, 0x4000);  // not read
        run_resample(flags, 0x8000, 16);
        EXPECT_EQ(samples(kRout / 2, 11),
                  (std::vector<int>{0, 0, 0, 0, 15, 16, 17, 18, 21, 22, 23}))
            << "flags " << flags;
    }
    // Bit 0 clear (0xFE) continues the voice from its record.
    set_samples(kRin / 2, {21, 22, 23});
    put_record({1, 2, 3, 4, 5, 6, 7, 8}, 0);
    run_resample(0xFE, 0x8000, 16);
    EXPECT_EQ(samples(kRout / 2, 11), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 21, 22, 23}));
}

TEST_F(Resample, LengthZeroStillWritesSixteen) {
    for (std::uint32_t k = 0; k < 24; ++k) cell(kRout / 2 + k) = 0x7777;
    put_record({10, 20, 30, 40, 50, 60, 70, 80}, 0xABCD8000);
    run_resample(0, 0x8000, 0);
    std::vector<int> expected;
    // Fraction 0x8000 at speed 1: halfway between neighbours; beyond the history the
    // input cells (zero here) take over.
    for (int a : {10, 20, 30, 40, 50, 60, 70, 80}) expected.push_back(a);
    const std::vector<int> out = samples(kRout / 2, 17);
    EXPECT_EQ(out[0], 15);
    EXPECT_EQ(out[6], 75);
    EXPECT_EQ(out[7], 40);  // between 80 and the first input cell, 0
    EXPECT_EQ(out[16], 0x7777);
    EXPECT_EQ(record_history(), expected);
    EXPECT_EQ(peek(kRecord + 16), 0x8000u);
}

// A straightforward model of one call, written from the rules with 64-bit floor
// division, for a table of speeds and fractions.
std::vector<int> model_resample(const std::vector<int>& cells, std::uint32_t fraction,
                                std::uint32_t speed, std::uint32_t outputs,
                                std::int64_t& end_position) {
    std::vector<int> out;
    const std::int64_t step = 2 * static_cast<std::int64_t>(speed);
    for (std::uint32_t k = 0; k < outputs + 16; ++k) {
        const std::int64_t p = fraction + k * step;
        const std::int64_t i = p / 65536;
        const std::int64_t f = p % 65536;
        const std::int64_t s0 = cells[static_cast<std::size_t>(i)];
        const std::int64_t s1 = cells[static_cast<std::size_t>(i + 1)];
        std::int64_t d = f * (s1 - s0);
        d = d >= 0 ? d / 65536 : -((-d + 65535) / 65536);
        out.push_back(static_cast<int>(s0 + d));
    }
    end_position = fraction + static_cast<std::int64_t>(outputs) * step;
    return out;
}

TEST_F(Resample, MatchesAStraightforwardModel) {
    struct Case {
        std::uint32_t speed, fraction, length;
    };
    for (const Case c :
         {Case{0x4000, 0, 64}, Case{0x6000, 0x1234, 100}, Case{0xFFFF, 0xFFFF, 90},
          Case{0x8001, 0x8000, 32}, Case{0x0123, 0x0040, 200}, Case{0xC000, 0x7000, 61}}) {
        std::vector<int> cells{-30000, 30000, -5, 7, 32767, -32768, 0, 12};
        for (int j = 0; j < 400; ++j) cells.push_back(((j * 7919) % 65536) - 32768);
        put_record(std::vector<int>(cells.begin(), cells.begin() + 8), c.fraction);
        set_samples(kRin / 2, std::vector<int>(cells.begin() + 8, cells.end()));
        std::int64_t end = 0;
        const std::uint32_t n = c.length >> 1;
        const std::vector<int> expected = model_resample(cells, c.fraction, c.speed, n, end);
        run_resample(0, c.speed, c.length);
        EXPECT_EQ(samples(kRout / 2, n + 16), expected) << "speed " << std::hex << c.speed;
        const auto b = static_cast<std::size_t>(end / 65536);
        EXPECT_EQ(record_history(), std::vector<int>(cells.begin() + b, cells.begin() + b + 8));
        EXPECT_EQ(peek(kRecord + 16), static_cast<std::uint32_t>(end)) << std::hex << c.speed;
    }
}

// The record is read modulo 8 MB and written through page_map: an address in the
// 0x80000000 window saves to its physical bytes; one past the windows reads but does
// not write.
TEST_F(Resample, RecordThroughTheRdramRules) {
    put_record({1, 2, 3, 4, 5, 6, 7, 8}, 0, 0x3200);
    run_resample(0, 0, 8, 0x80003200);
    EXPECT_EQ(sample(kRout / 2), 1);
    EXPECT_EQ(record_history(0x3200), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    put_record({4, 4, 4, 4, 4, 4, 4, 4}, 0x8000, 0x3200);
    place({{op(Id::set_buffers, 0, kRin), AudioCommand::halves(kRout, 8)},
           {op(Id::resample, 0, 0x4000), 0x00803200}});
    const std::vector<std::uint8_t> before = rdram;
    run_task();
    EXPECT_EQ(sample(kRout / 2), 4);
    EXPECT_EQ(first_change(before), -1);
}

// Offsets at the edges of the image: the history below offset 0 and an output run
// near the top wrap within the 65536 cells.
TEST_F(Resample, RangesWrapInsideTheImage) {
    put_record({1, 2, 3, 4, 5, 6, 7, 8}, 0);
    set_samples(0, {9, 10, 11});
    run({{op(Id::set_buffers, 0, 0), AudioCommand::halves(0xFFF0, 0x10)},
         {op(Id::resample, 0, 0x8000), kRecord}});
    // History at cells 0xFFF8..0xFFFF; output from cell 0x7FF8, 24 cells.
    EXPECT_EQ(samples(0xFFF8, 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(samples(0x7FF8, 11), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // The longest output from the highest offset runs past the top and on at cell 0:
    // at speed 0 every one of its 32783 samples is the same interpolation.
    put_record({100, 300, 0, 0, 0, 0, 0, 0}, 0x4000);
    cell(0x000E) = 0x4444;
    run({{op(Id::set_buffers, 0, kRin), AudioCommand::halves(0xFFFE, 0xFFFE)},
         {op(Id::resample, 0, 0), kRecord}});
    for (std::uint32_t c = 0x7FFF; c < 0x1000E; ++c) ASSERT_EQ(sample(c), 150) << std::hex << c;
    EXPECT_EQ(cell(0x000E), 0x4444);
}

}  // namespace
}  // namespace veld::extended::test
