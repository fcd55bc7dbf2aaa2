#include "kernels/word_exchange.h"

#include <cstring>

#include "plugin/host_records.h"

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

void load_exchanged(CellStore store, std::uint32_t d, const std::uint8_t* rdram, std::uint32_t r,
                    std::uint32_t count) {
    const std::uint32_t m = group_bytes(count);
    d &= store.byte_mask();
    r = wrap_rdram(r);
    if (store.holds_bytes(d, m) && rdram_holds(r, m)) {
        // Both ranges in one piece: a plain shuffle the compiler vectorises.
        std::uint8_t* __restrict dst = store.bytes() + d;
        const std::uint8_t* __restrict src = rdram + r;
        for (std::uint32_t g = 0; g < m; g += 4) {
            dst[g + 0] = src[g + 2];
            dst[g + 1] = src[g + 3];
            dst[g + 2] = src[g + 0];
            dst[g + 3] = src[g + 1];
        }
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
        const std::uint8_t* __restrict src = store.bytes() + d;
        std::uint8_t* __restrict dst = rdram + r;
        for (std::uint32_t g = 0; g < m; g += 4) {
            dst[g + 2] = src[g + 0];
            dst[g + 3] = src[g + 1];
            dst[g + 0] = src[g + 2];
            dst[g + 1] = src[g + 3];
        }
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
