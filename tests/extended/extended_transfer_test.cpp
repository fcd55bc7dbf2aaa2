// Transfers between RDRAM and the working memory, the two RDRAM rules, and writes
// that page_map would send outside the host's image.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include "tests/extended/extended_fixture.h"

namespace veld::extended::test {
namespace {

using Transfer = ExtendedBench;

constexpr Cmd load_cmd(std::uint32_t dmem_offset, std::uint32_t length, std::uint32_t address) {
    return encode::load_buffer(dmem_offset, address, length);
}
constexpr Cmd save_cmd(std::uint32_t dmem_offset, std::uint32_t length, std::uint32_t address) {
    return encode::save_buffer(dmem_offset, address, length);
}

TEST_F(Transfer, LoadBufferCells) {
    struct Case {
        std::uint32_t dmem_offset, length, address;
        std::uint32_t cells_written;  // from cell dmem_offset / 2
    };
    for (const Case c :
         {Case{0x100, 0, 0x400, 0}, Case{0x100, 1, 0x400, 2}, Case{0x100, 4, 0x400, 2},
          Case{0x100, 5, 0x400, 4}, Case{0x100, 8, 0x80000400, 4}, Case{0x100, 8, 0xA0000400, 4},
          Case{0x100, 8, 0xFF800400, 4}}) {
        for (std::uint32_t i = 0; i < 4; ++i) poke(0x400 + 4 * i, 0xA000B000u + 0x00010001u * i);
        for (std::uint32_t k = 0; k < 8; ++k) cell(0x80 + k) = 0x5555;
        run({load_cmd(c.dmem_offset, c.length, c.address)});
        for (std::uint32_t k = 0; k < 8; ++k) {
            const std::uint32_t word = 0xA000B000u + 0x00010001u * (k / 2);
            const std::uint16_t loaded = static_cast<std::uint16_t>(k % 2 == 0 ? word >> 16 : word);
            EXPECT_EQ(cell(0x80 + k), k < c.cells_written ? loaded : 0x5555)
                << "length " << c.length << " address " << std::hex << c.address << " cell " << k;
        }
    }
}

TEST_F(Transfer, LoadAcrossTheEndOfTheImageContinuesAtZero) {
    poke(0x7FFFFC, 0x01020304);
    poke(0x000000, 0x05060708);
    run({load_cmd(0x40, 8, 0x7FFFFC)});
    EXPECT_EQ(samples(0x20, 4), (std::vector<int>{0x0102, 0x0304, 0x0506, 0x0708}));
}

TEST_F(Transfer, MisalignedTransfersAreRefused) {
    poke(0x100, 0x11112222);
    fill_pattern();
    auto before = std::make_unique<ExtendedDmem>(state->dmem);
    place({load_cmd(3, 8, 0x100), load_cmd(0x10, 8, 0x102), load_cmd(0x10, 8, 0x101),
           save_cmd(3, 8, 0x100), save_cmd(0x10, 8, 0x102)});
    const std::vector<std::uint8_t> rdram_before = rdram;
    run_task();
    EXPECT_TRUE(dmem_equals(*before));
    EXPECT_EQ(first_change(rdram_before), -1);
}

TEST_F(Transfer, SaveThroughEachWindowReachesTheSameBytes) {
    for (std::uint32_t address : {0x00000400u, 0x80000400u, 0xA0000400u}) {
        poke(0x400, 0);
        poke(0x404, 0);
        set_samples(0x10, {0x1234, -2, 0x7FFF, 0x0001});
        run({save_cmd(0x20, 8, address)});
        EXPECT_EQ(peek(0x400), 0x1234FFFEu) << std::hex << address;
        EXPECT_EQ(peek(0x404), 0x7FFF0001u) << std::hex << address;
        // And load_buffer from the physical address reads them back.
        set_samples(0x40, {0, 0, 0, 0});
        run({load_cmd(0x80, 8, 0x400)});
        EXPECT_EQ(samples(0x40, 4), (std::vector<int>{0x1234, -2, 0x7FFF, 1}));
    }
}

TEST_F(Transfer, LoadUpperAlwaysFillsFrom4096) {
    for (std::uint32_t i = 0; i < 4; ++i) poke(0x800 + 4 * i, 0x10002000u + i);
    cell(2048 + 8) = 0x7777;
    // Bits 12..23 of w0 hold junk: only the low 12 bits are the length.
    run({encode::word(Id::load_upper, 0xAB, 0xC010, 0x800)});  // junk above the length
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cell(2048 + 2 * i), 0x1000);
        EXPECT_EQ(cell(2048 + 2 * i + 1), 0x2000 + i);
    }
    EXPECT_EQ(cell(2048 + 8), 0x7777);
}

// Each word of a save looks up its own page: a save crossing from the last page of
// the 0x80000000 window into the unmapped page after it stores only the first word.
TEST_F(Transfer, SaveCrossingOutOfAWindowStopsAtThePage) {
    set_samples(0, {0x0A0B, 0x0C0D, 0x0E0F, 0x1011});
    place({save_cmd(0, 8, 0x807FFFFC)});
    std::vector<std::uint8_t> expected = rdram;
    set_host_word(expected.data(), 0x7FFFFC, 0x0A0B0C0D);
    run_task();
    EXPECT_EQ(peek(0x7FFFFC), 0x0A0B0C0Du);
    EXPECT_EQ(first_change(expected), -1);
}

// Addresses outside the three windows: the write is dropped and the RDRAM image (of
// exactly kRdramSize bytes) is untouched; sanitizer builds catch any stray store.
TEST_F(Transfer, WritesOutsideTheWindowsAreDropped) {
    for (std::uint32_t address :
         {0x00800000u, 0x00FFFFFCu, 0x0FFFEFFCu, 0x0FFFF000u, 0x10000000u, 0x80800000u, 0x90000000u,
          0xA0800000u, 0xC0000000u, 0xFFFFEFFCu, 0xFFFFF000u, 0xFFFFFFFCu}) {
        set_samples(0, {0x1111, 0x2222, 0x3333, 0x4444});
        place({save_cmd(0, 4, address)});
        const std::vector<std::uint8_t> before = rdram;
        run_task();
        rdram_write_word(*state, address, 0xDEADBEEF);
        rdram_write_word(*state, address + 2, 0xDEADBEEF);
        EXPECT_EQ(first_change(before), -1) << std::hex << address;
    }
}

// Reads never leave the first 8 MB, whatever the address, aligned or not.
TEST_F(Transfer, ReadsIgnoreHighAddressBits) {
    poke(0x1230, 0xCAFEF00D);
    for (std::uint32_t high : {0x00000000u, 0x00800000u, 0x7F800000u, 0x80000000u, 0xFF800000u}) {
        EXPECT_EQ(rdram_read_word(*state, high | 0x1230), 0xCAFEF00Du) << std::hex << high;
    }
    // The last bytes of the image read as a whole word, never past it.
    poke(0x7FFFFC, 0x01020304);
    EXPECT_EQ(rdram_read_word(*state, 0x7FFFFE), 0x01020304u);
    EXPECT_EQ(rdram_read_word(*state, 0xFFFFFFFF), 0x01020304u);
}

// A DMEM range that runs past the last cell continues at cell 0.
TEST_F(Transfer, DmemRangesWrapAtTheTopOfTheImage) {
    for (std::uint32_t i = 0; i < 4; ++i) poke(0x600 + 4 * i, 0x00010002u + 0x00020002u * i);
    fill_pattern();
    // load_words with an offset near the top (only reachable from adpcm's history).
    load_words(*state, 0x1FFFC, 0x600, 16);
    EXPECT_EQ(cell(0xFFFE), 1);
    EXPECT_EQ(cell(0xFFFF), 2);
    EXPECT_EQ(samples(0, 6), (std::vector<int>{3, 4, 5, 6, 7, 8}));
    save_words(*state, 0x1FFFC, 0x700, 8);
    EXPECT_EQ(peek(0x700), 0x00010002u);
    EXPECT_EQ(peek(0x704), 0x00030004u);
}

// The one-run paths at each end: a run of eight words that ends on the last DMEM cell
// or on the image's last byte, and one that runs a word past either, whose last word
// wraps (DMEM to cell 0; an RDRAM read to offset 0). Words are whole console words,
// their high half in the lower cell; the fixture's guards see any word past either end.
TEST_F(Transfer, RunsEndingOnTheLastCellOrByteAndOneWordPast) {
    struct Edge {
        const char* what;
        std::uint32_t d, a;
        bool save_too;  // a save back to the same words lands where the load came from
    };
    const Edge edges[] = {
        {"DMEM run ends on the last cell", 0x1FFE0, 0x600, true},
        {"DMEM run one word past the last cell", 0x1FFE4, 0x600, true},
        {"RDRAM run ends on the image's last byte", 0x100, 0x7FFFE0, true},
        {"RDRAM read one word past the image", 0x100, 0x7FFFE4, false},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.what);
        fill_pattern();
        for (std::uint32_t i = 0; i < 8; ++i) poke(wrap_rdram(e.a + 4 * i), 0x11112222u * (i + 1));
        load_words(*state, e.d, e.a, 32);
        for (std::uint32_t i = 0; i < 8; ++i) {
            const std::uint32_t v = 0x11112222u * (i + 1);
            EXPECT_EQ(cell((e.d >> 1) + 2 * i), v >> 16) << "word " << i;
            EXPECT_EQ(cell((e.d >> 1) + 2 * i + 1), v & 0xFFFF) << "word " << i;
        }
        EXPECT_EQ(cell((e.d >> 1) + 16),
                  static_cast<std::uint16_t>(((e.d >> 1) + 16) * 0x9E37u + 0x1234u) & 0xFFFF)
            << "the cell after the run";
        if (!e.save_too) continue;
        for (std::uint32_t i = 0; i < 8; ++i) poke(wrap_rdram(e.a + 4 * i), 0);
        save_words(*state, e.d, e.a, 32);
        for (std::uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(peek(wrap_rdram(e.a + 4 * i)), 0x11112222u * (i + 1)) << "word " << i;
    }
}

// The host's image at a host address that console addresses of unmapped pages also
// name, as a 32-bit DLL's image can lie: a write through an entry that nothing set is
// dropped, word by word and as a run, not stored because the sum happens to land
// in the image.
TEST(UnmappedPages, WritesThroughAnEntryNothingSetAreDropped) {
    constexpr std::uintptr_t kLow = 0x40000000;  // page 0x40000: no window, not initiated
    void* mapped = mmap(reinterpret_cast<void*>(kLow), kRdramSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (mapped == MAP_FAILED || reinterpret_cast<std::uintptr_t>(mapped) != kLow) {
        GTEST_SKIP() << "cannot place an image at 0x40000000 in this process";
    }
    auto* image = static_cast<std::uint8_t*>(mapped);
    auto state = std::make_unique<ExtendedState>();
    initiate(*state, image);
    for (std::uint32_t k = 0; k < 64; ++k) state->dmem.at(k) = 0x7777;

    rdram_write_word(*state, 0x40000100, 0x12345678);
    save_words(*state, 0, 0x40000200, 32);
    save_words(*state, 0, 0x40000FF0, 32);  // a run that crosses into the next page
    const std::vector<std::uint8_t> zero(0x2000);
    EXPECT_TRUE(std::equal(zero.begin(), zero.end(), image)) << "an unmapped write landed";

    // The initiated pages still reach the image.
    rdram_write_word(*state, 0x100, 0x12345678);
    EXPECT_EQ(host_word(image, 0x100), 0x12345678u);
    munmap(mapped, kRdramSize);
}

}  // namespace
}  // namespace veld::extended::test
