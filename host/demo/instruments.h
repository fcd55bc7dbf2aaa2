// The demo's instruments: short synthesised samples, encoded once with our ADPCM
// encoder. A sustaining instrument is an attack followed by a loop of whole periods;
// the percussion sample is a one-shot noise burst.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/demo/adpcm_encoder.h"

namespace veld::demo {

enum class InstrumentId : std::uint8_t { lead, bass, pad, noise };
constexpr std::uint32_t kInstrumentCount = 4;

struct Instrument {
    const char* name;
    std::vector<std::int16_t> pcm;  // whole frames
    bool looped;
    std::uint32_t loop_frame;  // first frame of the loop (looped only)
    // The note that plays at resampler speed 0x8000: one period of the waveform
    // per `period` samples at 32 kHz (0 for unpitched noise).
    double base_frequency;
    AdpcmEncoding adpcm;
    // The 16 decoded samples before loop_frame: what the decoder must predict from
    // when the voice jumps back to the loop.
    std::array<std::int16_t, kFrameSamples> loop_state;
    std::uint32_t frames() const { return static_cast<std::uint32_t>(pcm.size() / kFrameSamples); }
};

// Built and encoded on first use.
const std::array<Instrument, kInstrumentCount>& demo_instruments();

}  // namespace veld::demo
