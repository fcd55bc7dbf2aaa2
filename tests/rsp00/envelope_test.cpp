// The envelope registers (id 9) and the envelope mixer (id 3).
#include <gtest/gtest.h>

#include <random>

#include "rsp00/rsp00_handlers.h"
#include "tests/rsp00/engine_fixture.h"
#include "tests/rsp00/envelope_model.h"

namespace veld {
namespace {

using test::Id;
using test::op;
using Engine = test::Rsp00Engine;

std::array<std::int64_t, 8> regs(const rsp00::EnvelopeState& e) {
    return {e.volume_1, e.volume_0, e.gain_1, e.gain_0, e.rate_1, e.rate_0, e.target_1, e.target_0};
}

struct SetvolCase {
    std::uint8_t sub;
    std::uint16_t value;
    std::uint32_t w1;
    rsp00::EnvelopeState expected;  // from registers all 0x11
};

class Setvol : public Engine, public ::testing::WithParamInterface<SetvolCase> {};

TEST_P(Setvol, SubCommandSetsItsRegisters) {
    const SetvolCase& c = GetParam();
    state->envelope = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
    cmd(op(Id::setvol, c.sub, c.value), c.w1);
    run();
    EXPECT_EQ(regs(state->envelope), regs(c.expected)) << "sub " << int(c.sub);
}

constexpr std::int32_t X = 0x11;
INSTANTIATE_TEST_SUITE_P(SubCommands, Setvol,
                         ::testing::Values(
                             // 0: target_0 and rate_0; rate 1 whenever w1's high half is 0.
                             SetvolCase{0, 0x1234, 0x00000100, {X, X, X, X, X, 1, X, 0x1234}},
                             SetvolCase{0, 0x1234, 0x00010100, {X, X, X, X, X, 0x800, X, 0x1234}},
                             SetvolCase{0, 0xffff, 0x00012000, {X, X, X, X, X, 0xffff, X, 0xffff}},
                             SetvolCase{0, 0, 0x00010000, {X, X, X, X, X, 1, X, 0}},
                             // 2: target_1 and rate_1; the high half is not looked at.
                             SetvolCase{2, 0x4321, 0x00001fff, {X, X, X, X, 0xfff8, X, 0x4321, X}},
                             SetvolCase{2, 0x4321, 0x00002000, {X, X, X, X, 0xffff, X, 0x4321, X}},
                             SetvolCase{2, 0x4321, 0xffff0000, {X, X, X, X, 1, X, 0x4321, X}},
                             // 4 and 6: the volumes, zero-extended; 8: both gains.
                             SetvolCase{4, 0x8001, 0xffffffff, {X, 0x8001, X, X, X, X, X, X}},
                             SetvolCase{6, 0xfffe, 0, {0xfffe, X, X, X, X, X, X, X}},
                             SetvolCase{8, 0x8000, 0x12344000, {X, X, 0x8000, 0x4000, X, X, X, X}},
                             // Everything else: nothing.
                             SetvolCase{1, 0x5555, 0x55555555, {X, X, X, X, X, X, X, X}},
                             SetvolCase{3, 0x5555, 0x55555555, {X, X, X, X, X, X, X, X}},
                             SetvolCase{10, 0x5555, 0x55555555, {X, X, X, X, X, X, X, X}},
                             SetvolCase{255, 0x5555, 0x55555555, {X, X, X, X, X, X, X, X}}));

// ---- the mix, hand-worked cases --------------------------------------------------

// Buffers of the mix tests: in 0x100, out 0x200, aux_a 0x300, aux_b 0x400, aux_c 0x500.
struct Mix : Engine {
    void mix(std::uint16_t count) {
        rsp00::mix_envelope(*state, 0x100, 0x200, 0x300, 0x400, 0x500, count);
    }
    // Random cells, then the mix under `regs_in` into the buffers at b (bytes), against
    // the model.
    void expect_model(std::mt19937& rng, const rsp00::EnvelopeState& regs_in,
                      const std::uint16_t (&b)[5], std::uint16_t count) {
        for (auto& c : state->dmem.cells) c = static_cast<std::int16_t>(rng());
        state->envelope = regs_in;
        std::vector<std::int16_t> model(state->dmem.cells.begin(), state->dmem.cells.end());
        const auto expected =
            test::model_envelope(model, regs(regs_in), b[0], b[1], b[2], b[3], b[4], count);
        rsp00::mix_envelope(*state, b[0], b[1], b[2], b[3], b[4], count);
        EXPECT_TRUE(std::equal(model.begin(), model.end(), state->dmem.cells.begin()));
        EXPECT_EQ(regs(state->envelope), expected);
    }
};

TEST_F(Mix, VolumeAndGainScaleBySixteenBits) {
    cell(0x100) = 0x4000;
    state->envelope = {0x4000, 0, 0x8000, 0, 0, 0, 0, 0};
    mix(2);
    EXPECT_EQ(cell(0x200), 0x2000);
    EXPECT_EQ(cell(0x400), 0x2000);
    EXPECT_EQ(cell(0x300), 0);
}

TEST_F(Mix, ProductsWrapAt32BitsAndSumsAt16) {
    cell(0x100) = -32768;
    cell(0x102) = 0x200;
    cell(0x202) = 0x7f00;
    state->envelope = {0x8001, 0, 0, 0, 0, 0, 0, 0};
    mix(4);
    EXPECT_EQ(cell(0x200), 32767) << "-32768 * 0x10002 wraps to 0x7fff0000";
    EXPECT_EQ(cell(0x202), -32512) << "0x7f00 + 0x200 wraps round";
}

TEST_F(Mix, RampStepsOncePerBlockAndStopsAtTheTarget) {
    for (unsigned k = 0; k < 40; ++k) cell(0x100 + 2 * k) = 0x4000;
    state->envelope = {0x1000, 0, 0, 0, 0x400, 0, 0x2000, 0};
    mix(64);  // 4 blocks at 0x1000, 0x1400, 0x1800, 0x1c00: p1 = volume / 2
    for (unsigned k = 0; k < 32; ++k)
        EXPECT_EQ(cell(0x200 + 2 * k), (0x1000 + 0x400 * (k / 8)) / 2) << k;
    EXPECT_EQ(state->envelope.volume_1, 0x2000);
    EXPECT_EQ(state->envelope.rate_1, 0x400) << "0x2000 is not above the target";
    for (unsigned k = 0; k < 32; ++k) cell(0x200 + 2 * k) = 0;
    mix(32);  // two blocks: the ramp ends after the first
    for (unsigned k = 0; k < 16; ++k) EXPECT_EQ(cell(0x200 + 2 * k), 0x1000) << k;
    EXPECT_EQ(state->envelope.volume_1, 0x2000);
    EXPECT_EQ(state->envelope.rate_1, 0);
}

TEST_F(Mix, RampEdges) {
    struct Case {
        rsp00::EnvelopeState start;
        std::uint16_t count;
        std::vector<std::int16_t> out;  // per block, p1 of a 0x4000 sample: volume / 2
        std::int32_t volume_1, rate_1;
    };
    const Case cases[] = {
        // Above its target with a positive rate: one block at the old volume, then the target.
        {{0x3000, 0, 0, 0, 0x100, 0, 0x2000, 0}, 64, {0x1800, 0x1000, 0x1000, 0x1000}, 0x2000, 0},
        // A negative rate (from a record) ramps down and stops at the target.
        {{0x3000, 0, 0, 0, -0x600, 0, 0x2000, 0}, 64, {0x1800, 0x1500, 0x1200, 0x1000}, 0x2000, 0},
        // Count 2: the ramped mix still mixes a whole block of 8 and steps once.
        {{0x1000, 0, 0, 0, 0x100, 0, 0x7000, 0}, 2, {0x800}, 0x1100, 0x100},
        // Channel 1's rate 0 below its target is set to it after the first block
        // (channel 0's ramp keeps the ramped path).
        {{0x1000, 0, 0, 0, 0, 0x10, 0x2000, 0x7000}, 32, {0x800, 0x1000}, 0x2000, 0},
    };
    for (const auto& c : cases) {
        for (unsigned k = 0; k < 64; ++k) cell(0x100 + 2 * k) = 0x4000, cell(0x200 + 2 * k) = 0;
        state->envelope = c.start;
        mix(c.count);
        const auto blocks = static_cast<std::uint32_t>(c.out.size());
        for (unsigned k = 0; k < 8 * blocks; ++k)
            EXPECT_EQ(cell(0x200 + 2 * k), c.out[k / 8]) << "sample " << k;
        EXPECT_EQ(cell(0x200 + 16 * blocks), 0) << "no block beyond";
        EXPECT_EQ(state->envelope.volume_1, c.volume_1);
        EXPECT_EQ(state->envelope.rate_1, c.rate_1);
    }
}

TEST_F(Mix, ConstantMixCoversExactlyTheCountAndSkipsZeroGains) {
    for (unsigned k = 0; k < 16; ++k)
        cell(0x100 + 2 * k) = 0x1000, cell(0x400 + 2 * k) = 7, cell(0x500 + 2 * k) = 9;
    state->envelope = {0x8000, 0x4000, 0, 0, 0, 0, 0, 0};
    mix(6);  // 3 samples
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_EQ(cell(0x200 + 2 * k), k < 3 ? 0x1000 : 0) << k;
        EXPECT_EQ(cell(0x300 + 2 * k), k < 3 ? 0x800 : 0) << k;
        EXPECT_EQ(cell(0x400 + 2 * k), 7);
        EXPECT_EQ(cell(0x500 + 2 * k), 9);
    }
    EXPECT_EQ(regs(state->envelope), regs({0x8000, 0x4000, 0, 0, 0, 0, 0, 0}));
}

// Random registers and buffers (overlapping ones included) against the model.
TEST_F(Mix, AgreesWithTheModel) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 300; ++trial) {
        for (auto& c : state->dmem.cells) c = static_cast<std::int16_t>(rng());
        rsp00::EnvelopeState e;
        std::int32_t* fields[] = {&e.volume_1, &e.volume_0, &e.gain_1,   &e.gain_0,
                                  &e.rate_1,   &e.rate_0,   &e.target_1, &e.target_0};
        for (auto* f : fields) *f = static_cast<std::int32_t>(rng() % 0x20000) - 0x8000;
        if (trial % 4 == 0) e.rate_1 = e.rate_0 = 0;
        state->envelope = e;
        std::uint16_t b[5];
        for (auto& o : b) o = static_cast<std::uint16_t>(trial % 3 ? rng() : rng() % 0x80);
        const auto count = static_cast<std::uint16_t>(trial % 7 ? rng() % 0x400 : rng());
        std::vector<std::int16_t> model(state->dmem.cells.begin(), state->dmem.cells.end());
        const auto expected =
            test::model_envelope(model, regs(e), b[0], b[1], b[2], b[3], b[4], count);
        rsp00::mix_envelope(*state, b[0], b[1], b[2], b[3], b[4], count);
        ASSERT_TRUE(std::equal(model.begin(), model.end(), state->dmem.cells.begin())) << trial;
        ASSERT_EQ(regs(state->envelope), expected) << trial;
    }
}

// The edges of the one-run layout, against the model: 16 samples (32 bytes) per
// buffer; one buffer at a time ends on the last cell of DMEM or one cell past it, or
// an output touches the input's run or overlaps its last cell. With and without a ramp.
TEST_F(Mix, EdgesOfTheOneRunLayoutAgreeWithTheModel) {
    struct Edge {
        const char* what;
        std::uint16_t b[5];  // in, out, aux_a, aux_b, aux_c (bytes)
    };
    const Edge edges[] = {
        {"input ends on the last cell", {4064, 0x100, 0x200, 0x300, 0x400}},
        {"input one cell past", {4066, 0x100, 0x200, 0x300, 0x400}},
        {"out ends on the last cell", {0x500, 4064, 0x200, 0x300, 0x400}},
        {"out one cell past", {0x500, 4066, 0x200, 0x300, 0x400}},
        {"aux_c ends on the last cell", {0x500, 0x100, 0x200, 0x300, 4064}},
        {"aux_c one cell past", {0x500, 0x100, 0x200, 0x300, 4066}},
        {"out just below the input", {0x520, 0x500, 0x200, 0x300, 0x400}},
        {"out over the input's first cell", {0x51E, 0x500, 0x200, 0x300, 0x400}},
        {"out just above the input", {0x500, 0x520, 0x200, 0x300, 0x400}},
        {"out over the input's last cell", {0x500, 0x51E, 0x200, 0x300, 0x400}},
    };
    for (const bool ramp : {false, true}) {
        for (const Edge& e : edges) {
            SCOPED_TRACE(std::string(e.what) + (ramp ? ", ramp" : ", constant"));
            for (std::size_t k = 0; k < 2048; ++k)
                state->dmem.cells[k] = static_cast<std::int16_t>(k * 97 - 30000);
            const rsp00::EnvelopeState regs_in{
                0x3000, 0x2000, 0x6000, 0x5000, ramp ? 0x100 : 0, ramp ? -0x100 : 0,
                0x7000, 0x1000};
            state->envelope = regs_in;
            std::vector<std::int16_t> model(state->dmem.cells.begin(), state->dmem.cells.end());
            const auto expected = test::model_envelope(model, regs(regs_in), e.b[0], e.b[1], e.b[2],
                                                       e.b[3], e.b[4], 32);
            rsp00::mix_envelope(*state, e.b[0], e.b[1], e.b[2], e.b[3], e.b[4], 32);
            EXPECT_TRUE(std::equal(model.begin(), model.end(), state->dmem.cells.begin()));
            EXPECT_EQ(regs(state->envelope), expected);
        }
    }
}

// A ramp's course and its meeting with the target, reckoned for a whole run at once,
// against the model that steps block by block: buffers apart, 400 samples (two runs of
// the lanes, 32 blocks and 18), channel 1 as the case says and channel 0 on a slow
// ramp up. The register values are halved: the mix doubles them.
TEST_F(Mix, RampCoursesAgreeWithTheModel) {
    struct Ramp {
        const char* what;
        std::int32_t volume, rate, target;
    };
    const Ramp ramps[] = {
        {"lands on the target, passes it a step later", 0x1000, 0x100, 0x1800},
        {"passes the target on the run's last step", 0x1000, 0x100, 0x2F80},
        {"reaches the target on the run's last step", 0x1000, 0x100, 0x3000},
        {"meets the target in the second run", 0x100, 0xA0, 0x2000},
        {"ramps down and meets the target", 0x6000, -0x300, 0x1000},
        {"starts above its target", 0x3000, 0x100, 0x2000},
        {"starts below its target with a falling rate", 0x1000, -0x100, 0x2000},
        {"rate 0 below the target: the target after one block", 0x1000, 0, 0x2000},
        {"rate 0 above the target: held", 0x3000, 0, 0x2000},
        {"leaves the lanes' range before the target", 0x7000, 0x800, 0x7FFF0},
        {"target out of range, never reached", 0x100, 0x10, 0x40000},
        {"target out of range, reached", 0x7000, 0x100, 0x10000},
        {"the first step wraps round 32 bits", 0x1000, 0x3FFFFFFF, 0x3000},
        {"a later step wraps round 32 bits", 0x1000, 0x10000000, 0x7FFFFFFF},
        {"the most negative rate", 0x1000, -0x40000000, 0x800},
    };
    const std::uint16_t b[5] = {0x000, 0x320, 0x640, 0x960, 0xC80};
    std::mt19937 rng(9);
    for (const Ramp& r : ramps) {
        SCOPED_TRACE(r.what);
        expect_model(rng, {r.volume, 0x2000, 0x5000, 0x7FFF, r.rate, 0x40, r.target, 0x6000}, b,
                     800);
    }
}

// The gains on either side of 0x8000 once doubled, where the one-pass mix drops the
// high part of a gain's product, each against the model, one gain at a time and both.
TEST_F(Mix, GainsAroundHalfAgreeWithTheModel) {
    const std::int32_t gains[] = {0x3FFF, 0x4000, 0x7FFF, 0xC000, 0xFFFF, -0x4000, -0x4001, 0};
    const std::uint16_t b[5] = {0x000, 0x200, 0x400, 0x600, 0x800};
    std::mt19937 rng(11);
    for (const std::int32_t g : gains) {
        for (const int which : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "gain " << g << " on " << which);
            expect_model(rng,
                         {0x7FFF, 0x2000, which != 1 ? g : 0x1000, which != 0 ? g : 0x1000, 0x40, 0,
                          0x7FFF, 0},
                         b, 368);
        }
    }
}

// ---- the command: record in RDRAM ---------------------------------------------------

TEST_F(Engine, EnvmixerLoadsMixesSavesAndClears) {
    // Bit 0 clear loads the record, whatever the other flag bits.
    for (const std::uint8_t flags : {std::uint8_t{0}, std::uint8_t{2}, std::uint8_t{0xfe}}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        const std::uint32_t record = 0x6000;
        const std::uint32_t words[8] = {0x4000, 0x2000, 0x8000, 0x8000, 0, 0, 0, 0};
        for (unsigned k = 0; k < 8; ++k) test::put_word(rdram, record + 4 * k, words[k]);
        state->envelope = {1, 2, 3, 4, 5, 6, 7, 8};  // replaced by the record
        for (std::uint32_t b : {0x200u, 0x300u, 0x400u, 0x500u}) cell(b) = 0;
        cell(0x100) = 0x4000;
        setbuff(0x100, 0x200, 2);
        cmd(op(Id::setbuff, 1, 0x300), AudioCommand::halves(0x400, 0x500));
        cmd(op(Id::envmixer, flags, 0), record);
        run();
        EXPECT_EQ(cell(0x200), 0x2000);
        EXPECT_EQ(cell(0x300), 0x1000);
        EXPECT_EQ(cell(0x400), 0x2000);
        EXPECT_EQ(cell(0x500), 0x1000);
        for (unsigned k = 0; k < 8; ++k)
            EXPECT_EQ(test::word_at(rdram, record + 4 * k), words[k]) << k;
        EXPECT_EQ(regs(state->envelope), regs({}));
    }
}

TEST_F(Engine, EnvmixerWithBitZeroUsesTheRegistersAndStillSaves) {
    const std::uint32_t record = 0x6000;
    for (unsigned k = 0; k < 8; ++k) test::put_word(rdram, record + 4 * k, 0xdead0000 + k);
    cell(0x100) = 0x4000;
    setbuff(0x100, 0x200, 2);
    cmd(op(Id::setvol, 6, 0x1000), 0);     // volume_1
    cmd(op(Id::setvol, 2, 0x3000), 0x80);  // target_1, rate_1 0x400
    cmd(op(Id::envmixer, 1, 0), record);
    run();
    EXPECT_EQ(cell(0x200), 0x800);
    const std::uint32_t saved[8] = {0x1400, 0, 0, 0, 0x400, 0, 0x3000, 0};
    for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(test::word_at(rdram, record + 4 * k), saved[k]) << k;
    // A second mix with bit 0 and no setvol starts from zero registers: adds nothing,
    // saves zeros; one without bit 0 continues from the record.
    cmd(op(Id::envmixer, 1, 0), record);
    run();
    EXPECT_EQ(cell(0x200), 0x800);
    for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(test::word_at(rdram, record + 4 * k), 0u) << k;
    for (unsigned k = 0; k < 8; ++k) test::put_word(rdram, record + 4 * k, saved[k]);
    cmd(op(Id::envmixer, 0, 0), record);
    run();
    EXPECT_EQ(cell(0x200), 0x800 + 0xa00);
    EXPECT_EQ(test::word_at(rdram, record), 0x1800u);
}

TEST_F(Engine, EnvelopeRecordAtTheEndOfRdramStaysInside) {
    // The record address is used whole; each word wraps into the image (the last word
    // of an unaligned straddle is pulled back to the image's last whole word).
    cmd(op(Id::setvol, 6, 0x1234), 0);
    cmd(op(Id::envmixer, 1, 0), 0xfffffff0);
    run();
    EXPECT_EQ(test::word_at(rdram, 0x7ffff0), 0x1234u);
    // Loaded back: words 4..7 come from offsets 0..12.
    test::put_word(rdram, 0x000000, 0x10);    // rate_1
    test::put_word(rdram, 0x000008, 0x7000);  // target_1
    setbuff(0x100, 0x200, 16);
    cell(0x100) = 0x4000;
    cmd(op(Id::envmixer, 0, 0), 0xfffffff0);
    run();
    EXPECT_EQ(test::word_at(rdram, 0x7ffff0), 0x1234u + 0x10);
}

}  // namespace
}  // namespace veld
