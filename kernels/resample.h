// The pitch changer both audio builds run for command id 5: linear interpolation
// at a 16.16 read position that advances by speed * 2 per output sample, with the
// voice's continuity kept in a ResampleState in RDRAM.
#pragma once

#include <cstdint>

#include "kernels/cell_store.h"
#include "kernels/resample_state.h"

namespace veld::kernels {

// How a build reaches the ResampleState words in RDRAM: each build has its own
// masks and write path (rsp00/rsp00_voice.cpp, extended/extended_voice.cpp).
// Implementations keep every access inside the host's RDRAM image.
class ResampleRdram {
  public:
    virtual std::uint32_t read_word(std::uint32_t address) = 0;
    virtual void write_word(std::uint32_t address, std::uint32_t value) = 0;
    // The record's words at `address`, first to last: read_word or write_word a word, in
    // one call (a build's own class, through ResampleRdramOf, without a call a word).
    virtual void read_record(std::uint32_t address, std::uint32_t (&words)[kResampleStateWords]);
    virtual void write_record(std::uint32_t address,
                              const std::uint32_t (&words)[kResampleStateWords]);

  protected:
    ~ResampleRdram() = default;
};

// A build's own class, `Build` (final, with read_word and write_word): the record's
// loops call its word functions directly instead of through the table a word.
template <typename Build>
class ResampleRdramOf : public ResampleRdram {
  public:
    void read_record(std::uint32_t address, std::uint32_t (&words)[kResampleStateWords]) final {
        for (std::uint32_t w = 0; w < kResampleStateWords; ++w)
            words[w] = build().Build::read_word(address + 4 * w);
    }
    void write_record(std::uint32_t address,
                      const std::uint32_t (&words)[kResampleStateWords]) final {
        for (std::uint32_t w = 0; w < kResampleStateWords; ++w)
            build().Build::write_word(address + 4 * w, words[w]);
    }

  protected:
    ~ResampleRdramOf() = default;

  private:
    Build& build() { return static_cast<Build&>(*this); }
};

struct ResampleArgs {
    std::uint32_t state_address = 0;  // w1, all 32 bits
    std::uint16_t in = 0;             // byte offset of the first new input sample
    std::uint16_t out = 0;            // byte offset of the first output sample
    std::uint16_t length = 0;         // bytes: length >> 1 output samples asked for
    std::uint8_t flags = 0;           // bit 0: a new voice, no state to load
    std::uint16_t speed = 0;          // input samples per output sample, 1/32768 units
};

// The whole command: history set-up, n + 16 outputs at `out`, state saved.
void resample(CellStore dmem, const ResampleArgs& args, ResampleRdram& rdram);

// Pure kernel: destination[k] interpolated from source[(p >> 16)] and the cell after
// it, p = position + k * step, for k < count. source and destination must not overlap,
// and every position must stay below 2^31.
void resample_span(const std::int16_t* source, std::int16_t* destination, std::uint32_t count,
                   std::uint32_t position, std::uint32_t step);

}  // namespace veld::kernels
