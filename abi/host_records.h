// The records that cross between an emulator host and our plug-ins, and the byte
// order of the console memories the host hands over (the task header the host
// leaves in DMEM is in abi/task_header.h, included here).
//
// RDRAM and DMEM are arrays of 32-bit words in host (little-endian) order: the
// console's big-endian word at a multiple of 4 is the host's native 32-bit value at
// the same offset, so a console half-word at address a lies at host offset a ^ 2 and
// a console byte at a ^ 3.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/task_header.h"

namespace veld {

// Every engine requires the host's RDRAM image to be exactly this large (8 MB, the
// console's expanded memory); every RDRAM access of the engines stays inside it.
constexpr std::uint32_t kRdramSize = 0x800000;

// The range rule for the RDRAM image: an offset that a command or a task header
// forms wraps modulo the image size, as the console's 23 RDRAM address lines do.
constexpr std::uint32_t wrap_rdram(std::uint32_t offset) {
    return offset & (kRdramSize - 1);
}
// Offset of a 4-byte access: wrapped, and pulled back to the last whole word when an
// unaligned offset would straddle the end of the image.
constexpr std::uint32_t rdram_word_offset(std::uint32_t offset) {
    const std::uint32_t o = wrap_rdram(offset);
    return o <= kRdramSize - 4 ? o : kRdramSize - 4;
}

// Filled by GetDllInfo. Little-endian, 112 bytes; identical in every build.
struct PluginInfo {
    std::uint16_t version;
    std::uint16_t type;  // 3: audio, 4: controller
    char name[100];
    std::int32_t plain_memory;
    std::int32_t swapped_memory;
};
static_assert(sizeof(PluginInfo) == 112);
static_assert(offsetof(PluginInfo, name) == 4);
static_assert(offsetof(PluginInfo, plain_memory) == 104);
static_assert(offsetof(PluginInfo, swapped_memory) == 108);

constexpr std::uint16_t kPluginTypeAudio = 3;
constexpr std::uint16_t kPluginTypeController = 4;

// What the host passes to InitiateAudio, by value: the interface's record in its
// natural layout for the build's width. Handles and pointers are 4 bytes in the
// 32-bit DLL and 8 in the 64-bit one; the memory-swapped flag is a 4-byte value,
// padded to 8 on 64-bit so that the pointer after it is aligned. The byte offsets
// of both layouts are in docs/host-records.md. The host's record goes on past
// `mi_intr_reg`; the plug-in reads nothing beyond it, so declaring only these
// members is safe: 32-bit callers remove the argument words themselves, and 64-bit
// Windows passes a record this large by reference to the caller's copy.
struct AudioHostInfo {
    void* window;                 // the host's main window
    void* instance;               // the host's module instance: never read
    std::int32_t memory_swapped;  // the host's: never read (RDRAM is always host-order words)
    std::uint8_t* rom_header;     // the host's: never read
    std::uint8_t* rdram;
    std::uint8_t* dmem;
    std::uint8_t* imem;          // not used
    std::uint32_t* mi_intr_reg;  // not used; no interrupt is ever raised
};
// Byte offsets of the members, in the 32-bit and the 64-bit layout.
constexpr bool kWidePointers = sizeof(void*) == 8;
static_assert(sizeof(void*) == 4 || kWidePointers);
static_assert(offsetof(AudioHostInfo, instance) == (kWidePointers ? 8 : 4));
static_assert(offsetof(AudioHostInfo, memory_swapped) == (kWidePointers ? 16 : 8));
static_assert(offsetof(AudioHostInfo, rom_header) == (kWidePointers ? 24 : 12));
static_assert(offsetof(AudioHostInfo, rdram) == (kWidePointers ? 32 : 16));
static_assert(offsetof(AudioHostInfo, dmem) == (kWidePointers ? 40 : 20));
static_assert(offsetof(AudioHostInfo, imem) == (kWidePointers ? 48 : 24));
static_assert(offsetof(AudioHostInfo, mi_intr_reg) == (kWidePointers ? 56 : 28));
static_assert(sizeof(AudioHostInfo) == (kWidePointers ? 64 : 32));

// The whole record an emulator passes to InitiateAudio, by value. The plug-ins'
// engines read only words 0 to 7 (AudioHostInfo above); a host must supply all of
// them, since another plug-in of this interface may read the audio interface
// registers or call check_interrupts, and the recorder reads those registers and
// hands the record on whole.
struct FullAudioHostInfo {
    void* window;                     // 0: main window
    void* instance;                   // 1: the host's module instance
    std::int32_t memory_swapped;      // 2: nonzero: RDRAM held as host-order words
    std::uint8_t* rom_header;         // 3: the cartridge's first 64 bytes
    std::uint8_t* rdram;              // 4
    std::uint8_t* dmem;               // 5
    std::uint8_t* imem;               // 6
    std::uint32_t* mi_intr_reg;       // 7
    std::uint32_t* ai_dram_addr_reg;  // 8.. the audio interface registers
    std::uint32_t* ai_len_reg;
    std::uint32_t* ai_control_reg;
    std::uint32_t* ai_status_reg;
    std::uint32_t* ai_dacrate_reg;
    std::uint32_t* ai_bitrate_reg;
    void (*check_interrupts)();  // 14: the host re-evaluates MI_INTR
};
static_assert(sizeof(FullAudioHostInfo) == 15 * sizeof(void*));
static_assert(offsetof(FullAudioHostInfo, memory_swapped) == (kWidePointers ? 16 : 8));
static_assert(offsetof(FullAudioHostInfo, ai_dram_addr_reg) == 8 * sizeof(void*));
static_assert(offsetof(FullAudioHostInfo, check_interrupts) == 14 * sizeof(void*));
static_assert(offsetof(FullAudioHostInfo, mi_intr_reg) == offsetof(AudioHostInfo, mi_intr_reg));
static_assert(offsetof(FullAudioHostInfo, rdram) == offsetof(AudioHostInfo, rdram));
static_assert(offsetof(FullAudioHostInfo, dmem) == offsetof(AudioHostInfo, dmem));

// Host order 32-bit word at a byte offset of a host image (RDRAM or DMEM).
inline std::uint32_t host_word(const std::uint8_t* image, std::uint32_t offset) {
    std::uint32_t v;
    __builtin_memcpy(&v, image + offset, 4);
    return v;
}
inline void set_host_word(std::uint8_t* image, std::uint32_t offset, std::uint32_t v) {
    __builtin_memcpy(image + offset, &v, 4);
}

}  // namespace veld
