// The envelope: volume and ramp set-up, and the mixer that adds one voice into the
// four mix buffers (dry left and right, wet left and right).
#include "extended/extended_handlers.h"
#include "kernels/mix16.h"
#include "kernels/wide.h"

namespace veld::extended {
namespace {

using kernels::high16;
using kernels::VolumeRows;
using kernels::Weight16;
using kernels::weight16;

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
void mix_sample(ExtendedDmem& m, const MixBuffers& b, std::uint32_t k, std::int32_t v0,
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

// The fast way, when the five runs of `total` samples neither wrap nor meet: then no
// sample's order matters and one pass writes every output. The volumes are 0..65535,
// so a0 and a1 are exact in 16 bits and every product reaches the cells with the bits
// the 32-bit one gives.
VELD_WIDE_KERNEL void mix_apart_dry(ExtendedDmem& m, const MixBuffers& b, std::uint32_t total,
                                    const VolumeRows& v) {
    const std::uint16_t* __restrict in = m.cells + b.in;
    std::uint16_t* __restrict o1 = m.cells + b.o1;
    std::uint16_t* __restrict o2 = m.cells + b.o2;
    // The runs lie apart (checked by the caller).
#pragma GCC ivdep
    for (std::uint32_t k = 0; k < total; ++k) {
        o1[k] = static_cast<std::uint16_t>(o1[k] + high16(in[k], v.lo0[k]));
        o2[k] = static_cast<std::uint16_t>(o2[k] + high16(in[k], v.lo1[k]));
    }
}
VELD_WIDE_KERNEL void mix_apart(ExtendedDmem& m, const MixBuffers& b, std::uint32_t total,
                                const VolumeRows& v, Weight16 g0, Weight16 g1) {
    kernels::mix_four(m.cells + b.in, m.cells + b.o1, m.cells + b.o2, m.cells + b.o3,
                      m.cells + b.o4, v.lo0, v.lo1, g0, g1, total);
}

bool buffers_apart(const MixBuffers& b, std::uint32_t total) {
    const std::uint32_t at[5] = {b.in, b.o1, b.o2, b.o3, b.o4};
    for (unsigned i = 0; i < 5; ++i) {
        if (at[i] + total > kDmemCells) return false;
        for (unsigned j = 0; j < i; ++j)
            if (!kernels::disjoint(at[i], total, at[j], total)) return false;
    }
    return true;
}

// Longest run env_mixer mixes: 255 samples, rounded up to whole ramp blocks.
constexpr std::uint32_t kMaxMixed = kernels::kLaneRun;

// The envelope registers as one mix reads them.
struct Envelope {
    std::int32_t v0, v1, s0, s1, g0, g1;
};
Envelope envelope_of(const ExtendedRegisters& r) {
    return {r.env_volume_0, r.env_volume_1, r.env_step_0, r.env_step_1, r.env_gain_0, r.env_gain_1};
}
// The microcode's early out, which leaves the right step out of its test.
bool silent(const Envelope& e) {
    return e.g0 == 0 && e.g1 == 0 && e.v0 == 0 && e.s0 == 0 && e.v1 == 0;
}

// The fast way when the runs lie apart and the volumes fit the lanes; false when the
// mix is env_mixer_exact's to do.
bool mix_in_lanes(ExtendedDmem& m, const MixBuffers& b, const Envelope& e, std::uint32_t count) {
    const auto [v0, v1, s0, s1, g0, g1] = e;
    const bool ramped = s0 != 0 || s1 != 0;
    const std::uint32_t total = ramped ? (count + 7) & ~7u : count;
    if (!kernels::kMixInLanes || total > kMaxMixed || !buffers_apart(b, total)) return false;
    // Each sample's volumes as env_mixer_exact's loops would hold them: a ramp's
    // volume after b blocks is v + b * step held inside 0..65535, which is where
    // ramp() stops it. Volumes outside 0..65535 (not from the set-up commands) are
    // the loops' to mix.
    const auto small = [](std::int32_t step) { return step >= -0xFFFF && step <= 0xFFFF; };
    if (!kernels::lane_volume(v0) || !kernels::lane_volume(v1) || !small(s0) || !small(s1))
        return false;
    VolumeRows rows;
    const std::uint32_t blocks = (total + 7) / 8;
    VolumeRows::clamped(rows.lo0, blocks, static_cast<std::uint16_t>(v0), s0);
    VolumeRows::clamped(rows.lo1, blocks, static_cast<std::uint16_t>(v1), s1);
    if (!ramped && g0 == 0 && g1 == 0)
        VELD_WIDE_CALL(mix_apart_dry, m, b, total, rows);
    else
        VELD_WIDE_CALL(mix_apart, m, b, total, rows, weight16(g0), weight16(g1));
    return true;
}

}  // namespace

void env_setup_volume(ExtendedState& state, std::uint32_t volume_0, std::uint32_t volume_1) {
    state.registers.env_volume_0 = static_cast<std::int32_t>(volume_0 & 0xFFFF);
    state.registers.env_volume_1 = static_cast<std::int32_t>(volume_1 & 0xFFFF);
}

void env_setup_ramp(ExtendedState& state, std::int32_t gain_0, std::int32_t gain_1,
                    std::int32_t step_0, std::int32_t step_1) {
    state.registers.env_gain_0 = gain_0;
    state.registers.env_gain_1 = gain_1;
    state.registers.env_step_0 = step_0;
    state.registers.env_step_1 = step_1;
}

void env_mixer(ExtendedState& state, std::uint32_t input, std::uint32_t out_1, std::uint32_t out_2,
               std::uint32_t out_3, std::uint32_t out_4, std::uint32_t count) {
    const Envelope e = envelope_of(state.registers);
    if (silent(e)) return;
    if (!mix_in_lanes(state.dmem, {input >> 1, out_1 >> 1, out_2 >> 1, out_3 >> 1, out_4 >> 1}, e,
                      count))
        env_mixer_exact(state, input, out_1, out_2, out_3, out_4, count);
}

void env_mixer_exact(ExtendedState& state, std::uint32_t input, std::uint32_t out_1,
                     std::uint32_t out_2, std::uint32_t out_3, std::uint32_t out_4,
                     std::uint32_t count) {
    auto [v0, v1, s0, s1, g0, g1] = envelope_of(state.registers);
    if (silent({v0, v1, s0, s1, g0, g1})) return;
    ExtendedDmem& m = state.dmem;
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

namespace handlers {

// Id 22: the two envelope volumes.
void env_setup_volume(Context& c, CommandWord w) {
    const EnvSetupVolumeFields f = decode::env_setup_volume(w);
    extended::env_setup_volume(c.state, f.volume_0, f.volume_1);
}

// Id 18: gains and steps of the envelope.
void env_setup_ramp(Context& c, CommandWord w) {
    const EnvSetupRampFields f = decode::env_setup_ramp(w);
    extended::env_setup_ramp(c.state, f.gain_0, f.gain_1, f.step_0, f.step_1);
}

// Id 19: one input into four outputs; offsets in units of 16 bytes.
void env_mixer(Context& c, CommandWord w) {
    const EnvMixerFields f = decode::env_mixer(w);
    extended::env_mixer(c.state, f.input, f.out_1, f.out_2, f.out_3, f.out_4, f.count);
}

}  // namespace handlers
}  // namespace veld::extended
