// The envelope: volume and ramp set-up, and the mixer that adds one voice into the
// four mix buffers (dry left and right, wet left and right).
#include "extended/extended_engine.h"

namespace veld::extended {
namespace {

// The microcode multiplies in 32 bits; a product that does not fit wraps.
constexpr std::int32_t mul32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Buffers of one env_mixer, as cell indexes.
struct MixBuffers {
    std::uint32_t in, o1, o2, o3, o4;
};

// One sample, in the microcode's order: read u and the old O2, add into O1, write O2
// from the old value, then O3 and O4 each read just before they are written. With
// buffers that coincide, that order is what the console produces. Additions wrap.
template <bool kWet>
void mix_sample(DmemImage& m, const MixBuffers& b, std::uint32_t k, std::int32_t v0,
                std::int32_t v1, std::int32_t g0, std::int32_t g1) {
    const std::int32_t u = m.sample(b.in + k);
    const std::int32_t old_o2 = m.sample(b.o2 + k);
    const std::int32_t a0 = mul32(u, v0) >> 16;
    const std::int32_t a1 = mul32(u, v1) >> 16;
    m.set_sample(b.o1 + k, m.sample(b.o1 + k) + a0);
    m.set_sample(b.o2 + k, old_o2 + a1);
    if constexpr (kWet) {
        m.set_sample(b.o3 + k, m.sample(b.o3 + k) + (mul32(a0, g0) >> 16));
        m.set_sample(b.o4 + k, m.sample(b.o4 + k) + (mul32(a1, g1) >> 16));
    }
}

// A volume after one block of ramp: held at the end it reached, its step stopped.
void ramp(std::int32_t& volume, std::int32_t& step) {
    volume += step;
    if (volume > 65535) {
        volume = 65535;
        step = 0;
    } else if (volume < 0) {
        volume = 0;
        step = 0;
    }
}

}  // namespace

void env_setup_volume(ExtendedState& state, std::uint32_t volume_0, std::uint32_t volume_1) {
    state.registers.env_volume_0 = static_cast<std::int32_t>(volume_0 & 0xFFFF);
    state.registers.env_volume_1 = static_cast<std::int32_t>(volume_1 & 0xFFFF);
}

// The flags byte is the coarse wet gain, common to both sides; the right side adds a
// signed fine part.
void env_setup_ramp(ExtendedState& state, std::uint32_t flags, std::int32_t gain,
                    std::int32_t step_0, std::int32_t step_1) {
    const std::int32_t coarse = static_cast<std::int32_t>(flags & 0xFF) * 256;
    state.registers.env_gain_0 = coarse;
    state.registers.env_gain_1 = gain + coarse;
    state.registers.env_step_0 = step_0;
    state.registers.env_step_1 = step_1;
}

void env_mixer(ExtendedState& state, std::uint32_t input, std::uint32_t out_1, std::uint32_t out_2,
               std::uint32_t out_3, std::uint32_t out_4, std::uint32_t count) {
    const ExtendedRegisters& r = state.registers;
    std::int32_t v0 = r.env_volume_0, v1 = r.env_volume_1;
    std::int32_t s0 = r.env_step_0, s1 = r.env_step_1;
    const std::int32_t g0 = r.env_gain_0, g1 = r.env_gain_1;
    // The microcode's early out leaves the right step out of its test.
    if (g0 == 0 && g1 == 0 && v0 == 0 && s0 == 0 && v1 == 0) return;

    DmemImage& m = state.dmem;
    const MixBuffers b{input >> 1, out_1 >> 1, out_2 >> 1, out_3 >> 1, out_4 >> 1};
    if (s0 == 0 && s1 == 0) {
        if (g0 == 0 && g1 == 0) {
            for (std::uint32_t k = 0; k < count; ++k) mix_sample<false>(m, b, k, v0, v1, 0, 0);
        } else {
            for (std::uint32_t k = 0; k < count; ++k) mix_sample<true>(m, b, k, v0, v1, g0, g1);
        }
        return;
    }
    // Ramp: whole blocks of 8, so up to 7 samples past the count are mixed as well.
    for (std::uint32_t k = 0; k < count; k += 8) {
        for (std::uint32_t j = k; j < k + 8; ++j) mix_sample<true>(m, b, j, v0, v1, g0, g1);
        ramp(v0, s0);
        ramp(v1, s1);
    }
}

}  // namespace veld::extended
