// Our encoder for the console's 4-bit ADPCM frames: 9 bytes (a header with scale and
// predictor index, then 16 signed 4-bit codes) that the audio engines decode into 16
// samples, each predicted from the two before it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace veld::demo {

constexpr std::uint32_t kFrameSamples = 16;
constexpr std::uint32_t kFrameBytes = 9;
constexpr std::uint32_t kPredictors = 8;

// Predictor p's two coefficients in the decoder's scale, (entry >> 2) * 2 of table
// entries 16p and 16p + 8: the extended build's fixed table. The rsp00 lists load a
// codebook with entries codebook_entry(c) that scale back to the very same values,
// so one encoding decodes alike in both builds.
struct PredictorPair {
    std::int32_t c1;
    std::int32_t c2;
};
constexpr std::int16_t codebook_entry(std::int32_t scaled) {
    return static_cast<std::int16_t>(2 * scaled);  // scaled is even: (2c >> 2) * 2 == c
}
using Coefficients = std::array<PredictorPair, kPredictors>;
const Coefficients& demo_coefficients();

// One frame through the engines' own decoder (extended table): `frame` is 9 bytes in
// console order, `before` the 16 samples that precede it.
void decode_adpcm_frame(const std::uint8_t* frame, const std::int16_t* before, std::int16_t* out);

struct AdpcmEncoding {
    std::vector<std::uint8_t> bytes;    // kFrameBytes per frame, console byte order
    std::vector<std::int16_t> decoded;  // what the decoder makes of them, frame after frame
};

// Encodes pcm (its length a multiple of 16) from a silent history. For each frame
// every predictor and scale is tried, the codes chosen sample by sample against the
// decoder's exact output (clamping included), and the candidate with the least
// squared error kept; the next frame predicts from what the decoder produced.
AdpcmEncoding encode_adpcm(std::span<const std::int16_t> pcm);

}  // namespace veld::demo
