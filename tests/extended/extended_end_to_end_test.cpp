// One voice through the whole road of a task: load, decode, resample, ramped mix into
// four outputs, interleave. Every expected value comes from a small model below that
// follows the console's rules step by step with plain integers.
#include <array>

#include "tests/extended/extended_fixture.h"

namespace veld::extended::test {
namespace {

// Division rounding towards minus infinity, spelled out.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
int wrap16(std::int64_t v) {
    v = ((v % 65536) + 65536) % 65536;
    return static_cast<int>(v >= 32768 ? v - 65536 : v);
}
int clamp_sym(std::int64_t v) {
    return static_cast<int>(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
}

// The extended build's prediction coefficients, already halved-and-doubled.
constexpr std::array<int, 8> kC1{42, 122, 58, 104, 104, 100, 14, 22};
constexpr std::array<int, 8> kC2{82, 88, 34, 82, 10, 98, 78, 48};

std::vector<int> model_adpcm(const std::vector<std::uint8_t>& frames, std::size_t count) {
    std::vector<int> out;
    int s2 = 0, s1 = 0;  // cleared history
    for (std::size_t f = 0; f < count; ++f) {
        const std::uint8_t* fr = &frames[9 * f];
        const int scale = fr[0] >> 4, p = fr[0] & 15;
        for (int j = 0; j < 16; ++j) {
            const int nibble = j % 2 == 0 ? fr[1 + j / 2] >> 4 : fr[1 + j / 2] & 15;
            const int code = nibble >= 8 ? nibble - 16 : nibble;
            const std::int64_t acc =
                code * (std::int64_t{1} << (scale + 9)) + s1 * kC2[p] + s2 * kC1[p];
            const int r = clamp_sym(floor_div(acc, 1024));
            out.push_back(r);
            s2 = s1;
            s1 = r;
        }
    }
    return out;
}

TEST_F(ExtendedBench, OneVoiceFromRdramToTheStream) {
    // Two 4-bit frames: predictor 1 at scale 5, predictor 3 at scale 7.
    const std::vector<std::uint8_t> frames{0x51, 0x7F, 0x80, 0x19, 0xE2, 0x3D, 0xC4, 0x5B, 0xA6,
                                           0x73, 0x08, 0x9F, 0x21, 0xED, 0x43, 0xBC, 0x65, 0x9A};
    std::vector<std::uint8_t> padded = frames;
    padded.resize(20, 0);
    for (std::uint32_t i = 0; i < 5; ++i)
        poke(0x2000 + 4 * i, (std::uint32_t{padded[4 * i]} << 24) |
                                 (std::uint32_t{padded[4 * i + 1]} << 16) |
                                 (std::uint32_t{padded[4 * i + 2]} << 8) | padded[4 * i + 3]);
    // What earlier voices left in the four mix buffers (cells 0x200, 0x280, 0x300, 0x380).
    std::array<std::vector<int>, 4> mix;
    for (int o = 0; o < 4; ++o)
        for (int k = 0; k < 32; ++k)
            mix[o].push_back(o == 0 && k == 5 ? 32760 : 977 * k - 9000 * o);
    for (int o = 0; o < 4; ++o) set_samples(0x200 + 0x80 * static_cast<std::uint32_t>(o), mix[o]);

    run({
        encode::load_buffer(0x000, 0x80002000, 20),  // load_buffer 20 bytes to 0
        {op(Id::set_buffers, 0, 0x000),
         AudioCommand::halves(0x100, 64)},  // set_buffers in, out, count
        {op(Id::adpcm, 1, 0), 0x3000},      // adpcm, cleared history
        {op(Id::set_buffers, 0, 0x120), AudioCommand::halves(0x200, 0x40)},  // resample 32 samples
        {op(Id::resample, 1, 0x6000), 0x3100},  // new voice, speed 0.75
        {op(Id::env_setup_volume, 0, 0),
         AudioCommand::halves(0x3000, 0x6000)},  // volumes: right, left
        {op(Id::env_setup_ramp, 0x40, 0x1000),
         AudioCommand::halves(0x0800, 0xFC00)},                              // gains, steps
        encode::env_mixer(0x200, 0x400, 0x500, 0x600, 0x700, 32),            // env_mixer
        {op(Id::interleave, 4, 0x800), AudioCommand::halves(0x400, 0x500)},  // interleave 32 frames
        encode::save_buffer(0x600, 0xA0004000, 64),  // save the left wet buffer
    });

    // Decode: 32 samples behind a cleared 16-sample history block.
    const std::vector<int> decoded = model_adpcm(frames, 2);
    EXPECT_EQ(samples(0x80, 16), std::vector<int>(16, 0));
    EXPECT_EQ(samples(0x90, 32), decoded);
    std::vector<int> saved_adpcm;
    for (std::uint32_t i = 0; i < 8; ++i) {
        saved_adpcm.push_back(static_cast<std::int16_t>(peek(0x3000 + 4 * i) >> 16));
        saved_adpcm.push_back(static_cast<std::int16_t>(peek(0x3000 + 4 * i) & 0xFFFF));
    }
    EXPECT_EQ(saved_adpcm, std::vector<int>(decoded.begin() + 16, decoded.end()));

    // Resample: history (cells 0x88..0x8F) is the tail of the cleared block, then the
    // decoded samples; step 0xC000 from fraction 0.
    std::vector<int> source(8, 0);
    source.insert(source.end(), decoded.begin(), decoded.end());
    for (std::uint32_t c = 0xB0; c < 0xB8; ++c) source.push_back(sample(c));
    std::vector<int> pitched;
    for (std::int64_t k = 0; k < 32 + 16; ++k) {
        const std::int64_t pos = k * 0xC000;
        const std::int64_t s0 = source[static_cast<std::size_t>(pos >> 16)];
        const std::int64_t s1 = source[static_cast<std::size_t>((pos >> 16) + 1)];
        pitched.push_back(static_cast<int>(s0 + floor_div((pos & 0xFFFF) * (s1 - s0), 65536)));
    }
    EXPECT_EQ(samples(0x100, 48), pitched);
    for (std::uint32_t w = 0; w < 4; ++w) {
        const std::uint32_t hi = static_cast<std::uint16_t>(source[24 + 2 * w]);
        const std::uint32_t lo = static_cast<std::uint16_t>(source[25 + 2 * w]);
        EXPECT_EQ(peek(0x3100 + 4 * w), (hi << 16) | lo) << "record word " << w;
    }
    EXPECT_EQ(peek(0x3110), 32u * 0xC000);

    // Ramped mix: volumes step after every 8 samples; wet gains 0x4000 and 0x5000.
    std::int64_t v0 = 0x6000, v1 = 0x3000;
    for (int k = 0; k < 32; ++k) {
        if (k > 0 && k % 8 == 0) {
            v0 += 0x800;
            v1 -= 0x400;
        }
        const std::int64_t a0 = floor_div(pitched[static_cast<std::size_t>(k)] * v0, 65536);
        const std::int64_t a1 = floor_div(pitched[static_cast<std::size_t>(k)] * v1, 65536);
        mix[0][static_cast<std::size_t>(k)] = wrap16(mix[0][static_cast<std::size_t>(k)] + a0);
        mix[1][static_cast<std::size_t>(k)] = wrap16(mix[1][static_cast<std::size_t>(k)] + a1);
        mix[2][static_cast<std::size_t>(k)] =
            wrap16(mix[2][static_cast<std::size_t>(k)] + floor_div(a0 * 0x4000, 65536));
        mix[3][static_cast<std::size_t>(k)] =
            wrap16(mix[3][static_cast<std::size_t>(k)] + floor_div(a1 * 0x5000, 65536));
    }
    for (std::uint32_t o = 0; o < 4; ++o)
        EXPECT_EQ(samples(0x200 + 0x80 * o, 32), mix[o]) << "output " << o + 1;

    // Interleave: left from the first dry buffer, right from the second.
    ASSERT_EQ(services.chunks.size(), 1u);
    const std::vector<std::uint8_t>& bytes = services.chunks[0];
    ASSERT_EQ(bytes.size(), 128u);
    for (std::size_t k = 0; k < 32; ++k) {
        for (int side = 0; side < 2; ++side) {
            const int expected = mix[static_cast<std::size_t>(side)][k] == -32768
                                     ? -32767
                                     : mix[static_cast<std::size_t>(side)][k];
            const std::size_t at = 4 * k + 2 * static_cast<std::size_t>(side);
            EXPECT_EQ(static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8)), expected)
                << "frame " << k << " side " << side;
        }
    }
    // The wet buffer saved through the 0xA0000000 window.
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint32_t hi = static_cast<std::uint16_t>(mix[2][2 * i]);
        const std::uint32_t lo = static_cast<std::uint16_t>(mix[2][2 * i + 1]);
        EXPECT_EQ(peek(0x4000 + 4 * i), (hi << 16) | lo);
    }
    EXPECT_TRUE(services.boxes.empty());
}

}  // namespace
}  // namespace veld::extended::test
