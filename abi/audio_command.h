// One entry of an audio command list, as both command sets lay it out: two console
// words (each the host's native 32-bit value of the RDRAM image), the command id in
// the top byte of w0. What the fields mean is each set's own (rsp00/rsp00_commands.h,
// extended/extended_commands.h); this is the part every set and every tool shares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace veld {

struct AudioCommand {
    std::uint32_t w0 = 0;
    std::uint32_t w1 = 0;

    constexpr std::uint32_t id() const { return w0 >> 24; }
    constexpr std::uint32_t flags() const { return (w0 >> 16) & 0xFF; }  // the byte below the id
    constexpr std::uint32_t w0_low() const { return w0 & 0xFFFF; }
    constexpr std::uint32_t w1_high() const { return w1 >> 16; }
    constexpr std::uint32_t w1_low() const { return w1 & 0xFFFF; }

    // w0 = id | flags byte | low half; w1 whole. Each set's encoders build on this.
    static constexpr AudioCommand pack(std::uint32_t id, std::uint32_t flags, std::uint32_t w0_low,
                                       std::uint32_t w1) {
        return {((id & 0xFF) << 24) | ((flags & 0xFF) << 16) | (w0_low & 0xFFFF), w1};
    }
    // Two 16-bit halves as one word: `high` in bits 16..31.
    static constexpr std::uint32_t halves(std::uint32_t high, std::uint32_t low) {
        return ((high & 0xFFFF) << 16) | (low & 0xFFFF);
    }
};
static_assert(sizeof(AudioCommand) == 8);
static_assert(offsetof(AudioCommand, w0) == 0 && offsetof(AudioCommand, w1) == 4);

// The command whose two words lie at offset .. offset + 7 of a host image, inside it:
// w0 first, each the host's native word, as the record lays them out. How the list
// walks read a command that does not wrap.
inline AudioCommand command_at(const std::uint8_t* image, std::uint32_t offset) {
    AudioCommand c;
    __builtin_memcpy(&c, image + offset, sizeof c);
    return c;
}

// A table indexed by command id, entry k := entry_for(Id(k)): how each set's engine
// builds its dispatch table and veld-host its trace table. entry_for is a switch over
// the set's ids without a default, so -Wswitch names an id it forgets.
template <typename Entry, std::size_t N, typename Id>
constexpr std::array<Entry, N> table_by_id(Entry (*entry_for)(Id)) {
    std::array<Entry, N> table{};
    for (std::size_t id = 0; id < N; ++id) table[id] = entry_for(static_cast<Id>(id));
    return table;
}

}  // namespace veld
