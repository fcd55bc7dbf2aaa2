// The whole record a host passes to InitiateAudio, as the recorder must see it: the
// audio plug-ins read only words 0 to 7 (abi/host_records.h), the recorder also
// reads the audio interface registers behind them and hands the record on whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/host_records.h"

namespace veld::recorder {

// By value, one pointer-sized word per field (32 bits in the Win32 DLL).
struct AudioHostRecord {
    void* window;                     // 0: the host's main window
    void* instance;                   // 1: the host's module instance
    std::intptr_t memory_swapped;     // 2: nonzero: RDRAM held as host-order words
    std::uint8_t* rom_header;         // 3
    std::uint8_t* rdram;              // 4
    std::uint8_t* dmem;               // 5
    std::uint8_t* imem;               // 6
    std::uint32_t* mi_intr_reg;       // 7
    std::uint32_t* ai_dram_addr_reg;  // 8..13: the audio interface registers
    std::uint32_t* ai_len_reg;
    std::uint32_t* ai_control_reg;
    std::uint32_t* ai_status_reg;
    std::uint32_t* ai_dacrate_reg;
    std::uint32_t* ai_bitrate_reg;
    void (*check_interrupts)();  // 14: the host's; the recorder never calls it
};
static_assert(sizeof(AudioHostRecord) == 15 * sizeof(void*));
static_assert(offsetof(AudioHostRecord, rdram) == offsetof(AudioHostInfo, rdram));
static_assert(offsetof(AudioHostRecord, dmem) == offsetof(AudioHostInfo, dmem));
static_assert(offsetof(AudioHostRecord, mi_intr_reg) == offsetof(AudioHostInfo, mi_intr_reg));
static_assert(offsetof(AudioHostRecord, ai_dram_addr_reg) == 8 * sizeof(void*));
static_assert(offsetof(AudioHostRecord, check_interrupts) == 14 * sizeof(void*));

}  // namespace veld::recorder
