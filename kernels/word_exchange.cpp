#include "kernels/word_exchange.h"

#include <cstring>

#include "abi/host_records.h"
#include "kernels/wide.h"

namespace veld::kernels {
namespace {

// Whole groups of four: the count rounded up.
constexpr std::uint32_t group_bytes(std::uint32_t count) {
    return (count + 3u) & ~3u;
}

bool rdram_holds(std::uint32_t r, std::uint32_t bytes) {
    return r < kRdramSize && bytes <= kRdramSize - r;
}

}  // namespace

namespace {

// A group as a host word is a console word with its halves exchanged: one rotate,
// which the compiler vectorises; a processor with AVX2 takes 32 bytes a step.
VELD_WIDE_KERNEL void exchange_groups(std::uint8_t* __restrict dst,
                                      const std::uint8_t* __restrict src, std::size_t groups) {
#pragma GCC unroll 4
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint32_t v;
        std::memcpy(&v, src + 4 * g, 4);
        v = (v >> 16) | (v << 16);
        std::memcpy(dst + 4 * g, &v, 4);
    }
}

}  // namespace

void exchange_copy(void* destination, const void* source, std::size_t groups) {
    VELD_WIDE_CALL(exchange_groups, static_cast<std::uint8_t*>(destination),
                   static_cast<const std::uint8_t*>(source), groups);
}

void load_exchanged(CellStore store, std::uint32_t d, const std::uint8_t* rdram, std::uint32_t r,
                    std::uint32_t count) {
    const std::uint32_t m = group_bytes(count);
    d &= store.byte_mask();
    r = wrap_rdram(r);
    if (store.holds_bytes(d, m) && rdram_holds(r, m)) {
        // Both ranges in one piece.
        exchange_copy(store.bytes() + d, rdram + r, m / 4);
        return;
    }
    for (std::uint32_t g = 0; g < m; ++g) {
        store.set_byte(d + g, rdram[wrap_rdram(r + (g ^ 2u))]);
    }
}

void save_exchanged(CellStore store, std::uint32_t d, std::uint8_t* rdram, std::uint32_t r,
                    std::uint32_t count) {
    const std::uint32_t m = group_bytes(count);
    d &= store.byte_mask();
    r = wrap_rdram(r);
    if (store.holds_bytes(d, m) && rdram_holds(r, m)) {
        exchange_copy(rdram + r, store.bytes() + d, m / 4);
        return;
    }
    for (std::uint32_t g = 0; g < m; ++g) {
        rdram[wrap_rdram(r + (g ^ 2u))] = store.byte(d + g);
    }
}

void clear_bytes(CellStore store, std::uint32_t d, std::uint32_t count) {
    d &= store.byte_mask();
    if (count > store.byte_mask()) {
        // The range covers the whole store, perhaps many times over.
        std::memset(store.bytes(), 0, store.byte_mask() + 1u);
        return;
    }
    if (store.holds_bytes(d, count)) {
        std::memset(store.bytes() + d, 0, count);
        return;
    }
    for (std::uint32_t g = 0; g < count; ++g) store.set_byte(d + g, 0);
}

}  // namespace veld::kernels
