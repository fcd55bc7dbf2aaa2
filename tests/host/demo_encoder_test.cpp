// Our ADPCM encoder against the engines' own frame decoder: the bytes it writes
// decode (frame after frame, each from the samples before it) to what it claims,
// and close to the source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "extended/extended_voice.h"
#include "host/demo/adpcm_encoder.h"
#include "kernels/adpcm.h"

namespace veld::demo {
namespace {

std::vector<std::int16_t> sine(double frequency, double amplitude, std::size_t n) {
    std::vector<std::int16_t> v(n);
    for (std::size_t t = 0; t < n; ++t)
        v[t] = static_cast<std::int16_t>(std::lround(
            amplitude * 32767.0 *
            std::sin(2 * std::numbers::pi * frequency * static_cast<double>(t) / 32000.0)));
    return v;
}

std::vector<std::int16_t> noise_burst(std::size_t n) {
    std::vector<std::int16_t> v(n);
    std::uint64_t x = 88172645463325252ull;  // xorshift64
    for (std::size_t t = 0; t < n; ++t) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const double white = static_cast<double>(x >> 11) / 9007199254740992.0 * 2 - 1;
        v[t] = static_cast<std::int16_t>(
            std::lround(white * 0.7 * 32767.0 * std::exp(-static_cast<double>(t) / 900.0)));
    }
    return v;
}

// Frame by frame through the kernel, the way the extended adpcm command chains them.
std::vector<std::int16_t> decode_all(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> out;
    std::int16_t s2 = 0, s1 = 0;
    for (std::size_t f = 0; f + kFrameBytes <= bytes.size(); f += kFrameBytes) {
        std::int16_t frame[16] = {};
        kernels::AdpcmCoefficients k;
        if (extended::adpcm_coefficients(kernels::adpcm_predictor(bytes[f]), k))
            kernels::decode_frame(&bytes[f], kernels::AdpcmWidth::four_bit, k, s2, s1, frame);
        out.insert(out.end(), frame, frame + 16);
        s2 = frame[14];
        s1 = frame[15];
    }
    return out;
}

double snr_db(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded) {
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        signal += static_cast<double>(source[i]) * source[i];
        const double e = static_cast<double>(decoded[i]) - source[i];
        noise += e * e;
    }
    return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

struct RoundTrip {
    const char* name;
    std::vector<std::int16_t> pcm;
    double min_snr_db;
};

// The stated bounds: at least 25 dB on tones at half and near full scale, 20 dB on
// a decaying white-noise burst (noise is the hardest case for a two-tap predictor).
std::vector<RoundTrip> cases() {
    return {
        {"sine_440_half", sine(440, 0.5, 4096), 25.0},
        {"sine_110_loud", sine(110, 0.95, 4096), 25.0},
        {"sine_3000", sine(3000, 0.5, 4096), 25.0},
        {"noise_burst", noise_burst(4096), 20.0},
    };
}

TEST(DemoAdpcmEncoder, RoundTripThroughTheDecoderStaysClose) {
    for (const RoundTrip& c : cases()) {
        SCOPED_TRACE(c.name);
        const AdpcmEncoding enc = encode_adpcm(c.pcm);
        ASSERT_EQ(enc.bytes.size(), c.pcm.size() / 16 * 9);
        const std::vector<std::int16_t> decoded = decode_all(enc.bytes);
        ASSERT_EQ(decoded.size(), c.pcm.size());
        EXPECT_EQ(decoded, enc.decoded) << "the encoder's own account differs from the decoder";
        const double snr = snr_db(c.pcm, decoded);
        RecordProperty(c.name, std::to_string(snr));
        std::printf("%s: %.1f dB\n", c.name, snr);
        EXPECT_GE(snr, c.min_snr_db);
        for (std::size_t f = 0; f < enc.bytes.size(); f += 9)
            ASSERT_LT(enc.bytes[f] & 15, 8) << "predictor index outside the table";
    }
}

TEST(DemoAdpcmEncoder, SilenceIsExact) {
    const std::vector<std::int16_t> zero(256, 0);
    const AdpcmEncoding enc = encode_adpcm(zero);
    EXPECT_EQ(decode_all(enc.bytes), zero);
}

// Each frame's choice beats every frame that codes all 16 samples with one fixed
// code under any header: a weak but independent floor on the search.
TEST(DemoAdpcmEncoder, EachFrameBeatsConstantCodeFrames) {
    const std::vector<std::int16_t> pcm = sine(700, 0.6, 512);
    const AdpcmEncoding enc = encode_adpcm(pcm);
    std::int16_t s2 = 0, s1 = 0;
    for (std::size_t f = 0; f < pcm.size() / 16; ++f) {
        auto error_of = [&](const std::int16_t* out) {
            double e = 0;
            for (int j = 0; j < 16; ++j)
                e += std::pow(static_cast<double>(out[j]) - pcm[16 * f + j], 2);
            return e;
        };
        const double chosen = error_of(&enc.decoded[16 * f]);
        for (unsigned header = 0; header < 256; ++header)
            for (int code = -8; code < 8; ++code) {
                if ((header & 15) >= 8) continue;
                std::uint8_t frame[9];
                frame[0] = static_cast<std::uint8_t>(header);
                const auto nib = static_cast<std::uint8_t>(code & 15);
                for (int b = 1; b < 9; ++b) frame[b] = static_cast<std::uint8_t>(nib << 4 | nib);
                kernels::AdpcmCoefficients k;
                ASSERT_TRUE(extended::adpcm_coefficients(header & 15, k));
                std::int16_t out[16];
                kernels::decode_frame(frame, kernels::AdpcmWidth::four_bit, k, s2, s1, out);
                ASSERT_LE(chosen, error_of(out)) << "frame " << f << " header " << header;
            }
        s2 = enc.decoded[16 * f + 14];
        s1 = enc.decoded[16 * f + 15];
    }
}

}  // namespace
}  // namespace veld::demo
