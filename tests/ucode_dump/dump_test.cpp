// The microcode dump file, written for small fixtures into a temporary folder and
// read back line by line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "abi/host_records.h"
#include "tests/support/temp_dir.h"
#include "ucode_dump/microcode_dump.h"

namespace {

namespace fs = std::filesystem;
using veld::kRdramSize;

// Opens the dump's fixed path as one file in a temporary folder, recording every
// request; the open numbered `fail_at` (1 = first) fails as a missing drive would.
class FolderServices final : public veld::EngineServices {
  public:
    FolderServices() = default;

    void append(const void*, std::uint32_t) override { ADD_FAILURE() << "append"; }
    void message_box(void*, const char*, const char*) override { ADD_FAILURE() << "message"; }
    std::FILE* open_file(const char* path, const char* mode) override {
        opens.push_back(std::string(path) + " " + mode);
        if (opens.size() == fail_at) return nullptr;
        return std::fopen(file().c_str(), mode);
    }

    fs::path file() const { return dir_.path() / "rsp_dump"; }
    std::string contents() const {
        std::string text;
        std::FILE* f = std::fopen(file().c_str(), "rb");
        if (f == nullptr) return text;
        char chunk[65536];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
        std::fclose(f);
        return text;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(contents());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    std::vector<std::string> opens;
    std::size_t fail_at = 0;

  private:
    veld::test::TempDir dir_{"dump"};
};

std::string hex(std::uint32_t v, int width) {
    std::ostringstream out;
    out << std::hex;
    out.width(width);
    out.fill('0');
    out << v;
    return out.str();
}

// LUI AT = n << 16: a word whose listing text the test can build for any n.
std::uint32_t lui_at(std::uint32_t n) {
    return 0x3C010000 | n;
}
std::string lui_at_text(std::uint32_t n) {
    return "LUI       AT = " + hex(n << 16, 8);
}

constexpr std::uint32_t kCode = 0x10000;  // fixture microcode address
constexpr std::uint32_t kData = 0x20000;  // fixture data section address
constexpr std::size_t kInstructionLines = 992;

class MicrocodeDump : public ::testing::Test {
  protected:
    MicrocodeDump() : rdram(kRdramSize) {
        task.microcode_address = kCode;
        task.microcode_data_address = kData;
        for (std::uint32_t i = 0; i < kInstructionLines; ++i) put(kCode + 4 * i, lui_at(i));
        for (std::uint32_t k = 0; k < 0x10000; ++k) put(kData + 4 * k, 0xD0000000 | k);
    }
    void put(std::uint32_t offset, std::uint32_t word) {
        veld::set_host_word(rdram.data(), offset, word);
    }
    std::vector<std::string> dump() {
        veld::dump_microcode(task, rdram.data(), services);
        return services.lines();
    }
    // Data line at `offset` whose four words are the fixture's words k .. k + 3.
    static std::string data_line(const std::string& offset, std::uint32_t k) {
        return offset + ": " + hex(0xD0000000 | k, 8) + " " + hex(0xD0000000 | (k + 1), 8) + " " +
               hex(0xD0000000 | (k + 2), 8) + " " + hex(0xD0000000 | (k + 3), 8);
    }

    std::vector<std::uint8_t> rdram;
    veld::AudioTask task{};
    FolderServices services;
};

TEST_F(MicrocodeDump, OpensTheFixedPathTwiceInTextModes) {
    dump();
    EXPECT_EQ(services.opens, (std::vector<std::string>{"c:/rsp_dump wt", "c:/rsp_dump at"}));
}

TEST_F(MicrocodeDump, HeaderThenOneLinePerWordThenData) {
    put(kCode, 0x00000000);            // NOP
    put(kCode + 4, 0x4A000034);        // no text
    put(kCode + 4 * 991, 0x0C000420);  // JAL with its tab
    task.microcode_data_size = 20;
    const auto lines = dump();
    ASSERT_EQ(lines.size(), 1 + kInstructionLines + 2 + 2);
    EXPECT_EQ(lines[0], "RSP microcode");
    EXPECT_EQ(lines[1], "1080: <00000000>  NOP       ");
    EXPECT_EQ(lines[2], "1084: <4a000034>  ");
    for (std::uint32_t i = 2; i < 991; ++i) {
        ASSERT_EQ(lines[1 + i],
                  hex(0x1080 + 4 * i, 4) + ": <" + hex(lui_at(i), 8) + ">  " + lui_at_text(i));
    }
    EXPECT_EQ(lines[992], "1ffc: <0c000420>  JAL\t    00001080");
    EXPECT_EQ(lines[993], "");
    EXPECT_EQ(lines[994], "RSP data");
    // 20 bytes: two lines, the second showing four whole words.
    EXPECT_EQ(lines[995], data_line("0000", 0));
    EXPECT_EQ(lines[996], data_line("0010", 4));
    EXPECT_EQ(services.contents().find('\r'), std::string::npos);  // the platform's line ends
}

TEST_F(MicrocodeDump, DataLinesForSizes) {
    struct Row {
        std::uint32_t size;
        std::size_t lines;
        std::string last;
    };
    const Row rows[] = {
        {0, 0, "RSP data"},
        {1, 1, data_line("0000", 0)},
        {16, 1, data_line("0000", 0)},
        {17, 2, data_line("0010", 4)},
        {20, 2, data_line("0010", 4)},
        {32, 2, data_line("0010", 4)},
        {0x10010, 0x1001, data_line("10000", 0x4000)},  // five hex digits
    };
    for (const Row& row : rows) {
        task.microcode_data_size = row.size;
        const auto lines = dump();
        ASSERT_EQ(lines.size(), 1 + kInstructionLines + 2 + row.lines) << "size " << row.size;
        EXPECT_EQ(lines.back(), row.last) << "size " << row.size;
        const std::string text = services.contents();
        EXPECT_EQ(text.substr(text.size() - row.last.size() - 1), row.last + "\n");
    }
}

TEST_F(MicrocodeDump, AddressesWrapInsideTheImage) {
    // Microcode two words before the end of RDRAM, unmasked, so word 2 comes from 0.
    task.microcode_address = 0xFF7FFFF8;
    put(kRdramSize - 8, 0x00094080);
    put(kRdramSize - 4, 0x3C011234);
    put(0, 0x0000000D);
    task.microcode_data_address = 0xFFFFFFF8;  // the data section wraps the same way
    put(4, 0x11111111);
    task.microcode_data_size = 16;
    const auto lines = dump();
    ASSERT_EQ(lines.size(), 1 + kInstructionLines + 3);
    EXPECT_EQ(lines[1], "1080: <00094080>  SLL       T0 = T1<<2");
    EXPECT_EQ(lines[2], "1084: <3c011234>  LUI       AT = 12340000");
    EXPECT_EQ(lines[3], "1088: <0000000d>  BREAK");
    EXPECT_EQ(lines.back(), "0000: 00094080 3c011234 0000000d 11111111");
}

TEST_F(MicrocodeDump, WordStraddlingTheEndReadsTheLastWholeWord) {
    task.microcode_address = kRdramSize - 2;
    put(kRdramSize - 4, 0x0000000D);
    const auto lines = dump();
    ASSERT_GT(lines.size(), 1u);
    EXPECT_EQ(lines[1], "1080: <0000000d>  BREAK");
}

TEST_F(MicrocodeDump, HugeDataSizeStopsAtTheImage) {
    // Past 8 MB the lines would only repeat the image; the dump covers it once.
    task.microcode_data_address = 0;
    task.microcode_data_size = 0xFFFFFFFF;
    put(kRdramSize - 16, 0xAAAAAAAA);
    put(kRdramSize - 4, 0xBBBBBBBB);
    const auto lines = dump();
    ASSERT_EQ(lines.size(), 1 + kInstructionLines + 2 + kRdramSize / 16);
    EXPECT_EQ(lines.back(), "7ffff0: aaaaaaaa 00000000 00000000 bbbbbbbb");
}

TEST_F(MicrocodeDump, DataSizeIsClampedFromTheFirstBytePastTheImage) {
    // At the image's size every line is asked for; one byte more is clamped to it,
    // not given a line of its own.
    put(kRdramSize - 4, 0xBBBBBBBB);
    for (const std::uint32_t size : {kRdramSize, kRdramSize + 1}) {
        task.microcode_data_address = 0;
        task.microcode_data_size = size;
        const auto lines = dump();
        ASSERT_EQ(lines.size(), 1 + kInstructionLines + 2 + kRdramSize / 16) << "size " << size;
        EXPECT_EQ(lines.back().substr(0, 8), "7ffff0: ") << "size " << size;
        EXPECT_EQ(lines.back().substr(lines.back().size() - 8), "bbbbbbbb") << "size " << size;
    }
}

TEST_F(MicrocodeDump, FirstOpenFailsNothingWritten) {
    services.fail_at = 1;
    dump();
    EXPECT_EQ(services.opens.size(), 1u);
    EXPECT_FALSE(fs::exists(services.file()));
}

TEST_F(MicrocodeDump, AppendOpenFailsHeaderOnly) {
    services.fail_at = 2;
    dump();
    EXPECT_EQ(services.opens.size(), 2u);
    EXPECT_EQ(services.contents(), "RSP microcode\n");
}

TEST_F(MicrocodeDump, SecondDumpReplacesTheFile) {
    task.microcode_data_size = 0x10010;
    dump();
    task.microcode_data_size = 0;
    const auto lines = dump();
    EXPECT_EQ(lines.size(), 1 + kInstructionLines + 2);
}

TEST_F(MicrocodeDump, NoImageNoFile) {
    veld::dump_microcode(task, nullptr, services);
    EXPECT_TRUE(services.opens.empty());
}

}  // namespace
