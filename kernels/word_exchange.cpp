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

// A group as a host word is a console word with its halves exchanged: in 16-bit lanes,
// a swap of each pair, 16 bytes a step as a compiler vector (pshuflw and pshufhw with
// SSE2, one pshufb with AVX2; GCC and clang name the shuffle differently). Wider
// vectors are no gain: the 32-bit DLLs would take them apart lane by lane.
using Lanes8 = std::uint16_t __attribute__((vector_size(16)));

inline void exchange_16(std::uint8_t* dst, const std::uint8_t* src) {
    Lanes8 v;
    std::memcpy(&v, src, sizeof v);
#if defined(__clang__)
    v = __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
#else
    v = __builtin_shuffle(v, Lanes8{1, 0, 3, 2, 5, 4, 7, 6});
#endif
    std::memcpy(dst, &v, sizeof v);
}

// The runs do not meet, so a last step that overlaps the one before it writes again
// only what that one wrote: a run of four groups or more needs no one-by-one tail.
VELD_WIDE_KERNEL void exchange_groups(std::uint8_t* __restrict dst,
                                      const std::uint8_t* __restrict src, std::size_t groups) {
    const std::size_t bytes = 4 * groups;
    if (bytes >= 16) {
        std::size_t b = 0;
        for (; b + 64 <= bytes; b += 64) {
            exchange_16(dst + b, src + b);
            exchange_16(dst + b + 16, src + b + 16);
            exchange_16(dst + b + 32, src + b + 32);
            exchange_16(dst + b + 48, src + b + 48);
        }
        for (; b + 16 <= bytes; b += 16) exchange_16(dst + b, src + b);
        if (b < bytes) exchange_16(dst + bytes - 16, src + bytes - 16);
        return;
    }
    for (std::size_t b = 0; b < bytes; b += 4) {
        std::uint32_t v;
        std::memcpy(&v, src + b, 4);
        v = (v >> 16) | (v << 16);
        std::memcpy(dst + b, &v, 4);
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
