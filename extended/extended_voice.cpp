// The voice commands: ADPCM decoding and resampling, through the shared kernels. This
// file sets up what is the extended engine's own (history block, flags, the RDRAM
// rules) and hands the arithmetic to kernels/.
#include "extended/extended_engine.h"
#include "kernels/adpcm.h"
#include "kernels/resample.h"

namespace veld::extended {
namespace {

kernels::CellStore cell_store(ExtendedState& state) {
    // The kernels' wrap rule (index modulo the cell count) is the one of DmemImage.
    return {reinterpret_cast<std::int16_t*>(state.dmem.cells), kDmemCells - 1};
}

// The ResampleState reaches RDRAM by the engine's two rules.
class ExtendedResampleRdram final : public kernels::ResampleRdram {
  public:
    explicit ExtendedResampleRdram(ExtendedState& state) : state_(state) {}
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

// Flags: bit 0 clears the history block (before bit 1), bit 1 loads it from the loop
// point, neither from the voice's state; bit 2 selects 2-bit frames.
void adpcm(ExtendedState& state, std::uint32_t state_address, std::uint32_t flags,
           std::uint32_t input, std::uint32_t output, std::uint32_t length) {
    const std::uint32_t o = output & ~1u;
    if ((flags & 1) != 0) {
        clear_range(state, o, kAdpcmHistoryBytes);
    } else if ((flags & 2) != 0) {
        load_words(state, o, state.registers.loop_address, kAdpcmHistoryBytes);
    } else {
        load_words(state, o, state_address, kAdpcmHistoryBytes);
    }
    const std::uint32_t frames = (length + 31) >> 5;
    const auto width =
        (flags & 4) != 0 ? kernels::AdpcmWidth::two_bit : kernels::AdpcmWidth::four_bit;
    kernels::extended_decode_frames(cell_store(state), o, input, frames, width);
    // The last 16 samples, or the history block itself when nothing was decoded.
    save_words(state, o + 32 * frames, state_address, kAdpcmHistoryBytes);
}

void resample(ExtendedState& state, std::uint32_t state_address, std::uint32_t flags,
              std::uint32_t speed, std::uint32_t input, std::uint32_t output,
              std::uint32_t length) {
    kernels::ResampleArgs args;
    args.state_address = state_address;
    args.in = static_cast<std::uint16_t>(input);
    args.out = static_cast<std::uint16_t>(output);
    args.length = static_cast<std::uint16_t>(length);
    args.flags = static_cast<std::uint8_t>(flags);
    args.speed = static_cast<std::uint16_t>(speed);
    ExtendedResampleRdram rdram(state);
    kernels::resample(cell_store(state), args, rdram);
}

}  // namespace veld::extended
