// The list the demo composes, for either command set: command words as each set's
// encoders build them (rsp00/rsp00_commands.h, extended/extended_commands.h).
#pragma once

#include <cstdint>
#include <vector>

#include "abi/audio_command.h"
#include "extended/extended_commands.h"
#include "rsp00/rsp00_commands.h"

namespace veld::demo {

// Where a voice part's ADPCM history comes from; the demo plans it once for both sets,
// whose adpcm flags agree on these values.
enum class HistoryFrom : std::uint8_t { state = 0, cleared = 1, loop = 2 };
static_assert(static_cast<int>(HistoryFrom::cleared) ==
                  static_cast<int>(rsp00::AdpcmFrom::cleared) &&
              static_cast<int>(HistoryFrom::loop) == static_cast<int>(rsp00::AdpcmFrom::loop));
static_assert(static_cast<int>(HistoryFrom::cleared) ==
                  static_cast<int>(extended::AdpcmFrom::cleared) &&
              static_cast<int>(HistoryFrom::loop) == static_cast<int>(extended::AdpcmFrom::loop));

class CommandList {
  public:
    void add(AudioCommand command) {
        words_.push_back(command.w0);
        words_.push_back(command.w1);
    }
    const std::vector<std::uint32_t>& words() const { return words_; }

  private:
    std::vector<std::uint32_t> words_;
};

}  // namespace veld::demo
