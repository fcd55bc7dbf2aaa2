// The two command sets as the demo composes them: the engines' command ids, the
// sub-command values it uses, and a list builder that packs the 8-byte command words.
#pragma once

#include <cstdint>
#include <vector>

#include "extended/extended_engine.h"
#include "rsp00/rsp00_command_ids.h"

namespace veld::demo {

// The engines' own command ids.
using Rsp00Op = rsp00::Command;
using ExtendedOp = extended::ExtendedCommand;

// rsp00_setvol sub-commands (the flag byte).
enum class Rsp00Vol : std::uint8_t {
    target_rate_0 = 0,
    target_rate_1 = 2,
    volume_0 = 4,
    volume_1 = 6,
    gains = 8,
};

// The ADPCM history source, the same flag values in both sets.
enum class HistoryFrom : std::uint8_t { state = 0, cleared = 1, loop = 2 };

class CommandList {
  public:
    // w0 = id | flags | low half, w1 whole.
    template <typename Op>
    void add(Op op, std::uint32_t flags, std::uint32_t w0_low, std::uint32_t w1) {
        words_.push_back((static_cast<std::uint32_t>(op) << 24) | ((flags & 0xFF) << 16) |
                         (w0_low & 0xFFFF));
        words_.push_back(w1);
    }
    static std::uint32_t halves(std::uint32_t high, std::uint32_t low) {
        return ((high & 0xFFFF) << 16) | (low & 0xFFFF);
    }
    const std::vector<std::uint32_t>& words() const { return words_; }

  private:
    std::vector<std::uint32_t> words_;
};

}  // namespace veld::demo
