// A DMEM image seen as 16-bit cells: the view every kernel works through.
//
// Both audio builds keep their stand-in for the RSP's data memory as host-order
// 16-bit cells (rsp00: 2048 cells, 4 KB; extended: 65536 cells, 128 KB), and both
// counts are powers of two. Range rule of every store seen through a CellStore:
// a cell index wraps modulo the cell count and a byte offset modulo twice that, as
// the RSP's own DMEM address lines do. Nothing outside the image is ever touched.
#pragma once

#include <bit>
#include <cstdint>

namespace veld::kernels {

static_assert(std::endian::native == std::endian::little,
              "the host memories are arrays of little-endian words");

struct CellStore {
    std::int16_t* cells = nullptr;
    std::uint32_t cell_mask = 0;  // cell count - 1; the count is a power of two

    std::uint32_t cell_count() const { return cell_mask + 1; }
    std::uint32_t byte_mask() const { return 2 * cell_mask + 1; }
    std::uint8_t* bytes() const { return reinterpret_cast<std::uint8_t*>(cells); }

    std::int16_t sample(std::uint32_t cell) const { return cells[cell & cell_mask]; }
    void set_sample(std::uint32_t cell, std::int16_t v) const { cells[cell & cell_mask] = v; }

    // Host byte b of the image (the low byte of cell b / 2 for an even b).
    std::uint8_t byte(std::uint32_t b) const { return bytes()[b & byte_mask()]; }
    void set_byte(std::uint32_t b, std::uint8_t v) const { bytes()[b & byte_mask()] = v; }

    // Byte b as the RSP reads the image as a byte stream: byte 2k is the high byte
    // of cell k, byte 2k + 1 its low byte.
    std::uint8_t console_byte(std::uint32_t b) const { return byte(b ^ 1); }

    // A host-order 16-bit value that begins at any byte offset, odd ones included
    // (the rsp00 command set addresses its buffers by byte).
    std::int16_t sample_at_byte(std::uint32_t b) const {
        const auto lo = static_cast<std::uint32_t>(byte(b));
        const auto hi = static_cast<std::uint32_t>(byte(b + 1));
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    void set_sample_at_byte(std::uint32_t b, std::int16_t v) const {
        const auto u = static_cast<std::uint16_t>(v);
        set_byte(b, static_cast<std::uint8_t>(u & 0xff));
        set_byte(b + 1, static_cast<std::uint8_t>(u >> 8));
    }

    // True when cells first .. first + count - 1 lie inside the image as one run,
    // with `first` already inside: the kernels' fast paths.
    bool holds_cells(std::uint32_t first, std::uint32_t count) const {
        return first <= cell_mask && count <= cell_count() - first;
    }
    bool holds_bytes(std::uint32_t first, std::uint32_t count) const {
        return first <= byte_mask() && count <= byte_mask() + 1 - first;
    }
};

// True when the runs [x, x + n) and [y, y + m) share no element (neither may wrap:
// the callers see to that first).
constexpr bool disjoint(std::uint32_t x, std::uint32_t n, std::uint32_t y, std::uint32_t m) {
    return x + n <= y || y + m <= x;
}

// True when an ascending copy of `count` elements from `source` to `destination`
// reads nothing it has already written (the destination lies below the source, or
// the runs are apart): the copy is then a plain memmove. Neither run may wrap.
constexpr bool ascending_copy_is_move(std::uint32_t source, std::uint32_t destination,
                                      std::uint32_t count) {
    return destination <= source || source + count <= destination;
}

}  // namespace veld::kernels
