// The capture reader: what the writer writes reads back; a capture cut at any byte
// reads exactly its whole records and says it was cut; damage of every kind the
// format can tell is refused at its offset. Hostile files are made here by a small
// generator of checked records, not stored.
#include "capture/capture_reader.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "capture/capture_format.h"
#include "tests/capture/zstd_blocks.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace veld::capture {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_bytes(const std::string& path) {
    return test::read_whole_file_bytes(path);
}

// What a record says, copied out of the reader's views.
struct Seen {
    // Only the fields that belong to the kind are filled. The others keep their empty or zero
    // values, so the defaulted comparison can cover every field for every kind.
    RecordKind kind;
    Bytes bytes;  // image, or buffer
    std::vector<std::pair<std::uint32_t, Bytes>> changes;
    // The one word of a task's header that is kept; write_sample gives each task a different one.
    std::uint32_t list_size = 0;
    AiEvent event{};
    std::uint32_t dac_rate = 0;
    bool operator==(const Seen&) const = default;
};

struct ReadResult {
    std::vector<Seen> records;
    // Empty when the capture was closed properly.
    std::optional<CutPoint> cut;
};

// Drains the reader and asks for the cut only once next() has returned false. A CaptureError is
// not caught here, so the tests for damaged input see it with its offset.
ReadResult read_all(StreamReader& r) {
    ReadResult out;
    RecordView v;
    // The same RecordView serves every record, so whatever is to outlive the next call must be
    // copied into Seen first.
    while (r.next(v)) {
        Seen s{v.kind, {}, {}, 0, {}, 0};
        if (v.kind == RecordKind::initial_rdram) s.bytes.assign(v.image.begin(), v.image.end());
        if (v.kind == RecordKind::task) {
            for (ChangeView c : v.changes)
                s.changes.push_back({c.offset, Bytes(c.bytes.begin(), c.bytes.end())});
            s.list_size = v.header.list_size;
        }
        if (v.kind == RecordKind::ai_event) {
            s.bytes.assign(v.buffer.begin(), v.buffer.end());
            s.event = v.event;
            s.dac_rate = v.registers.dac_rate;
        }
        out.records.push_back(std::move(s));
    }
    out.cut = r.cut();
    return out;
}

// The name given here is the one the refusal tests look for in front of the error text.
ReadResult read_all(const Bytes& file) {
    auto r = StreamReader::from_bytes(file, "test.vcap");
    return read_all(*r);
}

// A small capture of every record kind, flushed after each record; `ends` gets
// the file's size after each flush, so record i is whole in a file cut to
// ends[i] bytes or more.
std::vector<Seen> write_sample(const std::string& path, bool compress,
                               std::vector<std::uint64_t>& ends, std::size_t image_size = 64) {
    // The expected records are built beside the calls to the writer, in the same order, so entry i
    // here matches ends[i].
    std::vector<Seen> expected;
    std::string error;
    auto w = StreamWriter::create(path, {.command_set = "rsp00", .compress = compress}, error);
    EXPECT_NE(w, nullptr) << error;
    // The flush has to come before the size is taken, or bytes still held by the writer would be
    // missing from it and the record would seem to end too early.
    auto mark = [&] {
        EXPECT_TRUE(w->flush());
        ends.push_back(std::filesystem::file_size(path));
    };
    Bytes image(image_size);
    // The product is cut to a byte: index 36 gives 252 and index 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_TRUE(w->initial_rdram(image));
    expected.push_back({RecordKind::initial_rdram, image, {}, 0, {}, 0});
    mark();
    for (std::uint32_t t = 0; t < 4; ++t) {
        const Bytes a(8 + t, static_cast<std::uint8_t>(0x10 + t));
        const Bytes b(3, static_cast<std::uint8_t>(0x20 + t));
        // The first change grows from 8 to 11 bytes, so lengths that are not multiples of four are
        // covered. The second fills the last three bytes of the 8 MB image: 0x7FFFFD + 3 =
        // 0x800000.
        const ChangeView c[] = {{0x100 * t, a}, {0x7FFFFD, b}};
        AudioTask h{};
        h.list_size = 8 * t;
        // Tasks 0 and 2 carry both changes, tasks 1 and 3 only the first.
        EXPECT_TRUE(w->task(std::span(c).first(t % 2 == 0 ? 2 : 1), h));
        Seen s{RecordKind::task, {}, {{0x100 * t, a}}, 8 * t, {}, 0};
        if (t % 2 == 0) s.changes.push_back({0x7FFFFD, b});
        expected.push_back(s);
        mark();
        const Bytes samples(16, static_cast<std::uint8_t>(t));
        // The rate 1000 + t differs from event to event, so two events in the wrong order would
        // not compare equal.
        EXPECT_TRUE(
            w->ai_event(AiEvent::length_changed, {0x1000, 16, 1, 0, 1000 + t, 15}, samples));
        expected.push_back(
            {RecordKind::ai_event, samples, {}, 0, AiEvent::length_changed, 1000 + t});
        mark();
    }
    // A rate change goes without a buffer; the reader refuses one that has any.
    EXPECT_TRUE(w->ai_event(AiEvent::dac_rate_changed, {0, 0, 0, 0, 1520, 15}, {}));
    expected.push_back({RecordKind::ai_event, {}, {}, 0, AiEvent::dac_rate_changed, 1520});
    mark();
    // Closing comes after the last mark, so the end record lies past ends.back(). A file cut
    // exactly there holds all ten records and is still not closed.
    EXPECT_TRUE(w->close());
    return expected;
}

TEST(CaptureReader, ReadsWhatTheWriterWrote) {
    const test::TempDir dir("capture");
    for (bool compress : {false, true}) {
        const std::string path = dir.file(compress ? "z.vcap" : "p.vcap");
        std::vector<std::uint64_t> ends;
        const std::vector<Seen> expected = write_sample(path, compress, ends);
        auto r = StreamReader::open(path);
        EXPECT_EQ(r->header().version, 2);
        EXPECT_EQ(r->header().compressed, compress);
        EXPECT_EQ(r->header().command_set, "rsp00");
        const ReadResult got = read_all(*r);
        EXPECT_EQ(got.records, expected) << "compress " << compress;
        EXPECT_FALSE(got.cut.has_value()) << got.cut->where;
        EXPECT_EQ(r->tasks(), 4u);
        // Four length changes, one per task, and the single rate change at the end.
        EXPECT_EQ(r->events(), 5u);
        // The reader must have consumed the file to its last byte, the end record and any closing
        // bytes of the compressed stream included.
        EXPECT_EQ(r->bytes_read(), std::filesystem::file_size(path));
    }
}

// Every cut of the file: shorter than the header, refused as cut in the header;
// otherwise exactly the records whole before the cut, and a cut point.
void check_every_cut(const Bytes& file, const std::vector<Seen>& expected,
                     const std::vector<std::uint64_t>& ends, const std::vector<std::size_t>& cuts,
                     const char* what) {
    for (std::size_t n : cuts) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        // Without a whole header there is nothing to read records by, so such a file is refused
        // and not reported as a cut.
        if (n < format::kHeader2Size) {
            EXPECT_THROW(read_all(cut), CaptureError) << what << " cut at " << n;
            continue;
        }
        // Counts the records whose end lies at or before the cut. With n equal to ends[2] three
        // are whole; one byte less leaves two.
        std::size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= n) ++whole;
        try {
            const ReadResult got = read_all(cut);
            ASSERT_EQ(got.records.size(), whole) << what << " cut at " << n;
            EXPECT_TRUE(std::equal(got.records.begin(), got.records.end(), expected.begin()))
                << what << " cut at " << n;
            // This holds even when n falls exactly on a record's end, because the end record is
            // still missing.
            ASSERT_TRUE(got.cut.has_value()) << what << " cut at " << n;
            EXPECT_EQ(got.cut->file_size, n);
            EXPECT_FALSE(got.cut->where.empty());
        } catch (const CaptureError& e) {
            // A refusal is recorded without leaving the loop, so the remaining cuts are still
            // tried. The ASSERT lines above do leave the function at the first mismatch.
            ADD_FAILURE() << what << " cut at " << n << " refused: " << e.what();
        }
    }
}

TEST(CaptureReader, ACutAtAnyByteReadsEveryWholeRecordBeforeIt) {
    const test::TempDir dir("capture");
    for (bool compress : {false, true}) {
        const std::string path = dir.file(compress ? "z.vcap" : "p.vcap");
        std::vector<std::uint64_t> ends;
        const std::vector<Seen> expected = write_sample(path, compress, ends);
        const Bytes file = read_bytes(path);
        std::vector<std::size_t> cuts;
        // Stops one short of the full size, since the whole file is closed and would have no cut.
        // Sizes 0 to 39 exercise the header branch.
        for (std::size_t n = 0; n < file.size(); ++n) cuts.push_back(n);
        check_every_cut(file, expected, ends, cuts, compress ? "compressed" : "plain");
    }
}

TEST(CaptureReader, ACutLargeCaptureReadsItsWholeRecords) {
    // A full image first, so cuts fall inside a large record and the zstd stream
    // has many blocks: every few hundred bytes of the start, then at random.
    const test::TempDir dir("capture");
    for (bool compress : {false, true}) {
        const std::string path = dir.file(compress ? "z.vcap" : "p.vcap");
        std::vector<std::uint64_t> ends;
        const std::vector<Seen> expected = write_sample(path, compress, ends, kRdramSize);
        const Bytes file = read_bytes(path);
        std::vector<std::size_t> cuts;
        // The step of 293 reaches up to 20000 bytes, at most 69 cuts, and lands at changing
        // positions relative to blocks with power-of-two sizes.
        for (std::size_t n = 0; n < std::min<std::size_t>(file.size(), 20000); n += 293)
            cuts.push_back(n);
        // A fixed seed makes the same 40 random values on each run, so a failing cut can be
        // reproduced.
        std::mt19937 random(7);
        for (int i = 0; i < 40; ++i) cuts.push_back(random() % file.size());
        check_every_cut(file, expected, ends, cuts, compress ? "compressed" : "plain");
    }
}

TEST(CaptureReader, SaysWhereACutFell) {
    const test::TempDir dir("capture");
    const std::string path = dir.file("p.vcap");
    std::vector<std::uint64_t> ends;
    write_sample(path, false, ends);
    const Bytes file = read_bytes(path);
    struct Case {
        std::size_t size;
        const char* where;
        std::uint64_t record_offset;
    };
    // A record head is 12 bytes, so 5 bytes past a record's end stops in the next head and 20
    // bytes stops 8 bytes into its payload. The offset expected is where the incomplete record
    // begins, not where the file stops.
    const Case cases[] = {
        {ends[0], "after the last whole record", ends[0]},
        {ends[0] + 5, "inside a record head", ends[0]},
        {ends[0] + 20, "inside a task record", ends[0]},
        {ends[1] + 20, "inside an audio interface event record", ends[1]},
        {static_cast<std::size_t>(ends.back()) + 3, "inside a record head", ends.back()},
        {file.size() - 1, "inside the end record", ends.back()},
    };
    for (const Case& c : cases) {
        const ReadResult got =
            read_all(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.size)));
        ASSERT_TRUE(got.cut.has_value()) << c.where;
        EXPECT_NE(got.cut->where.find(c.where), std::string::npos) << got.cut->where;
        EXPECT_EQ(got.cut->record_offset, c.record_offset) << c.where;
    }
}

TEST(CaptureReader, ZerosAfterTheLastWholeRecordAreACutAndAnythingElseDamage) {
    // A machine that lost power can leave a file longer than what reached the disk.
    const test::TempDir dir("capture");
    for (bool compress : {false, true}) {
        const std::string path = dir.file(compress ? "z.vcap" : "p.vcap");
        std::vector<std::uint64_t> ends;
        const std::vector<Seen> expected = write_sample(path, compress, ends);
        Bytes file = read_bytes(path);
        // Records 0 to 4 are the image, task, event, task and event.
        file.resize(ends[4]);  // five whole records, not closed
        file.resize(file.size() + 5000, 0);
        const ReadResult got = read_all(file);
        EXPECT_EQ(got.records.size(), 5u) << "compress " << compress;
        ASSERT_TRUE(got.cut.has_value()) << "compress " << compress;
        // The wording is checked only for the plain file; for the compressed one it is enough that
        // a cut is reported.
        if (!compress) {
            EXPECT_NE(got.cut->where.find("zero bytes"), std::string::npos) << got.cut->where;
        }
        // Uncompressed, a byte that is not zero makes it damage. (In a zstd stream
        // zeros are empty blocks, and what ends them begins a block the file cuts.)
        if (!compress) {
            // A single nonzero byte at the very end is enough, so the reader has to look at the
            // whole tail before it calls it a cut.
            file.back() = 1;
            EXPECT_THROW(read_all(file), CaptureError);
        }
    }
}

// ---- hostile captures, generated

void put32(Bytes& b, std::uint32_t v) {
    // Lowest byte first: 0x04030201 is appended as 1, 2, 3, 4.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes in place and does not grow the buffer, so at + 4 must not pass its size.
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
    format::set_u32(b.data() + at, v);
}

// Builds the 40-byte version 2 header: magic at 0, version at 8, header size at 10, flags at 12,
// hint in 16 to 31, a reserved word at 32 and the check at 36. The check covers the 36 bytes
// before it, so it is written last.
Bytes header2(std::uint32_t flags = 0, const char* hint = "extended") {
    Bytes h(40, 0);
    std::memcpy(h.data(), "VELDCAP\x1a", 8);
    h[8] = 2;
    h[10] = 40;
    set32(h, 12, flags);
    // No terminator is copied; the zeros already there provide it, so a valid hint has at most 15
    // characters.
    std::memcpy(&h[16], hint, std::strlen(hint));
    set32(h, 36, format::crc32(std::span(h).first(36)));
    return h;
}
// Appends a record whose checks are right whatever it claims, so that a forged payload gets past
// them to the check under test. The head's check covers only type and length, the payload has its
// own. An 8-byte payload makes 12 + 8 + 4 = 24 bytes.
void record(Bytes& f, std::uint32_t type, const Bytes& payload) {
    Bytes head;
    put32(head, type);
    put32(head, static_cast<std::uint32_t>(payload.size()));
    put32(head, format::crc32(head));
    f.insert(f.end(), head.begin(), head.end());
    f.insert(f.end(), payload.begin(), payload.end());
    put32(f, format::crc32(payload));
}
// One change followed by the 64-byte task header. The length claimed and the bytes really present
// are separate arguments, so a caller can make them disagree. With 4 bytes present the payload is
// 12 + 4 + 64 = 80 bytes.
Bytes task_payload(std::uint32_t offset, std::uint32_t length, std::size_t bytes_present) {
    Bytes p;
    put32(p, 1);
    put32(p, offset);
    put32(p, length);
    p.insert(p.end(), bytes_present, 0xAB);
    for (int w = 0; w < 16; ++w) put32(p, static_cast<std::uint32_t>(w));
    return p;
}
Bytes end_payload(std::uint32_t tasks, std::uint32_t events) {
    Bytes p;
    put32(p, tasks);
    put32(p, events);
    return p;
}
// The event, six register words and the claimed buffer length take 32 bytes before the buffer. The
// claim sits 28 bytes into the payload, which for a first record is byte 52 + 28 = 80 of the file.
Bytes event_payload(std::uint32_t event, std::uint32_t buffer_claim, std::size_t buffer_present) {
    Bytes p;
    put32(p, event);
    for (int r = 0; r < 6; ++r) put32(p, 0);
    put32(p, buffer_claim);
    p.insert(p.end(), buffer_present, 1);
    return p;
}
// Header, one task of 4 changed bytes, the end: 40 | 12+80+4 | 12+8+4 = 160 bytes.
Bytes good_file() {
    // The task record starts at 40, its payload at 52 and its payload check at 132; the end record
    // follows at 136. The cases below damage bytes at these positions.
    Bytes f = header2();
    record(f, 2, task_payload(0x1000, 4, 4));
    record(f, 4, end_payload(1, 0));
    return f;
}

// One damaged capture, built on demand by a function without captures, and the byte offset the
// refusal must name.
struct Hostile {
    const char* what;
    Bytes (*make)();
    std::uint64_t offset;  // where the reader must say the damage lies
};

// Within a first task record the change count lies at 52, the change's offset at 56, its length at
// 60 and its bytes from 64. Header cases that leave the header check stale still expect the
// changed field's own offset, so the fields must be judged before the check.
const Hostile kHostile[] = {
    {"bad magic",
     [] {
         Bytes f = good_file();
         f[1] = 'X';
         return f;
     },
     0},
    {"version 3",
     [] {
         Bytes f = good_file();
         f[8] = 3;
         return f;
     },
     8},
    {"header size",
     [] {
         Bytes f = good_file();
         f[10] = 48;
         return f;
     },
     10},
    {"unknown flag",
     [] {
         Bytes f = good_file();
         f[12] = 4;  // bit 2: bits 0 (zstd) and 1 (every AI call) are known
         return f;
     },
     12},
    {"hint not terminated",
     [] {
         Bytes f = good_file();
         // Fills all 16 bytes of the hint, and the report names the last of them, 16 + 15 = 31.
         std::memset(&f[16], 'x', 16);
         return f;
     },
     31},
    {"reserved word set",
     [] {
         Bytes f = good_file();
         // Any byte of the reserved word may be the one set; the report names the word's start.
         f[33] = 1;
         return f;
     },
     32},
    {"header check",
     [] {
         Bytes f = good_file();
         // Changes a letter of the hint and leaves it terminated, so no field is wrong and only
         // the check at 36 can tell.
         f[20] ^= 1;
         return f;
     },
     36},
    {"record type damaged",
     [] {
         Bytes f = good_file();
         f[40] = 9;
         return f;
     },
     40},
    {"record length damaged",
     [] {
         Bytes f = good_file();
         // The length goes from 80 to 64, a plausible value. The head's check fails, so the
         // record's start is named and not the length field at 44.
         f[44] ^= 0x10;
         return f;
     },
     40},
    {"record length past the limit, check forged",
     [] {
         Bytes f = header2();
         Bytes head;
         put32(head, 2);
         // With the head's check valid, the length itself must be judged. It has to be refused
         // before the reader looks for that much data, or the file would pass for one cut inside a
         // record.
         put32(head, 0xFFFFFFF0);
         put32(head, format::crc32(head));
         f.insert(f.end(), head.begin(), head.end());
         f.resize(f.size() + 100);
         return f;
     },
     44},
    {"unknown type, checks forged",
     [] {
         Bytes f = header2();
         record(f, 7, {});
         return f;
     },
     40},
    {"payload damaged",
     [] {
         Bytes f = good_file();
         // This byte is the claimed change length, which goes from 4 to 68. The answer is 132 and
         // not 60 because the payload's check comes before its contents are read.
         f[60] ^= 0x40;
         return f;
     },
     132},
    {"payload check damaged",
     [] {
         Bytes f = good_file();
         f[133] ^= 1;
         return f;
     },
     132},
    {"task too short for its header",
     [] {
         Bytes f = header2();
         // A task needs at least 68 bytes, the change count and the 64-byte header.
         record(f, 2, Bytes(60, 0));
         return f;
     },
     52},
    {"change past the image",
     [] {
         Bytes f = header2();
         // The change starts inside the image and ends two bytes past it.
         record(f, 2, task_payload(kRdramSize - 2, 4, 4));
         return f;
     },
     56},
    {"change wrapping 32 bits",
     [] {
         Bytes f = header2();
         // In 32 bits 0xFFFFFFFE + 4 wraps to 2, which a plain comparison with the image size
         // would accept.
         record(f, 2, task_payload(0xFFFFFFFE, 4, 4));
         return f;
     },
     56},
    {"change length past the record",
     [] {
         Bytes f = header2();
         record(f, 2, task_payload(0, 1000, 4));
         return f;
     },
     60},
    {"bytes between the changes and the header",
     [] {
         Bytes f = header2();
         // The change claims 4 of the 8 bytes, so it ends at 68 and leaves 68 bytes where exactly
         // 64 belong to the header.
         record(f, 2, task_payload(0, 4, 8));
         return f;
     },
     68},
    {"change count past the record",
     [] {
         Bytes f = header2();
         Bytes p = task_payload(0, 4, 4);
         // Every change needs 8 bytes for its offset and length, so this count would need 2 GB of
         // payload. The count itself is named, before any change is read.
         set32(p, 0, 0x10000000);
         record(f, 2, p);
         return f;
     },
     52},
    {"event buffer length not what the record holds",
     [] {
         Bytes f = header2();
         record(f, 3, event_payload(2, 100, 4));
         return f;
     },
     80},
    {"DAC rate change with a buffer",
     [] {
         Bytes f = header2();
         // Claim and content agree here; it is the event's kind that allows no buffer.
         record(f, 3, event_payload(1, 4, 4));
         return f;
     },
     80},
    {"unknown event",
     [] {
         Bytes f = header2();
         record(f, 3, event_payload(5, 0, 0));
         return f;
     },
     52},
    {"event too short",
     [] {
         Bytes f = header2();
         // Shorter than the 32 fixed bytes of an event. The record's length field is named, unlike
         // the short task above, which is reported at its payload.
         record(f, 3, Bytes(8, 0));
         return f;
     },
     44},
    {"second initial RDRAM",
     [] {
         Bytes f = header2();
         record(f, 1, Bytes(4));
         // The first image record takes 12 + 4 + 4 = 20 bytes, so this one starts at 60.
         record(f, 1, Bytes(4));
         return f;
     },
     60},
    {"initial RDRAM after a task",
     [] {
         Bytes f = header2();
         // A change of length zero is accepted, so the task is valid. Its record takes 12 + 76 + 4
         // = 92 bytes and the image record after it starts at 132.
         record(f, 2, task_payload(0, 0, 0));
         record(f, 1, Bytes(4));
         return f;
     },
     132},
    {"initial RDRAM past 8 MB",
     [] {
         Bytes f = header2();
         record(f, 1, Bytes(kRdramSize + 4));
         return f;
     },
     44},
    {"end counts more tasks",
     [] {
         Bytes f = header2();
         // The file holds no task, so a count of 2 contradicts what was read before the end.
         record(f, 4, end_payload(2, 0));
         return f;
     },
     52},
    {"end record of the wrong size",
     [] {
         Bytes f = header2();
         record(f, 4, Bytes(12));
         return f;
     },
     44},
    {"bytes after the end",
     [] {
         Bytes f = good_file();
         f.push_back(0);
         return f;
     },
     160},
};

TEST(CaptureReader, RefusesHostileCapturesAtTheirOffset) {
    for (const Hostile& h : kHostile) {
        const Bytes file = h.make();
        try {
            const ReadResult got = read_all(file);
            ADD_FAILURE() << h.what << ": accepted (" << got.records.size() << " records)";
        } catch (const CaptureError& e) {
            EXPECT_EQ(e.offset(), h.offset) << h.what << ": " << e.what();
            // The message has to carry the capture's name and the offset in words, since that is
            // what a user sees.
            EXPECT_NE(std::string(e.what()).find("test.vcap: "), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("offset " + std::to_string(h.offset)),
                      std::string::npos)
                << h.what << ": " << e.what();
        }
    }
    // The generator's good file reads.
    EXPECT_EQ(read_all(good_file()).records.size(), 1u);
}

// One zstd frame of the data. With a window log the size is not told up front,
// so the frame header declares that window.
Bytes zstd_frame(const Bytes& data, int window_log = 0) {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    // The loop below never gives zstd more room, so the buffer must hold the whole frame from the
    // start: the worst case for the data and 1024 bytes more.
    Bytes out(ZSTD_compressBound(data.size()) + 1024);
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    if (window_log != 0) {
        ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, window_log);
        // Feeding the data without ending the frame keeps its size unknown when the frame header
        // is made. Were the ending call the first one, zstd would know the size and could choose a
        // smaller window.
        ZSTD_compressStream2(c, &o, &in, ZSTD_e_continue);
    }
    // The call returns how much is still to be flushed, and zero once the frame is complete.
    while (ZSTD_compressStream2(c, &o, &in, ZSTD_e_end) != 0) {
    }
    ZSTD_freeCCtx(c);
    out.resize(o.pos);
    return out;
}

TEST(CaptureReader, RefusesHostileCompressedStreams) {
    Bytes records;
    record(records, 2, task_payload(0x1000, 4, 4));
    record(records, 4, end_payload(1, 0));
    auto file_of = [](const Bytes& stream) {
        // Flag bit 0 says that a zstd stream follows; the header itself is never compressed.
        Bytes f = header2(1);
        f.insert(f.end(), stream.begin(), stream.end());
        return f;
    };
    // The untouched frame must read, so that each refusal below comes from the change made to it.
    ASSERT_EQ(read_all(file_of(zstd_frame(records))).records.size(), 1u);
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes garbled = zstd_frame(records);
    // The first four bytes are zstd's magic number and stay intact, so the damage is met inside
    // the frame and not at its start.
    for (std::size_t i = 4; i < garbled.size(); ++i) garbled[i] ^= 0x5A;
    Bytes two = zstd_frame(records);
    const Bytes again = zstd_frame(records);
    two.insert(two.end(), again.begin(), again.end());
    Bytes trailing = zstd_frame(records);
    trailing.push_back(0);
    // A frame that asks for a 128 MB window: refused, not given the memory.
    Bytes big(kRdramSize * 2);
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<std::uint8_t>(i >> 12);
    Bytes wide_records;
    // A full 8 MB image record that is itself valid, so the declared window is what there is to
    // refuse.
    record(wide_records, 1, Bytes(big.begin(), big.begin() + kRdramSize));
    Bytes no_end;
    record(no_end, 2, task_payload(0x1000, 4, 4));
    Bytes ended_early = zstd_frame(no_end);
    // The frame is complete but its records are not closed, and 16 more bytes follow it. Trailing
    // bytes must make this damage and not a cut.
    ended_early.insert(ended_early.end(), 16, 0x33);
    const Case cases[] = {
        {"garbled frame", file_of(garbled)},
        {"a frame ended without the end record, bytes after it", file_of(ended_early)},
        {"a second frame after the end", file_of(two)},
        {"a byte after the frame", file_of(trailing)},
        {"not zstd at all", file_of(Bytes(64, 0x77))},
        {"a window past 16 MB", file_of(zstd_frame(wide_records, 27))},
    };
    for (const Case& c : cases) {
        try {
            const ReadResult got = read_all(c.file);
            ADD_FAILURE() << c.what << ": accepted (" << got.records.size() << " records, "
                          << (got.cut ? got.cut->where : "closed") << ")";
        } catch (const CaptureError& e) {
            EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
        }
    }
}

// Nothing between records: zero bytes after the last one (plain or run-length
// compressed) or empty zstd blocks. Past the limit the capture is refused at the
// offset where the nothing began; below it, it is a cut as before.
TEST(CaptureReader, RefusesMoreNothingThanTheLimitAtItsOffset) {
    namespace z = test::zstd_blocks;
    Bytes one_task;
    record(one_task, 2, task_payload(0x1000, 4, 4));
    Bytes plain = header2(0);
    plain.insert(plain.end(), one_task.begin(), one_task.end());
    // Header and task make 40 + 96 = 136 bytes; the zeros begin here, at the offset the refusal
    // must name.
    const std::uint64_t plain_end = plain.size();
    plain.resize(plain.size() + (3 << 20), 0);
    Bytes zeros = header2(1);
    z::frame_start(zeros);
    z::raw(zeros, one_task);
    z::run(zeros, 0, 3 << 20);
    Bytes empties = header2(1);
    z::frame_start(empties);
    z::raw(empties, one_task);
    const std::uint64_t empties_from = empties.size();
    // An empty block is only its 3-byte header, so these make 1.2 MB, just over the limit of 1 MB
    // set below.
    for (int i = 0; i < 400000; ++i) z::empty(empties);
    struct Case {
        const char* what;
        const Bytes& file;
        std::uint64_t offset;
        const char* says;
    };
    const Case cases[] = {
        {"plain zero bytes", plain, plain_end, "zero bytes follow"},
        {"run-length blocks of zeros", zeros, one_task.size(), "zero bytes follow"},
        {"empty blocks", empties, empties_from, "decode to nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same bytes are read twice, so the limit alone decides between a cut and a refusal.
        const ReadResult whole = read_all(c.file);  // the 1 GB default: a cut
        EXPECT_EQ(whole.records.size(), 1u);
        EXPECT_TRUE(whole.cut.has_value());
        auto r = StreamReader::from_bytes(c.file, "n.vcap", {.nothing_limit = 1 << 20});
        try {
            read_all(*r);
            ADD_FAILURE() << "accepted";
        } catch (const CaptureError& e) {
            // Inside a zstd stream the decoder reports where it stood when it last
            // made a byte: at most one input buffer (128 KB) before the nothing.
            EXPECT_GE(e.offset(), c.offset) << e.what();
            // For the plain file the two bounds leave exactly one value, the offset itself. The
            // compressed cases get 131072 bytes of play.
            EXPECT_LT(e.offset(), c.offset + (c.offset == plain_end ? 1 : 1 << 17)) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// A stop the caller asks for reaches the reader within one block of its work, however
// long the input would take: here records that expand to gigabytes, and the nothing
// of zeros and empty blocks. The test owns the stop: a flag its poll sets after a
// few calls.
TEST(CaptureReader, APollThatStopsEndsTheReadWithinABlock) {
    namespace z = test::zstd_blocks;
    Bytes big = header2(1);  // 2000 tasks of 8 MB each: 16 GB of records
    z::frame_start(big);
    for (int i = 0; i < 2000; ++i) z::zero_task_record(big, kRdramSize);
    Bytes zeros = header2(1);  // 12 GB of zeros
    z::frame_start(zeros);
    // The 64-bit constant is needed, as 12 shifted by 30 does not fit an int.
    z::run(zeros, 0, std::uint64_t{12} << 30);
    Bytes empties = header2(1);  // 9 MB of them
    z::frame_start(empties);
    for (int i = 0; i < 3000000; ++i) z::empty(empties);
    Bytes plain = header2(0);
    plain.resize(plain.size() + (8 << 20), 0);
    // Not derived from std::exception, so a handler for that type inside the reader could not take
    // it for a read error.
    struct Stop {};
    struct Case {
        const char* what;
        const Bytes& file;
    };
    for (const Case& c : {Case{"tasks of 8 MB", big}, Case{"zeros", zeros},
                          Case{"empty blocks", empties}, Case{"plain zeros", plain}}) {
        SCOPED_TRACE(c.what);
        const test::TempDir dir("capture");
        const std::string path = dir.file("n.vcap");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()),
                   static_cast<std::streamsize>(c.file.size()));
        for (int after : {0, 3, 40}) {
            int polls = 0;
            bool stop = false;
            // The poll after the one that sets the flag is the one that throws. With after = 3,
            // calls 1 to 3 leave it clear, call 4 sets it and call 5 throws.
            const ReadOptions options{.poll = [&] {
                if (stop) throw Stop{};
                stop = ++polls > after;
            }};
            std::unique_ptr<StreamReader> r;
            // Opening is part of the expression, so a stop that arrives while the file is being
            // opened counts as well.
            EXPECT_THROW(
                {
                    r = StreamReader::open(path, options);
                    read_all(*r);
                },
                Stop)
                << "after " << after;
            // The throwing call leaves before the counter moves, so the count stays at after + 1.
            EXPECT_EQ(polls, after + 1);
        }
    }
}

// Version 1, laid out by hand as the format describes it: one task, one change.
TEST(CaptureReader, ReadsVersion1) {
    // The version 1 header is 48 bytes and has two 64-bit sizes, at 32 and 40, where version 2 has
    // its reserved word and check.
    Bytes f(48, 0);
    std::memcpy(f.data(), "VELDCAP\x1a", 8);
    f[8] = 1;
    f[10] = 48;
    std::memcpy(&f[16], "rsp00", 5);
    Bytes body;
    // The image length comes first, then its four bytes 1, 2, 3, 4, then the number of tasks. The
    // task follows bare, with no record head and no checks.
    put32(body, 4);
    put32(body, 0x04030201);
    put32(body, 1);
    const Bytes p = task_payload(0x10, 4, 4);
    body.insert(body.end(), p.begin(), p.end());
    for (int i = 0; i < 8; ++i) {
        // Both sizes are the body's, 12 + 80 = 92 bytes, stored lowest byte first.
        f[32 + i] = static_cast<std::uint8_t>(body.size() >> (8 * i));
        f[40 + i] = f[32 + i];
    }
    f.insert(f.end(), body.begin(), body.end());
    const ReadResult got = read_all(f);
    // Image and task come out as the same kinds of record as from version 2, so a consumer need
    // not tell the versions apart.
    ASSERT_EQ(got.records.size(), 2u);
    EXPECT_EQ(got.records[0].bytes, (Bytes{1, 2, 3, 4}));
    ASSERT_EQ(got.records[1].changes.size(), 1u);
    EXPECT_EQ(got.records[1].changes[0].first, 0x10u);
    EXPECT_FALSE(got.cut.has_value());
    // A version 1 file cut short is damage: its sizes no longer hold.
    EXPECT_THROW(read_all(Bytes(f.begin(), f.end() - 1)), CaptureError);
}

TEST(CaptureReader, OpenSaysWhyAFileCannotBeRead) {
    const test::TempDir dir("capture");
    try {
        StreamReader::open(dir.file("absent.vcap"));
        ADD_FAILURE() << "opened a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no such file"), std::string::npos) << e.what();
    }
    const std::string path = dir.file("a.vcap");
    std::vector<std::uint64_t> ends;
    write_sample(path, false, ends);
    const std::vector<std::uint8_t> file = test::read_whole_file_bytes(path);
    EXPECT_TRUE(begins_as_capture(std::span(file).first(8)));
    // Seven of the eight magic bytes are not enough, and the line after this one shows that they
    // must stand at the very start.
    EXPECT_FALSE(begins_as_capture(std::span(file).first(7)));
    EXPECT_FALSE(begins_as_capture(std::span(file).subspan(1, 8)));
}

TEST(CaptureReader, DacRateGivesTheNtscSampleRate) {
    // Both values fit one clock of about 48.6818 MHz divided by the register value plus one:
    // divided by 1521 it gives about 32006.4, and by 1104 about 44095.8.
    EXPECT_NEAR(dac_sample_rate(1520), 32006.4, 0.1);
    EXPECT_NEAR(dac_sample_rate(1103), 44095.8, 0.1);
}

// A writer killed outright (SIGKILL: no destructor, no close) leaves a capture that
// holds every record it had flushed: the child tells the parent, after each flush,
// how many tasks it has flushed; the parent kills it at some point and reads.
TEST(CaptureReader, AWriterKilledOutrightLeavesEveryFlushedRecord) {
    const test::TempDir dir("capture");
    for (bool compress : {false, true}) {
        const std::string path = dir.file(compress ? "z.vcap" : "p.vcap");
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        test::ChildProcess child([&] {
            ::close(pipe_fds[0]);
            std::string error;
            auto w =
                StreamWriter::create(path, {.command_set = "rsp00", .compress = compress}, error);
            // The child leaves through _exit so that it does not run the exit handlers and test
            // code it shares with the parent.
            if (!w) ::_exit(1);
            Bytes page(4096);
            // The loop has no end of its own: the child stops when it is killed or when a write,
            // flush or report fails.
            for (std::uint32_t t = 0;; ++t) {
                page[0] = static_cast<std::uint8_t>(t);
                // The offsets cycle through 64 pages, the first 256 KB, so t can grow without a
                // change ever leaving the image.
                const ChangeView c[] = {{4096 * (t % 64), page}};
                AudioTask h{};
                // The task's number goes into its header, which lets the parent check the order of
                // what it reads.
                h.list_size = t;
                if (!w->task(c, h)) ::_exit(1);
                // Flushes after tasks 7, 14, 21 and so on, so a kill can also fall while tasks are
                // still unflushed.
                if (t % 7 == 6) {
                    if (!w->flush()) ::_exit(1);
                    const std::uint32_t flushed = t + 1;
                    // The report must follow the flush; sent earlier, it could promise the parent
                    // a task that never left the child.
                    if (::write(pipe_fds[1], &flushed, sizeof flushed) != sizeof flushed)
                        ::_exit(1);
                }
            }
        });
        ASSERT_TRUE(child.started());
        ::close(pipe_fds[1]);
        std::uint32_t flushed = 0;
        // Forty reports of seven tasks bring the count to 280. The parent has closed its write
        // end, so if the child dies early the read returns zero and the test fails instead of
        // waiting forever.
        for (int reports = 0; reports < 40; ++reports)
            ASSERT_EQ(::read(pipe_fds[0], &flushed, sizeof flushed), sizeof flushed);
        child.kill_all();
        ::close(pipe_fds[0]);
        auto r = StreamReader::open(path);
        const ReadResult got = read_all(*r);
        ASSERT_TRUE(got.cut.has_value()) << "compress " << compress;
        // The child goes on writing after its fortieth report until the kill lands, so more
        // records than reported may be whole, but never fewer.
        ASSERT_GE(got.records.size(), flushed) << "compress " << compress;
        // No image record was written, so record t is task t, and a lost or repeated task would
        // shift the numbers.
        for (std::uint32_t t = 0; t < got.records.size(); ++t)
            EXPECT_EQ(got.records[t].list_size, t) << "compress " << compress;
    }
}

}  // namespace
}  // namespace veld::capture
