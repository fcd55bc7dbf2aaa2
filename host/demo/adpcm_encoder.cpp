#include "host/demo/adpcm_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "extended/extended_voice.h"
#include "kernels/adpcm.h"

namespace veld::demo {

const Coefficients& demo_coefficients() {
    static const Coefficients table = [] {
        Coefficients t{};
        for (unsigned p = 0; p < kPredictors; ++p) {
            kernels::AdpcmCoefficients k;
            if (!extended::adpcm_coefficients(p, k))
                throw std::logic_error("the extended table lacks a predictor");
            t[p] = {k.c1, k.c2};
        }
        return t;
    }();
    return table;
}

void decode_adpcm_frame(const std::uint8_t* frame, const std::int16_t* before, std::int16_t* out) {
    kernels::AdpcmCoefficients k;
    if (!extended::adpcm_coefficients(kernels::adpcm_predictor(frame[0]), k)) {
        std::fill_n(out, kFrameSamples, std::int16_t{0});
        return;
    }
    kernels::decode_frame(frame, kernels::AdpcmWidth::four_bit, k, before[14], before[15], out);
}

namespace {

void set_code(std::uint8_t* frame, std::uint32_t j, int code) {
    std::uint8_t& b = frame[1 + j / 2];
    const auto nibble = static_cast<std::uint8_t>(code & 0xF);
    b = (j % 2 == 0) ? static_cast<std::uint8_t>((b & 0x0F) | (nibble << 4))
                     : static_cast<std::uint8_t>((b & 0xF0) | nibble);
}

struct Candidate {
    std::uint8_t frame[kFrameBytes];
    std::int16_t out[kFrameSamples];
    std::int64_t error;
};

// Greedy codes for one predictor and scale. The prediction here only proposes a
// code; which of the neighbouring codes wins is decided by what the decoder itself
// reconstructs, so clamping and rounding are exactly the console's. Gives up once
// the error passes `bound`.
bool try_candidate(const std::int16_t* x, const std::int16_t* before, std::uint32_t p,
                   std::uint32_t scale, std::int64_t bound, Candidate& c) {
    const PredictorPair pair = demo_coefficients()[p];
    const double k1 = pair.c1;
    const double k2 = pair.c2;
    const double unit = std::ldexp(1.0, static_cast<int>(scale) + 9);
    std::memset(c.frame, 0, sizeof c.frame);
    c.frame[0] = static_cast<std::uint8_t>((scale << 4) | p);
    double s1 = before[15];
    double s2 = before[14];
    c.error = 0;
    std::int16_t trial[kFrameSamples];
    for (std::uint32_t j = 0; j < kFrameSamples; ++j) {
        const double ideal = (x[j] * 1024.0 - s1 * k2 - s2 * k1) / unit;
        const int centre = static_cast<int>(std::clamp(std::lround(ideal), -8L, 7L));
        int best_code = centre;
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        std::int16_t best_sample = 0;
        for (int code = std::max(centre - 1, -8); code <= std::min(centre + 1, 7); ++code) {
            set_code(c.frame, j, code);
            decode_adpcm_frame(c.frame, before, trial);
            const std::int64_t d = trial[j] - x[j];
            if (d * d < best) {
                best = d * d;
                best_code = code;
                best_sample = trial[j];
            }
        }
        set_code(c.frame, j, best_code);
        c.error += best;
        if (c.error >= bound) return false;
        s2 = s1;
        s1 = best_sample;
    }
    decode_adpcm_frame(c.frame, before, c.out);
    return true;
}

}  // namespace

AdpcmEncoding encode_adpcm(std::span<const std::int16_t> pcm) {
    if (pcm.size() % kFrameSamples != 0)
        throw std::invalid_argument("ADPCM input must be whole frames of 16 samples");
    AdpcmEncoding enc;
    const std::size_t frames = pcm.size() / kFrameSamples;
    enc.bytes.resize(frames * kFrameBytes);
    enc.decoded.resize(pcm.size());
    std::int16_t before[kFrameSamples] = {};
    Candidate best{};
    Candidate trial{};
    for (std::size_t f = 0; f < frames; ++f) {
        const std::int16_t* x = pcm.data() + f * kFrameSamples;
        best.error = std::numeric_limits<std::int64_t>::max();
        for (std::uint32_t p = 0; p < kPredictors; ++p)
            for (std::uint32_t scale = 0; scale < 16; ++scale)
                if (try_candidate(x, before, p, scale, best.error, trial)) best = trial;
        std::memcpy(enc.bytes.data() + f * kFrameBytes, best.frame, kFrameBytes);
        std::memcpy(enc.decoded.data() + f * kFrameSamples, best.out, sizeof best.out);
        std::memcpy(before, best.out, sizeof before);
    }
    return enc;
}

}  // namespace veld::demo
