// The voice commands: ADPCM decoding (id 1) and resampling (id 5). The frame loop,
// the fixed coefficients, the history block's set-up and the RDRAM rules are the
// extended engine's own; the frame decoder and the resampler are the shared kernels.
#include "extended/extended_voice.h"

#include <algorithm>

#include "extended/extended_handlers.h"
#include "kernels/resample.h"

namespace veld::extended {

using kernels::AdpcmCoefficients;
using kernels::AdpcmWidth;
using kernels::kAdpcmFrameSamples;
// The records' sizes as the set's vocabulary gives them to its readers.
static_assert(kHistoryBytes == kernels::kAdpcmHistoryBytes);
static_assert(kResampleRecordBytes == 4 * kernels::kResampleStateWords);

namespace {

enum class Path { fast, exact };

void run_frames(kernels::CellStore dmem, std::uint32_t history, std::uint32_t input,
                std::uint32_t frames, AdpcmWidth width, Path path) {
    const std::uint32_t frame_size = kernels::adpcm_frame_bytes(width);
    std::uint32_t base = history >> 1;  // cell of the history block
    // Frame k's last two predecessors: the history block's, then the samples frame
    // k - 1 has just written there.
    kernels::AdpcmTail tail{dmem.sample(base + 14), dmem.sample(base + 15)};
    // The common case in one run: output that does not reach the end of the image,
    // frames that lie in one piece. The rest frame by frame, with the wrap.
    const std::uint32_t start = (base + kAdpcmFrameSamples) & dmem.cell_mask;
    const std::uint32_t run =
        path == Path::exact
            ? 0
            : std::min((dmem.cell_count() - start) / kAdpcmFrameSamples,
                       kernels::adpcm_frames_in_one_piece(dmem, input, frame_size, frames));
    tail = kernels::decode_run(dmem, input, run, width, kPredictors, tail, dmem.cells + start);
    base += kAdpcmFrameSamples * run;
    for (std::uint32_t f = run; f < frames; ++f, base += kAdpcmFrameSamples) {
        std::uint8_t frame[kernels::kAdpcmMaxFrameBytes];
        kernels::read_frame(dmem, input + f * frame_size, frame_size, frame);
        AdpcmCoefficients k;
        const bool predicted = adpcm_coefficients(kernels::adpcm_predictor(frame[0]), k);
        const std::uint32_t first = base + kAdpcmFrameSamples;
        std::int16_t samples[kAdpcmFrameSamples] = {};
        if (predicted) kernels::decode_frame(frame, width, k, tail.s2, tail.s1, samples);
        for (unsigned j = 0; j < kAdpcmFrameSamples; ++j) dmem.set_sample(first + j, samples[j]);
        tail = {samples[14], samples[15]};
    }
}

}  // namespace

void decode_frames(kernels::CellStore dmem, std::uint32_t history, std::uint32_t input,
                   std::uint32_t frames, AdpcmWidth width) {
    run_frames(dmem, history, input, frames, width, Path::fast);
}

void decode_frames_exact(kernels::CellStore dmem, std::uint32_t history, std::uint32_t input,
                         std::uint32_t frames, AdpcmWidth width) {
    run_frames(dmem, history, input, frames, width, Path::exact);
}

namespace {

// The ResampleState reaches RDRAM by the engine's two rules.
class ResampleRdram final : public kernels::ResampleRdramOf<ResampleRdram> {
  public:
    explicit ResampleRdram(ExtendedState& state) : state_(state) {}
    std::uint32_t read_word(std::uint32_t address) override {
        return rdram_read_word(state_, address);
    }
    void write_word(std::uint32_t address, std::uint32_t value) override {
        rdram_write_word(state_, address, value);
    }

  private:
    ExtendedState& state_;
};

}  // namespace

// The history block is cleared (before `loop` is looked at), loaded from the loop
// point, or else from the voice's record; the frames at in_buffer are decoded behind
// it at out_buffer, and the last 16 samples saved to the record.
void adpcm(ExtendedState& state, bool cleared, bool loop, bool two_bit, std::uint32_t record) {
    const ExtendedRegisters& r = state.registers;
    const std::uint32_t o = r.out_buffer & ~1u;
    if (cleared) {
        clear_range(state, o, kHistoryBytes);
    } else if (loop) {
        load_words(state, o, r.loop_address, kHistoryBytes);
    } else {
        load_words(state, o, record, kHistoryBytes);
    }
    const std::uint32_t frames = (r.buffer_count + 31) >> 5;
    const AdpcmWidth width = two_bit ? AdpcmWidth::two_bit : AdpcmWidth::four_bit;
    decode_frames(state.dmem.store(), o, r.in_buffer, frames, width);
    // The last 16 samples, or the history block itself when nothing was decoded.
    save_words(state, o + 32 * frames, record, kHistoryBytes);
}

// in_buffer pitched into out_buffer at `speed`; the ResampleState lives at `record`.
void resample(ExtendedState& state, std::uint8_t flags, std::uint16_t speed, std::uint32_t record) {
    const ExtendedRegisters& r = state.registers;
    kernels::ResampleArgs args;
    args.state_address = record;
    args.in = static_cast<std::uint16_t>(r.in_buffer);
    args.out = static_cast<std::uint16_t>(r.out_buffer);
    args.length = static_cast<std::uint16_t>(r.buffer_count);
    args.flags = flags;
    args.speed = speed;
    ResampleRdram rdram(state);
    kernels::resample(state.dmem.store(), args, rdram);
}

namespace handlers {

// Id 1: decode the voice's frames behind its history; flags bit 0 clears the history
// block, bit 1 loads it from the loop point, bit 2 selects 2-bit frames.
void adpcm(Context& c, CommandWord w) {
    const AdpcmFields f = decode::adpcm(w);
    extended::adpcm(c.state, f.cleared, f.loop, f.two_bit, f.state);
}

// Id 5: resample the voice at the speed in w0's low half.
void resample(Context& c, CommandWord w) {
    const ResampleFields f = decode::resample(w);
    extended::resample(c.state, f.flags, f.speed, f.state);
}

}  // namespace handlers
}  // namespace veld::extended
