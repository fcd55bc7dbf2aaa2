// One voice from compressed frames in RDRAM to the bytes that reach the stream:
// codebook, load, ADPCM decode, resample, ramped envelope mix, interleave. The expected
// bytes come from the plain models in the tests, not from the engine.
#include <gtest/gtest.h>

#include "tests/kernels/kernel_models.h"
#include "tests/rsp00/engine_fixture.h"
#include "tests/rsp00/envelope_model.h"

namespace veld {
namespace {

using test::Id;
using test::op;

using Pipeline = test::Rsp00Engine;

TEST_F(Pipeline, VoiceFromFramesToStream) {
    // Codebook: predictor 0 entries 0 and 8, predictor 1 entries 16 and 24.
    const std::pair<std::uint32_t, std::int16_t> entries[] = {
        {0, 1200}, {8, -400}, {16, 2000}, {24, -1000}};
    for (auto [e, v] : entries) test::put_console_half(rdram, 0x1000 + 2 * e, v);
    const std::uint8_t frames[3][9] = {{0x40, 0x17, 0x2f, 0x7e, 0x80, 0x19, 0xa5, 0x3c, 0xd2},
                                       {0x31, 0x7f, 0x81, 0x00, 0x44, 0xbb, 0x70, 0x07, 0xe9},
                                       {0x50, 0x9a, 0x12, 0x6c, 0xf3, 0x20, 0x0d, 0x8e, 0x57}};
    for (unsigned f = 0; f < 3; ++f)
        for (unsigned b = 0; b < 9; ++b)
            test::put_console_byte(rdram, 0x2000 + 9 * f + b, frames[f][b]);

    cmd(op(Id::loadadpcm, 0, 64), 0x1000);  // codebook
    setbuff(0x000, 0, 32);
    cmd(op(Id::loadbuff, 0, 0), 0x2000);  // frames to DMEM 0
    setbuff(0x000, 0x100, 0x40);
    cmd(op(Id::adpcm, 1, 0), 0x3000);  // 3 frames behind a cleared history at 0x100
    setbuff(0x120, 0x200, 0x40);
    cmd(op(Id::resample, 1, 0x6000), 0x4000);                            // new voice at 0.75
    cmd(op(Id::setbuff, 1, 0x300), AudioCommand::halves(0x380, 0x400));  // aux_a, aux_b, aux_c
    setbuff(0x200, 0x280, 0x40);
    cmd(op(Id::clearbuff, 0, 0x280), 0x200);     // clear the four mix buffers
    cmd(op(Id::setvol, 6, 0x4000), 0);           // volume_1
    cmd(op(Id::setvol, 4, 0x7000), 0);           // volume_0
    cmd(op(Id::setvol, 2, 0x6000), 0x80);        // target_1, rate_1 0x400
    cmd(op(Id::setvol, 0, 0x2000), 0x00010040);  // target_0, rate_0 0x200
    cmd(op(Id::setvol, 8, 0x8000), 0x4000);      // gain_1, gain_0
    cmd(op(Id::envmixer, 1, 0), 0x5000);
    setbuff(0, 0x500, 0x40);
    cmd(op(Id::interleave, 0, 0),
        AudioCommand::halves(0x280, 0x300));  // left: channel 1, right: channel 0
    ASSERT_EQ(run(), TaskOutcome::completed);

    // The model: decode, resample, mix, interleave.
    std::vector<std::int16_t> cells(2048);
    const std::int64_t c[2][2] = {{1200 / 4 * 2, -400 / 4 * 2}, {2000 / 4 * 2, -1000 / 4 * 2}};
    std::int64_t s2 = 0, s1 = 0;
    for (unsigned f = 0; f < 3; ++f) {
        const unsigned p = frames[f][0] & 15;
        const auto out = test::model_adpcm_frame(frames[f], true, c[p][0], c[p][1], s2, s1);
        for (unsigned j = 0; j < 16; ++j) cells[0x90 + 16 * f + j] = out[j];
        s2 = out[14], s1 = out[15];
    }
    const auto resampled = test::model_resample(cells, 0x120, 0x200, 0x40, true, 0x6000, {});
    const auto envelope =
        test::model_envelope(cells, {0x4000, 0x7000, 0x8000, 0x4000, 0x400, 0x200, 0x6000, 0x2000},
                             0x200, 0x280, 0x300, 0x380, 0x400, 0x40);
    std::vector<std::uint8_t> expected;
    for (unsigned k = 0; k < 32; ++k) {
        for (std::int16_t v : {cells[0x140 + k], cells[0x180 + k]}) {
            const auto u = static_cast<std::uint16_t>(v == -32768 ? -32767 : v);
            expected.push_back(static_cast<std::uint8_t>(u & 0xff));
            expected.push_back(static_cast<std::uint8_t>(u >> 8));
        }
    }

    ASSERT_EQ(services.chunks.size(), 1u);
    EXPECT_EQ(services.chunks[0], expected);
    // The voice's three records: ADPCM history (frame 1, the 16 samples at out + count),
    // ResampleState and rsp00::EnvelopeState.
    for (unsigned j = 0; j < 16; ++j)
        EXPECT_EQ(test::console_half(rdram, 0x3000 + 2 * j), cells[0xa0 + j]) << j;
    for (unsigned k = 0; k < 4; ++k) {
        const std::uint32_t word = test::word_at(rdram, 0x4000 + 4 * k);
        EXPECT_EQ(static_cast<std::int16_t>(word >> 16), resampled.history[2 * k]) << k;
        EXPECT_EQ(static_cast<std::int16_t>(word & 0xffff), resampled.history[2 * k + 1]) << k;
    }
    EXPECT_EQ(test::word_at(rdram, 0x4010), resampled.position);
    for (unsigned k = 0; k < 8; ++k)
        EXPECT_EQ(static_cast<std::int32_t>(test::word_at(rdram, 0x5000 + 4 * k)), envelope[k])
            << k;
    // The mix really moved: the ramp of channel 1 and the stream are not silent.
    EXPECT_EQ(envelope[0], 0x5000);  // 0x4000 and four steps of 0x400
    EXPECT_NE(std::count(expected.begin(), expected.end(), 0), static_cast<long>(expected.size()));
}

}  // namespace
}  // namespace veld
