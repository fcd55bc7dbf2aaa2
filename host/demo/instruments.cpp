#include "host/demo/instruments.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace veld::demo {

namespace {

constexpr std::uint32_t kAttackSamples = 1024;
constexpr std::uint32_t kLoopSamples = 1024;
constexpr double kPeak = 0.7 * 32767.0;

struct Partial {
    double harmonic;
    double amplitude;
};

// An attack of kAttackSamples in which `extra` partials fade out, then a steady loop of
// kLoopSamples: both made of whole periods so the loop joins without a click.
std::vector<std::int16_t> tone(std::uint32_t period, std::initializer_list<Partial> steady,
                               std::initializer_list<Partial> extra) {
    const std::uint32_t length = kAttackSamples + kLoopSamples;
    std::vector<double> wave(length);
    for (std::uint32_t t = 0; t < length; ++t) {
        const double phase = 2.0 * std::numbers::pi * t / period;
        double v = 0;
        for (const Partial& p : steady) v += p.amplitude * std::sin(p.harmonic * phase);
        if (t < kAttackSamples) {
            const double fade = 1.0 - static_cast<double>(t) / kAttackSamples;
            for (const Partial& p : extra)
                v += fade * fade * p.amplitude * std::sin(p.harmonic * phase);
        }
        wave[t] = v;
    }
    double peak = 0;
    for (double v : wave) peak = std::max(peak, std::abs(v));
    std::vector<std::int16_t> pcm(length);
    for (std::uint32_t t = 0; t < length; ++t)
        pcm[t] = static_cast<std::int16_t>(std::lround(wave[t] / peak * kPeak));
    return pcm;
}

// A decaying burst of white noise, padded with silent frames.
std::vector<std::int16_t> noise_burst() {
    const std::uint32_t burst = 3200;  // 0.1 s
    std::vector<std::int16_t> pcm(burst + 16 * kFrameSamples, 0);
    std::uint32_t seed = 0x1234567u;
    for (std::uint32_t t = 0; t < burst; ++t) {
        seed = seed * 1664525u + 1013904223u;
        const double white = static_cast<double>(seed >> 8) / (1u << 24) * 2.0 - 1.0;
        const double decay = std::exp(-static_cast<double>(t) / 700.0);
        pcm[t] = static_cast<std::int16_t>(std::lround(white * decay * kPeak));
    }
    return pcm;
}

Instrument make(const char* name, std::vector<std::int16_t> pcm, bool looped,
                double base_frequency) {
    Instrument inst{};
    inst.name = name;
    inst.pcm = std::move(pcm);
    inst.looped = looped;
    inst.loop_frame = looped ? kAttackSamples / kFrameSamples : 0;
    inst.base_frequency = base_frequency;
    inst.adpcm = encode_adpcm(inst.pcm);
    inst.loop_state = {};
    if (looped && inst.loop_frame > 0)
        std::copy_n(inst.adpcm.decoded.begin() + (inst.loop_frame - 1) * kFrameSamples,
                    kFrameSamples, inst.loop_state.begin());
    return inst;
}

}  // namespace

const std::array<Instrument, kInstrumentCount>& demo_instruments() {
    static const std::array<Instrument, kInstrumentCount> instruments = {
        // A soft square: odd partials falling off, a touch of octave in the attack.
        make("lead", tone(64, {{1, 1.0}, {3, 0.25}, {5, 0.1}, {7, 0.05}}, {{2, 0.3}}), true,
             32000.0 / 64),
        // A rounded saw an octave lower, brighter while it starts.
        make("bass", tone(128, {{1, 1.0}, {2, 0.4}, {3, 0.2}, {4, 0.1}}, {{3, 0.3}, {5, 0.2}}),
             true, 32000.0 / 128),
        // Nearly a sine, for chords that stay out of the way.
        make("pad", tone(64, {{1, 1.0}, {2, 0.2}, {3, 0.08}}, {{4, 0.1}}), true, 32000.0 / 64),
        make("noise", noise_burst(), false, 0.0),
    };
    return instruments;
}

}  // namespace veld::demo
