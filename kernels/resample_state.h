// ResampleState: the 20-byte per-voice record the resampler keeps in RDRAM.
// Five console words, each the host's native 32-bit value of the RDRAM image.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veld::kernels {

struct ResampleState {
    // history_pairs[k]: history cell 2k in bits 16..31, cell 2k + 1 in bits 0..15.
    std::uint32_t history_pairs[4];
    // Read position (16.16, counted from history cell 0) of the first sample beyond
    // those asked for. Only its fraction is used when the record is loaded.
    std::uint32_t position;
};
static_assert(sizeof(ResampleState) == 20);
static_assert(offsetof(ResampleState, position) == 16);

constexpr std::uint32_t kResampleStateWords = 5;
constexpr std::uint32_t kResampleHistoryCells = 8;

}  // namespace veld::kernels
