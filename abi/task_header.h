// The RSP task header: the 64-byte record the host leaves at the end of the DMEM it
// hands to ProcessAList, naming the microcode and the audio command list to run.
// Host-order 32-bit words, like every console memory the host hands over.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veld {

// The RSP task header the host keeps in the last 64 bytes of its DMEM.
constexpr std::uint32_t kTaskHeaderOffset = 0xFC0;
struct AudioTask {
    std::uint32_t task_type;
    std::uint32_t task_flags;
    std::uint32_t boot_microcode_address;
    std::uint32_t boot_microcode_size;
    std::uint32_t microcode_address;
    std::uint32_t microcode_size;
    std::uint32_t microcode_data_address;
    std::uint32_t microcode_data_size;
    std::uint32_t stack_address;
    std::uint32_t stack_size;
    std::uint32_t output_address;
    std::uint32_t output_size;
    std::uint32_t list_address;
    std::uint32_t list_size;
    std::uint32_t yield_address;
    std::uint32_t yield_size;
};
static_assert(sizeof(AudioTask) == 64);
static_assert(offsetof(AudioTask, list_address) == 0xFF0 - kTaskHeaderOffset);

}  // namespace veld
