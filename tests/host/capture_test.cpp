// Capture files: the layout written by hand here is the documented one, so the
// reader and writer are checked against it rather than against each other.
#include "host/capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include "tests/support/temp_dir.h"

namespace veld::host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the value least significant byte first by shifting, so the files built by hand come out
// alike whatever the machine's own byte order: 0x1000 becomes 00 10 00 00.
void u32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites a field in place and leaves the file's length alone. The indexing is unchecked, so
// the four bytes from `at` on must already exist.
void set_u32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void set_u64(Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One task, one change of 4 bytes. Offsets: header 0-47; RDRAM length 48, bytes
// 52-59; task count 60; change count 64; change offset 68, length 72, bytes
// 76-79; task header 80-143.
Bytes hand_made_file() {
    Bytes f(48, 0);
    // The array is nine bytes long with its terminating null; the copy takes only the eight that
    // belong in the file.
    const char magic[] = "VELDCAP\x1a";
    std::memcpy(f.data(), magic, 8);
    f[8] = 1;    // version
    f[10] = 48;  // header size
    std::memcpy(&f[16], "extended", 8);
    // The body's size, unpacked at 32 and as stored at 40. A plain file has 96 in both: 4+8 for
    // the RDRAM, 4 for the task count, 4 for the change count, 4+4+4 for the change and 64 for the
    // task header. With the 48 header bytes the file is 144 long.
    set_u64(f, 32, 96);
    set_u64(f, 40, 96);
    u32(f, 8);
    for (std::uint8_t b = 1; b <= 8; ++b) f.push_back(b);
    u32(f, 1);
    u32(f, 1);
    u32(f, 0x1000);
    u32(f, 4);
    const Bytes changed = {0xAA, 0xBB, 0xCC, 0xDD};
    f.insert(f.end(), changed.begin(), changed.end());
    // Sixteen different words, so that a header field read from the wrong place shows: word 12
    // holds 0x10C and word 13 holds 0x10D.
    for (std::uint32_t w = 0; w < 16; ++w) u32(f, 0x100 + w);
    return f;
}

// The content of hand_made_file() built without the reader or the writer. The two functions have
// to be changed together, since the tests compare one with the other.
Capture hand_made_capture() {
    Capture c;
    c.command_set = "extended";
    c.initial_rdram = {1, 2, 3, 4, 5, 6, 7, 8};
    CaptureTask t;
    t.changes.push_back({0x1000, {0xAA, 0xBB, 0xCC, 0xDD}});
    std::uint32_t words[16];
    for (std::uint32_t w = 0; w < 16; ++w) words[w] = 0x100 + w;
    std::memcpy(&t.header, words, sizeof words);
    c.tasks.push_back(t);
    return c;
}

TEST(Capture, ReadsTheDocumentedLayout) {
    const Capture c = parse_capture(hand_made_file());
    EXPECT_EQ(c, hand_made_capture());
    EXPECT_EQ(c.tasks[0].header.list_address, 0x10Cu);
    EXPECT_EQ(c.tasks[0].header.list_size, 0x10Du);
}

TEST(Capture, WritesTheDocumentedLayout) {
    // The version has to be given because the writer's default is 2, while byte 8 of the hand-made
    // file says 1.
    EXPECT_EQ(serialize_capture(hand_made_capture(), {.compress = false, .version = 1}),
              hand_made_file());
}

TEST(Capture, RoundTripsCompressedAndPlain) {
    Capture c;
    c.command_set = "rsp00";
    c.initial_rdram.assign(kRdramSize, 0);
    for (std::size_t i = 0; i < kRdramSize; i += 4093)
        c.initial_rdram[i] = static_cast<std::uint8_t>(i);
    for (std::uint32_t t = 0; t < 5; ++t) {
        CaptureTask task;
        task.header.list_address = 0x1000 * t;
        task.header.list_size = 8 * t;
        // Task t carries t changes, so the first has none and the fifth has four. With k = 0 a
        // change ends on the image's last byte; with k = 3 it begins 16 bytes before the end.
        for (std::uint32_t k = 0; k < t; ++k)
            task.changes.push_back(
                {kRdramSize - 4 * (k + 1), Bytes(4, static_cast<std::uint8_t>(t))});
        c.tasks.push_back(task);
    }
    c.tasks.push_back({});  // a task without changes
    for (bool compress : {false, true}) {
        const Bytes file = serialize_capture(c, {.compress = compress});
        EXPECT_EQ(file[12], compress ? 1 : 0);
        EXPECT_EQ(parse_capture(file), c) << "compress " << compress;
    }
    // The mostly zero image compresses to a small fraction.
    EXPECT_LT(serialize_capture(c, {.compress = true}).size(), kRdramSize / 20);
}

TEST(Capture, FilesRoundTripAndErrorsNameThePath) {
    const veld::test::TempDir dir("capture");
    const auto path = dir.file("test.vcap");
    write_capture(path, hand_made_capture());
    EXPECT_EQ(read_capture(path), hand_made_capture());
    Bytes bad = hand_made_file();
    // The change now claims 1000 bytes, but only 68 lie between its first byte at 76 and the
    // file's end at 144. The reader has to blame the length field at 72.
    set_u32(bad, 72, 1000);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
    try {
        read_capture(path);
        ADD_FAILURE() << "damaged capture accepted";
    } catch (const CaptureError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("offset 72"), std::string::npos) << e.what();
    }
    std::filesystem::remove(path);
    EXPECT_THROW(read_capture(path), std::runtime_error);
}

struct Corruption {
    const char* what;
    void (*damage)(Bytes&);
    // Where the reader must place the damage: the field that makes the impossible claim, or the
    // file's end when what should follow is missing.
    std::uint64_t offset;
};

// A body cut short, with the header's sizes made to agree, so the body walk meets the end.
void cut_body(Bytes& f, std::size_t size) {
    // The size must be at least 48, or the subtraction below wraps. Without the two corrected
    // sizes the reader would stop at the file's length, as in the row "cut in the body", and not
    // reach the field under test.
    f.resize(size);
    set_u64(f, 32, size - 48);
    set_u64(f, 40, size - 48);
}

// The limits follow from the 144 bytes. After the RDRAM length 92 remain, so 93 is refused there
// while 92 passes and leaves no task count. A task needs at least 4+64 bytes, so two do not fit
// into the 80 after offset 64. A change needs at least 8, so ten do not fit into the 76 after
// offset 68. Nine do, and then the second change's length is read from 84, inside the old task
// header, as 0x101.
const Corruption kCorruptions[] = {
    {"bad magic", [](Bytes& f) { f[0] = 'X'; }, 0},
    {"unknown version", [](Bytes& f) { f[8] = 3; }, 8},
    {"unknown flag", [](Bytes& f) { f[12] = 4; }, 12},
    {"hint not terminated", [](Bytes& f) { std::memset(&f[16], 'x', 16); }, 31},
    {"cut in the header", [](Bytes& f) { f.resize(20); }, 20},
    {"empty file", [](Bytes& f) { f.clear(); }, 0},
    {"cut in the body", [](Bytes& f) { f.resize(100); }, 100},
    {"plain body size differs", [](Bytes& f) { set_u64(f, 32, 95); }, 32},
    {"bytes after the body", [](Bytes& f) { f.push_back(0); }, 144},
    {"body cut in the RDRAM length", [](Bytes& f) { cut_body(f, 50); }, 48},
    {"body cut in the changed bytes: the task no longer fits", [](Bytes& f) { cut_body(f, 78); },
     60},
    {"body cut in the task header", [](Bytes& f) { cut_body(f, 143); }, 80},
    {"RDRAM length past the image", [](Bytes& f) { set_u32(f, 48, kRdramSize + 1); }, 48},
    {"RDRAM length past the rest", [](Bytes& f) { set_u32(f, 48, 93); }, 48},
    {"RDRAM length the whole rest: the task count is missing", [](Bytes& f) { set_u32(f, 48, 92); },
     144},
    {"task count past the rest", [](Bytes& f) { set_u32(f, 60, 0xFFFFFFFF); }, 60},
    {"two tasks, room for one", [](Bytes& f) { set_u32(f, 60, 2); }, 60},
    {"change count past the rest", [](Bytes& f) { set_u32(f, 64, 0x10000000); }, 64},
    {"change count one past the rest", [](Bytes& f) { set_u32(f, 64, 10); }, 64},
    {"change count at the rest: the second change's length does not fit",
     [](Bytes& f) { set_u32(f, 64, 9); }, 84},
    {"range past the image", [](Bytes& f) { set_u32(f, 68, kRdramSize - 2); }, 68},
    {"range one byte past the image", [](Bytes& f) { set_u32(f, 68, kRdramSize - 3); }, 68},
    {"range wrapping 32 bits", [](Bytes& f) { set_u32(f, 68, 0xFFFFFFFE); }, 68},
    {"change length past the rest", [](Bytes& f) { set_u32(f, 72, 1000); }, 72},
    {"change length one past the rest", [](Bytes& f) { set_u32(f, 72, 69); }, 72},
    {"change length the whole rest: the task header is missing",
     [](Bytes& f) { set_u32(f, 72, 68); }, 144},
    {"no change at all, bytes left", [](Bytes& f) { set_u32(f, 64, 0); }, 132},
};

TEST(Capture, RefusesDamageAtItsOffset) {
    for (const Corruption& c : kCorruptions) {
        // Damage starts from a fresh file each time, so rows do not add up.
        Bytes f = hand_made_file();
        c.damage(f);
        try {
            parse_capture(f);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const CaptureError& e) {
            EXPECT_EQ(e.offset(), c.offset) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("offset " + std::to_string(c.offset)),
                      std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

// Each field at the last value the reader takes: the file still reads.
TEST(Capture, TakesEachFieldAtItsLimit) {
    {
        Bytes f = hand_made_file();
        set_u32(f, 68, kRdramSize - 4);  // the change ends on the image's last byte
        EXPECT_EQ(parse_capture(f).tasks[0].changes[0].offset, kRdramSize - 4);
    }
    {
        Bytes f = hand_made_file();
        std::memset(&f[16], 'x', 15);  // the longest hint, terminated by its 16th byte
        EXPECT_EQ(parse_capture(f).command_set, std::string(15, 'x'));
    }
}

TEST(Capture, RefusesDamagedCompressedBodies) {
    const Bytes good = serialize_capture(hand_made_capture(), {.compress = true, .version = 1});
    // The undamaged file must read first; otherwise the refusals below would prove nothing about
    // the damage.
    ASSERT_EQ(parse_capture(good), hand_made_capture());
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    };
    // The true unpacked size is 96, so 97 and 95 each miss it by one.
    const Case cases[] = {
        {"claims a longer body", [](Bytes& f) { set_u64(f, 32, 97); }},
        {"claims a shorter body", [](Bytes& f) { set_u64(f, 32, 95); }},
        {"claims a huge body", [](Bytes& f) { set_u64(f, 32, ~std::uint64_t{0}); }},
        {"frame cut short",
         [](Bytes& f) {
             // The stored size is corrected after the cut, so the file's length agrees with its
             // header and the fault is left for the decompressor to find.
             f.resize(f.size() - 3);
             set_u64(f, 40, f.size() - 48);
         }},
        {"frame garbled",
         [](Bytes& f) {
             for (std::size_t i = 48; i < f.size(); ++i) f[i] ^= 0x5A;
         }},
    };
    for (const Case& c : cases) {
        Bytes f = good;
        c.damage(f);
        EXPECT_THROW(parse_capture(f), CaptureError) << c.what;
    }
    // A claimed size no frame of this length can reach is refused before any
    // memory is set aside for it.
    Bytes f = good;
    // The limit is 65536 times the frame's length plus 64: a frame of 60 bytes could claim up to
    // 124 * 65536 = 8126464. One more is refused at the size field itself.
    set_u64(f, 32, (f.size() - 48 + 64) * 65536 + 1);
    try {
        parse_capture(f);
        ADD_FAILURE() << "impossible body size accepted";
    } catch (const CaptureError& e) {
        EXPECT_EQ(e.offset(), 32u) << e.what();
    }
    // At exactly the limit the size is believed and the frame is found too short.
    set_u64(f, 32, (f.size() - 48 + 64) * 65536);
    try {
        parse_capture(f);
        ADD_FAILURE() << "body shorter than its size accepted";
    } catch (const CaptureError& e) {
        EXPECT_GT(e.offset(), 48u) << e.what();
    }
}

TEST(Capture, WriterRefusesWhatTheReaderWould) {
    Capture c = hand_made_capture();
    // The change is four bytes long, so starting three before the end it runs one byte past the
    // image.
    c.tasks[0].changes[0].offset = kRdramSize - 3;
    EXPECT_THROW(serialize_capture(c), std::invalid_argument);
    c = hand_made_capture();
    c.command_set = "a-very-long-command-set";
    EXPECT_THROW(serialize_capture(c), std::invalid_argument);
    c.command_set = std::string(16, 'x');  // one past the longest hint
    EXPECT_THROW(serialize_capture(c), std::invalid_argument);
    c.command_set = std::string(15, 'x');
    EXPECT_EQ(parse_capture(serialize_capture(c, {.compress = false})).command_set, c.command_set);
    c = hand_made_capture();
    c.initial_rdram.assign(kRdramSize + 1, 0);
    EXPECT_THROW(serialize_capture(c), std::invalid_argument);
}

}  // namespace
}  // namespace veld::host
