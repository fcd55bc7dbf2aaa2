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

// What the host passes to InitiateAudio, by value. In the 32-bit DLL each field is
// one 32-bit argument word; in 64-bit builds the same fields are pointer-sized, in
// the same order. The host's record goes on past `mi_intr_reg`; the plug-in reads
// nothing beyond it, so declaring only these words is safe for a by-value argument
// that the caller removes.
struct AudioHostInfo {
    void* window;                 // word 0: the host's main window
    std::uintptr_t host_data[3];  // words 1..3: the host's, never read
    std::uint8_t* rdram;          // word 4
    std::uint8_t* dmem;           // word 5
    std::uint8_t* imem;           // word 6: not used
    std::uint32_t* mi_intr_reg;   // word 7: not used; no interrupt is ever raised
};
static_assert(sizeof(AudioHostInfo) == 8 * sizeof(void*));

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
