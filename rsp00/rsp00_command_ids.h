// The rsp00 command ids: what a list builder (veld-host's demo, the benchmarks)
// and the engine's dispatch table agree on.
#pragma once

#include <cstdint>

namespace veld::rsp00 {

enum class Command : std::uint8_t {
    none_0 = 0,
    adpcm = 1,
    clearbuff = 2,
    envmixer = 3,
    loadbuff = 4,
    resample = 5,
    savebuff = 6,
    none_7 = 7,
    setbuff = 8,
    setvol = 9,
    dmemmov = 10,
    loadadpcm = 11,
    none_12 = 12,
    interleave = 13,
    none_14 = 14,
    setloop = 15,
};
constexpr std::uint32_t kCommandCount = 16;

}  // namespace veld::rsp00
