// Transfers between the host's RDRAM image and the working memory, one console word
// at a time.
#include "extended/extended_engine.h"

namespace veld::extended {
namespace {

// n brought up to whole 32-bit words.
constexpr std::uint32_t whole_words(std::uint32_t n) {
    return ((n + 3) & ~3u) / 4;
}

}  // namespace

// RDRAM to the working memory: high half of each word into the lower cell.
void load_words(ExtendedState& state, std::uint32_t d, std::uint32_t a, std::uint32_t n) {
    if ((d & 1) != 0 || (a & 3) != 0) return;
    DmemImage& m = state.dmem;
    const std::uint32_t words = whole_words(n);
    for (std::uint32_t i = 0; i < words; ++i) {
        const std::uint32_t v = rdram_read_word(state, a + 4 * i);
        m.at((d >> 1) + 2 * i) = static_cast<std::uint16_t>(v >> 16);
        m.at((d >> 1) + 2 * i + 1) = static_cast<std::uint16_t>(v);
    }
}

// The working memory to RDRAM; each word looks up its own page.
void save_words(ExtendedState& state, std::uint32_t d, std::uint32_t a, std::uint32_t n) {
    if ((d & 1) != 0 || (a & 3) != 0) return;
    const DmemImage& m = state.dmem;
    const std::uint32_t words = whole_words(n);
    for (std::uint32_t i = 0; i < words; ++i) {
        const std::uint32_t v =
            (std::uint32_t{m.at((d >> 1) + 2 * i)} << 16) | m.at((d >> 1) + 2 * i + 1);
        rdram_write_word(state, a + 4 * i, v);
    }
}

void load_buffer(ExtendedState& state, std::uint32_t dmem_offset, std::uint32_t address,
                 std::uint32_t length) {
    load_words(state, dmem_offset, address, length);
}

// Always above the low 4 KB, whatever else the command says.
void load_upper(ExtendedState& state, std::uint32_t address, std::uint32_t length) {
    load_words(state, kLowDmemBytes, address, length);
}

void save_buffer(ExtendedState& state, std::uint32_t dmem_offset, std::uint32_t address,
                 std::uint32_t length) {
    save_words(state, dmem_offset, address, length);
}

}  // namespace veld::extended
