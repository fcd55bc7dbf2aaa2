// Memory layout of the extended engine's private stores: the 128 KB working memory
// that stands in for the RSP's data memory, and the page table that translates
// console addresses for writes into the host's RDRAM image.
#pragma once

#include <cstdint>

#include "kernels/cell_store.h"

namespace veld::extended {

// The working memory: 65536 16-bit cells, cell k holding console DMEM halfword k as a
// host-order value. A command's byte offset b addresses cell b >> 1, so an odd offset
// names the same cell as the even one below it; where frames are read as bytes, byte
// 2k is the high byte of cell k and 2k + 1 its low byte (console order).
//
// Range rule: every cell index wraps modulo 65536. A range that a command runs past
// the last cell continues at cell 0, and an index below cell 0 (a resampler history
// in front of offset 0) comes in from the top. No access ever leaves the image.
constexpr std::uint32_t kDmemCells = 0x10000;
constexpr std::uint32_t kDmemBytes = 2 * kDmemCells;

struct ExtendedDmem {
    std::uint16_t cells[kDmemCells];

    static constexpr std::uint32_t index(std::uint32_t cell) { return cell & (kDmemCells - 1); }
    std::uint16_t& at(std::uint32_t cell) { return cells[index(cell)]; }
    std::uint16_t at(std::uint32_t cell) const { return cells[index(cell)]; }
    std::int16_t sample(std::uint32_t cell) const { return static_cast<std::int16_t>(at(cell)); }
    void set_sample(std::uint32_t cell, std::int32_t v) {
        at(cell) = static_cast<std::uint16_t>(v);
    }
    // Console byte order inside a cell: even byte high, odd byte low.
    std::uint8_t byte(std::uint32_t offset) const {
        const std::uint16_t c = at(offset >> 1);
        return static_cast<std::uint8_t>((offset & 1) != 0 ? c : c >> 8);
    }
    // The same cells as the kernels see them: the store's wrap rule (index modulo the
    // cell count) is the one above.
    kernels::CellStore store() { return {reinterpret_cast<std::int16_t*>(cells), kDmemCells - 1}; }
};
static_assert(sizeof(ExtendedDmem) == kDmemBytes);

// True when the cell runs [x, x + n) and [y, y + m) neither run past the last cell
// nor share one: the commands' fast paths may then work on plain pointers.
constexpr bool runs_apart(std::uint32_t x, std::uint32_t n, std::uint32_t y, std::uint32_t m) {
    return x + n <= kDmemCells && y + m <= kDmemCells && kernels::disjoint(x, n, y, m);
}

// The page table: one host base address per 4 KB page of the 32-bit console address
// space, all but the topmost page (0xFFFFF000-0xFFFFFFFF), which has no entry. A console
// address a translates to page_map[a >> 12] + a, wrapping in the width of a host
// address (32 bits in the Windows DLL, 64 in native builds).
//
// Range rule for writes: a word is stored only when its translated host address lies
// wholly inside the host's RDRAM image. Anything else is dropped: the topmost page,
// entries that hold 0 (which would name the host address of the same number), entries
// 0x00800-0x0FFFE (which reach past the first 8 MB) and any entry a window or
// InitiateAudio did not set.
constexpr std::uint32_t kPageMapEntries = 0xFFFFF;
constexpr std::uint32_t kInitiatedEntries = 65535;  // entries 0..65534 = rdram
constexpr std::uint32_t kWindowEntries = 0x800;     // 8 MB of console addresses each
constexpr std::uint32_t kPageShift = 12;

struct PageMap {
    std::uintptr_t entries[kPageMapEntries];
};

// Bytes of the working memory below which clear_buffer and move_buffer stay, and from
// which load_upper fills.
constexpr std::uint32_t kLowDmemBytes = 4096;

}  // namespace veld::extended
