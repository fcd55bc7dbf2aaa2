// The extended build's voice routines behind id 1: its fixed ADPCM coefficients and
// its frame loop. The frame decoder itself is the shared kernel. The coefficients are
// constexpr so that veld-host's demo encoder can code for this build without its
// engine.
#pragma once

#include <cstdint>

#include "kernels/adpcm.h"
#include "kernels/cell_store.h"

namespace veld::extended {

// The fixed coefficients; false for predictor indexes 8..15, whose frames decode to
// silence.
constexpr bool adpcm_coefficients(unsigned predictor, kernels::AdpcmCoefficients& k) {
    // Entries 16p and 16p + 8 of this build's table, unscaled.
    constexpr std::int16_t kTable[8][2] = {
        {84, 166}, {247, 176}, {117, 70}, {210, 164}, {209, 20}, {202, 196}, {30, 159}, {47, 98},
    };
    if (predictor >= 8) return false;
    k = {kernels::scale_coefficient(kTable[predictor][0]),
         kernels::scale_coefficient(kTable[predictor][1])};
    return true;
}

// The same table as the frame loop looks it up: indexes 8..15 muted.
constexpr kernels::AdpcmPredictors adpcm_predictors() {
    kernels::AdpcmPredictors table{};
    for (unsigned p = 0; p < 16; ++p) {
        kernels::AdpcmCoefficients k;
        table.index[p] = adpcm_coefficients(p, k)
                             ? kernels::AdpcmPredictor{k.c1, k.c2, 0}
                             : kernels::AdpcmPredictor{0, 0, kernels::kAdpcmSilent};
    }
    return table;
}
inline constexpr kernels::AdpcmPredictors kPredictors = adpcm_predictors();

// The frame loop of the adpcm command: `frames` frames from byte offset `input` (any
// offset, console byte order, 9 or 5 bytes apart) decoded behind the 16-sample
// history block at byte offset `history` (bit 0 ignored: cells). The caller sets up
// the history block before and saves the last 16 samples after.
void decode_frames(kernels::CellStore dmem, std::uint32_t history, std::uint32_t input,
                   std::uint32_t frames, kernels::AdpcmWidth width);
// The same frame by frame, every cell and byte wrapped: what decode_frames' one run of
// the frames that fit must leave too.
void decode_frames_exact(kernels::CellStore dmem, std::uint32_t history, std::uint32_t input,
                         std::uint32_t frames, kernels::AdpcmWidth width);

}  // namespace veld::extended
