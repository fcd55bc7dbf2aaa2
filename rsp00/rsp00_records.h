// EnvelopeState: a voice's volume envelope as the rsp00 envelope mixer keeps it in
// RDRAM between commands. Eight console words, each the host's native 32-bit value,
// copied whole (no half-word exchange). The same eight values are the engine's
// envelope registers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veld::rsp00 {

struct EnvelopeState {
    std::int32_t volume_1;  // current volume of channel 1 (mixed into out, and aux_b)
    std::int32_t volume_0;  // current volume of channel 0 (mixed into aux_a, and aux_c)
    std::int32_t gain_1;    // channel 1's gain into aux_b
    std::int32_t gain_0;    // channel 0's gain into aux_c
    std::int32_t rate_1;    // step of volume_1 per block of 8 samples
    std::int32_t rate_0;
    std::int32_t target_1;  // where the ramp of volume_1 ends
    std::int32_t target_0;
};
static_assert(sizeof(EnvelopeState) == 32);
static_assert(offsetof(EnvelopeState, gain_1) == 8);
static_assert(offsetof(EnvelopeState, rate_1) == 16);
static_assert(offsetof(EnvelopeState, target_0) == 28);

constexpr std::uint32_t kEnvelopeStateWords = 8;

}  // namespace veld::rsp00
