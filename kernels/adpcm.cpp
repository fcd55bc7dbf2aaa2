#include "kernels/adpcm.h"

#include <algorithm>

#include "kernels/word_exchange.h"

namespace veld::kernels {
namespace {

constexpr std::int32_t kSampleMax = 32767;

// Signed 4-bit code: high nibble first.
constexpr std::int32_t nibble(std::uint8_t byte, unsigned high) {
    const std::int32_t v = high ? (byte >> 4) : (byte & 15);
    return v >= 8 ? v - 16 : v;
}
// Signed 2-bit code q (0..3) of a byte, from the top bits down.
constexpr std::int32_t crumb(std::uint8_t byte, unsigned q) {
    const std::int32_t v = (byte >> (6 - 2 * q)) & 3;
    return v >= 2 ? v - 4 : v;
}

// Entries 16p and 16p + 8 of the extended build's table, unscaled.
struct TableRow {
    std::int16_t c1;
    std::int16_t c2;
};
constexpr TableRow kExtendedTable[8] = {
    {84, 166}, {247, 176}, {117, 70}, {210, 164}, {209, 20}, {202, 196}, {30, 159}, {47, 98},
};

// Reads one frame's bytes in console order from any byte offset of the store.
void gather_frame(CellStore store, std::uint32_t first, std::uint32_t size, std::uint8_t* frame) {
    for (std::uint32_t b = 0; b < size; ++b) frame[b] = store.console_byte(first + b);
}

// The last two samples of a decoded frame: the next frame's predecessors.
struct Tail {
    std::int16_t s2;
    std::int16_t s1;
};

// decode_frame, returning the frame's last two samples as well, so that a run of frames
// carries them in registers: read back from the image they would add a store-to-load
// round trip to the sample-to-sample chain at every frame.
inline Tail decode_into(const std::uint8_t* frame, AdpcmWidth width, AdpcmCoefficients k,
                        std::int16_t s2, std::int16_t s1, std::int16_t* out);

}  // namespace

void decode_frame(const std::uint8_t* frame, AdpcmWidth width, AdpcmCoefficients k, std::int16_t s2,
                  std::int16_t s1, std::int16_t* out) {
    decode_into(frame, width, k, s2, s1, out);
}

namespace {

Tail decode_into(const std::uint8_t* frame, AdpcmWidth width, AdpcmCoefficients k, std::int16_t s2,
                 std::int16_t s1, std::int16_t* out) {
    const unsigned shift = (frame[0] >> 4) + 9u;
    // Codes first, scaled: no dependency between samples here.
    std::int32_t scaled[kAdpcmFrameSamples];
    if (width == AdpcmWidth::four_bit) {
        for (unsigned j = 0; j < kAdpcmFrameSamples; ++j)
            scaled[j] = nibble(frame[1 + j / 2], (j & 1) == 0) * (std::int32_t{1} << shift);
    } else {
        for (unsigned j = 0; j < kAdpcmFrameSamples; ++j)
            scaled[j] = crumb(frame[1 + j / 4], j & 3) * (std::int32_t{1} << shift);
    }
    // The prediction: each sample feeds the next. The largest terms (-8 << 24 and two
    // 16-bit by 15-bit products) stay inside 32 bits.
    //
    // This loop is the decoder's speed limit: sample j + 1 cannot start before sample
    // j is known. Only the multiply by c2, the add and the shift are on that chain;
    // the term of the sample two back is summed beforehand, and the clamp is a branch
    // that real sound almost never takes, so the predictor keeps it off the chain
    // (a select would add two steps to every sample).
    std::int32_t p1 = s1;
    std::int32_t p2 = s2;
    for (unsigned j = 0; j < kAdpcmFrameSamples; ++j) {
        const std::int32_t early = scaled[j] + p2 * k.c1;
        std::int32_t r = (early + p1 * k.c2) >> 10;
        if (__builtin_expect(static_cast<std::uint32_t>(r + kSampleMax) > 2u * kSampleMax, 0))
            r = r < 0 ? -kSampleMax : kSampleMax;
        out[j] = static_cast<std::int16_t>(r);
        p2 = p1;
        p1 = r;
    }
    return {static_cast<std::int16_t>(p2), static_cast<std::int16_t>(p1)};
}

}  // namespace

bool extended_coefficients(unsigned predictor, AdpcmCoefficients& k) {
    if (predictor >= 8) return false;
    k = {scale_coefficient(kExtendedTable[predictor].c1),
         scale_coefficient(kExtendedTable[predictor].c2)};
    return true;
}

void extended_decode_frames(CellStore dmem, std::uint32_t history, std::uint32_t input,
                            std::uint32_t frames, AdpcmWidth width) {
    const std::uint32_t frame_size = adpcm_frame_bytes(width);
    std::uint32_t base = history >> 1;  // cell of the history block
    // Frame k's last two predecessors: the history block's, then the samples frame
    // k - 1 has just written there.
    Tail tail{dmem.sample(base + 14), dmem.sample(base + 15)};
    for (std::uint32_t f = 0; f < frames; ++f, base += kAdpcmFrameSamples) {
        std::uint8_t frame[9];
        gather_frame(dmem, input + f * frame_size, frame_size, frame);
        AdpcmCoefficients k;
        const bool predicted = extended_coefficients(adpcm_predictor(frame[0]), k);
        const std::uint32_t first = base + kAdpcmFrameSamples;
        if (dmem.holds_cells(first & dmem.cell_mask, kAdpcmFrameSamples)) {
            // Straight into the image.
            std::int16_t* out = dmem.cells + (first & dmem.cell_mask);
            if (predicted) {
                tail = decode_into(frame, width, k, tail.s2, tail.s1, out);
            } else {
                std::fill_n(out, kAdpcmFrameSamples, std::int16_t{0});
                tail = {0, 0};
            }
            continue;
        }
        std::int16_t samples[kAdpcmFrameSamples] = {};
        if (predicted) decode_into(frame, width, k, tail.s2, tail.s1, samples);
        for (unsigned j = 0; j < kAdpcmFrameSamples; ++j) dmem.set_sample(first + j, samples[j]);
        tail = {samples[14], samples[15]};
    }
}

AdpcmCoefficients rsp00_coefficients(CellStore codebook, unsigned predictor) {
    if (predictor >= 8) return {scale_coefficient(codebook.sample(0)), 2};
    return {scale_coefficient(codebook.sample(16 * predictor)),
            scale_coefficient(codebook.sample(16 * predictor + 8))};
}

void rsp00_adpcm(CellStore dmem, CellStore codebook, std::uint8_t* rdram, EngineServices& services,
                 const Rsp00AdpcmArgs& args) {
    const std::uint32_t o = args.out;  // bit 0 included: samples may sit at odd bytes
    switch (args.flags) {
        case 1:
            clear_bytes(dmem, o, kAdpcmHistoryBytes);
            break;
        case 2:
            load_exchanged(dmem, o, rdram, args.loop_address & kRsp00LoadMask, kAdpcmHistoryBytes);
            break;
        default:
            load_exchanged(dmem, o, rdram, args.state_address & kRsp00LoadMask, kAdpcmHistoryBytes);
            break;
    }
    const AdpcmWidth width = args.flags == 4 ? AdpcmWidth::two_bit : AdpcmWidth::four_bit;
    const std::uint32_t frame_size = adpcm_frame_bytes(width);
    const std::uint32_t frames = (args.count >> 5) + 1u;
    // Frame k's last two predecessors: the history block's, then the samples frame
    // k - 1 has just written there (2-bit frames write nothing and decode nothing).
    Tail tail{dmem.sample_at_byte(o + 28), dmem.sample_at_byte(o + 30)};
    for (std::uint32_t f = 0; f < frames; ++f) {
        if (width == AdpcmWidth::two_bit) {
            // This build has no 2-bit decoder: the frame's samples keep what DMEM held.
            services.message_box(nullptr, " what the hell is this (adpcm)", "HLE");
            continue;
        }
        const std::uint32_t history = o + 32 * f;
        std::uint8_t frame[9];
        gather_frame(dmem, args.in + f * frame_size, frame_size, frame);
        const AdpcmCoefficients k = rsp00_coefficients(codebook, adpcm_predictor(frame[0]));
        const std::uint32_t first = history + 32;
        if ((first & 1) == 0 && dmem.holds_bytes(first & dmem.byte_mask(), 32)) {
            // Straight into the image.
            tail = decode_into(frame, width, k, tail.s2, tail.s1,
                               dmem.cells + ((first & dmem.byte_mask()) >> 1));
            continue;
        }
        std::int16_t samples[kAdpcmFrameSamples];
        tail = decode_into(frame, width, k, tail.s2, tail.s1, samples);
        for (unsigned j = 0; j < kAdpcmFrameSamples; ++j)
            dmem.set_sample_at_byte(first + 2 * j, samples[j]);
    }
    save_exchanged(dmem, o + args.count, rdram, args.state_address & kRsp00LoadMask,
                   kAdpcmHistoryBytes);
}

}  // namespace veld::kernels
