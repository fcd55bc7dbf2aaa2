// Transfers between the host's RDRAM image (host-order 32-bit words) and a store of
// host-order 16-bit values (a DMEM image, the rsp00 codebook): groups of four bytes
// with their two halves exchanged. A byte count that is not a multiple of four moves
// the whole last group.
//
// Store offsets follow the store's range rule (kernels/cell_store.h); RDRAM offsets
// are taken after the caller's command mask and wrap modulo kRdramSize, byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/cell_store.h"

namespace veld::kernels {

// Store byte d + g + {0,1,2,3} := RDRAM byte r + g + {2,3,0,1}, g = 0, 4, ... < count.
void load_exchanged(CellStore store, std::uint32_t d, const std::uint8_t* rdram, std::uint32_t r,
                    std::uint32_t count);
// RDRAM byte r + g + {2,3,0,1} := store byte d + g + {0,1,2,3}.
void save_exchanged(CellStore store, std::uint32_t d, std::uint8_t* rdram, std::uint32_t r,
                    std::uint32_t count);
// The transfers' inner loop: `groups` groups of four bytes from `source` to
// `destination` with their two halves exchanged (byte g + {0,1,2,3} := source byte
// g + {2,3,0,1}). The two runs must not overlap.
void exchange_copy(void* destination, const void* source, std::size_t groups);

// Exactly `count` bytes of the store set to zero from byte d on.
void clear_bytes(CellStore store, std::uint32_t d, std::uint32_t count);

}  // namespace veld::kernels
