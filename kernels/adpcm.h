// The console's ADPCM frame decoder, shared by both audio builds.
//
// A frame is a header byte (scale in bits 4..7, predictor index in bits 0..3) and
// 16 codes of 4 bits (9 bytes) or 2 bits (5 bytes). Each sample is predicted from
// the two before it; frame k's predecessors are the 16 samples just before it.
#pragma once

#include <cstdint>

#include "abi/engine_services.h"
#include "kernels/cell_store.h"

namespace veld::kernels {

enum class AdpcmWidth : std::uint8_t { two_bit = 2, four_bit = 4 };

constexpr std::uint32_t kAdpcmFrameSamples = 16;
constexpr std::uint32_t kAdpcmHistoryBytes = 32;  // 16 samples before the first frame
constexpr std::uint32_t adpcm_frame_bytes(AdpcmWidth width) {
    return width == AdpcmWidth::four_bit ? 9 : 5;
}

// The two prediction coefficients of one predictor, already in the decoder's scale:
// C = (entry >> 2) * 2 of the signed table entries 16p (c1) and 16p + 8 (c2).
struct AdpcmCoefficients {
    std::int32_t c1 = 0;
    std::int32_t c2 = 0;
};
constexpr std::int32_t scale_coefficient(std::int16_t entry) {
    return (entry >> 2) * 2;
}

constexpr unsigned adpcm_predictor(std::uint8_t header) {
    return header & 15u;
}

// Pure kernel: `frame` holds adpcm_frame_bytes(width) bytes in console order, header
// first; s2 and s1 are the last two predecessors (s1 the very last). Writes 16
// samples, each clamped to -32767..32767.
void decode_frame(const std::uint8_t* frame, AdpcmWidth width, AdpcmCoefficients k, std::int16_t s2,
                  std::int16_t s1, std::int16_t* out);

// ---- Extended build ------------------------------------------------------------

// The extended build's fixed coefficients; false for predictor indexes 8..15, whose
// frames decode to silence.
bool extended_coefficients(unsigned predictor, AdpcmCoefficients& k);

// The frame loop of the extended `adpcm` command: `frames` frames from byte offset
// `input` (any offset, console byte order, 9 or 5 bytes apart) decoded behind the
// 16-sample history block at byte offset `history` (bit 0 ignored: cells). The
// caller sets up the history block before and saves the last 16 samples after.
void extended_decode_frames(CellStore dmem, std::uint32_t history, std::uint32_t input,
                            std::uint32_t frames, AdpcmWidth width);

// ---- rsp00 build ----------------------------------------------------------------

// The rsp00 build's coefficients from its loaded codebook (2048 cells). Predictor
// indexes 8..15 take c1 from entry 0 and a fixed c2 of 2.
AdpcmCoefficients rsp00_coefficients(CellStore codebook, unsigned predictor);

struct Rsp00AdpcmArgs {
    std::uint8_t flags = 0;           // whole byte: 1 clear, 2 loop, 4 two-bit frames
    std::uint32_t state_address = 0;  // w1: the voice's 32-byte history in RDRAM
    std::uint16_t in = 0;             // first frame's byte
    std::uint16_t out = 0;            // history block, bit 0 included
    std::uint16_t count = 0;          // bytes of output wanted
    std::uint16_t loop_address = 0;
};

// The rsp00 `adpcm` command. `dmem` and `codebook` are the build's 4 KB stores,
// `rdram` the host's kRdramSize-byte image; the 2-bit frames this build cannot
// decode are reported through services.message_box, once per frame.
void rsp00_adpcm(CellStore dmem, CellStore codebook, std::uint8_t* rdram, EngineServices& services,
                 const Rsp00AdpcmArgs& args);

}  // namespace veld::kernels
