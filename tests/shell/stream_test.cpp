// The stream output over a recording fake of DirectSound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "audio_out/stream_output.h"
#include "tests/support/fake_platform.h"
#include "tests/support/guarded.h"

namespace {

using veld::audio_out::OutputState;
using veld::test::FakeBackend;
using veld::test::ScopedBackend;
using veld::test::SoundStep;
using Calls = std::vector<std::string>;

// The open has two failure texts: in the tables below, the first five steps of kOpenCalls report
// kDeviceText, and the last two, which concern the ring, report kStreamText.
const std::string kDeviceText = "Cant Init DSound\n - so Sound is blocked";
const std::string kStreamText = "Cant Init Stream\n - so Sound is blocked";
const std::string kCaption = "Audio.dll - HLE_SOUND";
// The order matters as much as the names. The failure tests take a prefix of this list, so a
// step's place counted from one is its calls_made: SetFormat is fourth, and its failure leaves
// four calls. Inserting a call here shifts the counts in both failure tables.
const Calls kOpenCalls = {
    "DirectSoundCreate", "SetCooperativeLevel", "CreateSoundBuffer(primary)",
    "SetFormat",         "Play(primary)",       "CreateSoundBuffer(secondary)",
    "Play(secondary)"};

// Bytes 0..n-1 of a pattern that differs from the ring's initial zeros.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed = 1) {
    std::vector<std::uint8_t> v(n);
    // The low bit is set last, so no byte is ever zero and a zero in the ring proves that nothing
    // was written there. With seed 1 the bytes run 1, 9, 15, since 0+1 is 1, 7+1 is 8 and becomes
    // 9, and 14+1 is 15.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 7 + seed) | 1);
    return v;
}

class Stream : public ::testing::Test {
  protected:
    // The fake must be declared before the ScopedBackend that takes it: members are built in this
    // order and destroyed in reverse, so the fake outlives its user.
    FakeBackend fake;
    ScopedBackend use{fake};
    OutputState out;
    // Only the address counts. It serves as the opaque window handle, and the open test checks
    // that this same pointer reaches SetCooperativeLevel.
    int window_token = 0;
    void* window() { return &window_token; }

    void open() {
        // A failed ASSERT in a helper leaves only the helper, so the calling test would run on
        // with the failure recorded. After a good open the log is cleared, so tests compare just
        // the calls that follow.
        ASSERT_TRUE(veld::audio_out::open_output(out, window()));
        fake.calls.clear();
    }
    // Opens, then appends the first `length` bytes of `source` at `cursor` as a later
    // chunk (the play position is not moved).
    void append_at(std::uint32_t cursor, const std::vector<std::uint8_t>& source,
                   std::uint32_t length) {
        // Clearing the flag makes this count as a later chunk, so append sets no play position.
        // The callers run open() first, because only the state is prepared here.
        out.first_write = 0;
        out.write_cursor = cursor;
        veld::audio_out::append(out, source.data(), length);
    }
};

TEST_F(Stream, OpensDeviceAndRingInOrderWithTheirFormats) {
    ASSERT_TRUE(veld::audio_out::open_output(out, window()));
    EXPECT_EQ(fake.calls, kOpenCalls);
    EXPECT_TRUE(fake.message_boxes.empty());

    const auto* device = fake.device();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->cooperative_window, window());
    EXPECT_EQ(device->cooperative_level, 3u);

    const auto* primary = fake.primary();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->desc.size, 36u);
    EXPECT_EQ(primary->desc.flags, 0x1u);
    // DirectSound takes a primary buffer without a size or a format in its description; the format
    // follows through SetFormat, which is why exactly one entry is expected in set_formats.
    EXPECT_EQ(primary->desc.buffer_bytes, 0u);
    EXPECT_EQ(primary->desc.reserved, 0u);
    EXPECT_EQ(primary->desc.format, nullptr);
    ASSERT_EQ(primary->set_formats.size(), 1u);
    const auto& pf = primary->set_formats[0];
    EXPECT_EQ(pf.format_tag, 1);
    EXPECT_EQ(pf.channels, 2);
    EXPECT_EQ(pf.samples_per_sec, 44100u);
    // The rate follows from the other fields: 2 channels of 16 bits make a 4-byte frame, and 44100
    // frames of 4 bytes are 176400 bytes a second.
    EXPECT_EQ(pf.avg_bytes_per_sec, 176400u);
    EXPECT_EQ(pf.block_align, 4);
    EXPECT_EQ(pf.bits_per_sample, 16);
    EXPECT_EQ(pf.extra_size, 0);
    EXPECT_TRUE(primary->playing);
    EXPECT_EQ(primary->play_flags, 1u);

    const auto* ring = fake.ring();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->desc.size, 36u);
    EXPECT_EQ(ring->desc.flags, 0x10008u);
    EXPECT_EQ(ring->desc.buffer_bytes, 0x40000u);
    EXPECT_EQ(ring->desc.reserved, 0u);
    ASSERT_NE(ring->desc.format, nullptr);
    // The description's pointer is only checked for being set; the fields are read from the format
    // the fake holds for the created buffer.
    const auto& rf = ring->created_format;
    EXPECT_EQ(rf.format_tag, 1);
    EXPECT_EQ(rf.channels, 2);
    // The ring runs at its own rate, not the primary's 44100: 32000 frames of 4 bytes are 128000
    // bytes a second, so its 0x40000 bytes hold 2.048 seconds of sound.
    EXPECT_EQ(rf.samples_per_sec, 32000u);
    EXPECT_EQ(rf.avg_bytes_per_sec, 128000u);
    EXPECT_EQ(rf.block_align, 4);
    EXPECT_EQ(rf.bits_per_sample, 16);
    EXPECT_EQ(rf.extra_size, 0);
    EXPECT_TRUE(ring->playing);
    EXPECT_EQ(ring->play_flags, 1u);

    EXPECT_EQ(out.write_cursor, 0u);
    EXPECT_EQ(out.ring_size, 0x40000u);
}

struct FailCase {
    SoundStep step;
    std::size_t calls_made;  // how many of kOpenCalls happen, the failing one included
    // Points at one of the two constants above, which live as long as the test program, so the
    // table needs no copies.
    const std::string* text;
};
// GoogleTest finds PrintTo through the namespace of its argument, so it must stay beside the type;
// otherwise a failing case is shown as raw bytes.
void PrintTo(const FailCase& c, std::ostream* os) {
    *os << "step " << static_cast<int>(c.step);
}

class StreamOpenFailure : public Stream, public ::testing::WithParamInterface<FailCase> {};

TEST_P(StreamOpenFailure, ShowsOneBoxAndStops) {
    const FailCase c = GetParam();
    fake.fail(c.step);
    EXPECT_FALSE(veld::audio_out::open_output(out, window()));
    // For set_format, calls_made is 4, so the expected log is the first four opening calls
    // followed by MessageBoxA. Any further DirectSound call after the failure, or a second box,
    // breaks the comparison.
    Calls expected(kOpenCalls.begin(), kOpenCalls.begin() + static_cast<long>(c.calls_made));
    expected.push_back("MessageBoxA");
    EXPECT_EQ(fake.calls, expected);
    ASSERT_EQ(fake.message_boxes.size(), 1u);
    // The box has no owner even though the open was given a window.
    EXPECT_EQ(fake.message_boxes[0].owner, nullptr);
    EXPECT_EQ(fake.message_boxes[0].text, *c.text);
    EXPECT_EQ(fake.message_boxes[0].caption, kCaption);
    EXPECT_EQ(fake.message_boxes[0].style, 0u);
}

INSTANTIATE_TEST_SUITE_P(EachStep, StreamOpenFailure,
                         ::testing::Values(FailCase{SoundStep::create, 1, &kDeviceText},
                                           FailCase{SoundStep::cooperative_level, 2, &kDeviceText},
                                           FailCase{SoundStep::primary_buffer, 3, &kDeviceText},
                                           FailCase{SoundStep::set_format, 4, &kDeviceText},
                                           FailCase{SoundStep::primary_play, 5, &kDeviceText},
                                           FailCase{SoundStep::ring_buffer, 6, &kStreamText},
                                           FailCase{SoundStep::ring_play, 7, &kStreamText}));

// A driver that reports success but hands back no object: the open stops there with
// its box, as for a failure, and what was made is released once, nothing else.
struct EmptyHandedCase {
    SoundStep step;
    std::size_t calls_made;  // how many of kOpenCalls happen, the empty-handed one included
    const std::string* text;
    // Listed in the order of release, newest object first. The object of the empty-handed step is
    // absent, as there is nothing to release for it.
    Calls released;
};
void PrintTo(const EmptyHandedCase& c, std::ostream* os) {
    *os << "step " << static_cast<int>(c.step);
}

class StreamEmptyHanded : public Stream, public ::testing::WithParamInterface<EmptyHandedCase> {};

TEST_P(StreamEmptyHanded, StopsAsForAFailureAndReleasesWhatWasMade) {
    const EmptyHandedCase& c = GetParam();
    fake.hand_back_nothing(c.step);
    EXPECT_FALSE(veld::audio_out::open_output(out, window()));
    Calls expected(kOpenCalls.begin(), kOpenCalls.begin() + static_cast<long>(c.calls_made));
    expected.push_back("MessageBoxA");
    EXPECT_EQ(fake.calls, expected);
    ASSERT_EQ(fake.message_boxes.size(), 1u);
    EXPECT_EQ(fake.message_boxes[0].text, *c.text);
    // The log is emptied so that the comparison below sees the release alone, without the open's
    // calls and the box.
    fake.calls.clear();
    veld::audio_out::release_output(out);
    EXPECT_EQ(fake.calls, c.released);
}

// Only the three steps that create an object can come back empty-handed, so the other four steps
// of the open have no row.
INSTANTIATE_TEST_SUITE_P(
    EachObject, StreamEmptyHanded,
    ::testing::Values(
        EmptyHandedCase{SoundStep::create, 1, &kDeviceText, {}},
        EmptyHandedCase{SoundStep::primary_buffer, 3, &kDeviceText, {"Release(device)"}},
        EmptyHandedCase{
            SoundStep::ring_buffer, 6, &kStreamText, {"Release(primary)", "Release(device)"}}));

TEST_F(Stream, FirstAppendMovesPlayPositionOnce) {
    open();
    const auto a = pattern(3200, 3);
    const auto b = pattern(3200, 9);
    veld::audio_out::append(out, a.data(), 3200);
    // The play position is set while the ring is still locked, and only for the first chunk. The
    // second append adds no entry to positions_set, which is checked below.
    EXPECT_EQ(fake.calls, (Calls{"Lock", "SetCurrentPosition", "Unlock"}));
    veld::audio_out::append(out, b.data(), 3200);

    const auto* ring = fake.ring();
    EXPECT_EQ(ring->positions_set, (std::vector<std::uint32_t>{0}));
    EXPECT_TRUE(std::equal(a.begin(), a.end(), ring->bytes.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), ring->bytes.begin() + 3200));
    // The two chunks fill bytes 0 to 6399. The pattern holds no zeros, so a zero here shows that
    // the second copy stopped on time.
    EXPECT_EQ(ring->bytes[6400], 0);
    EXPECT_EQ(out.write_cursor, 6400u);
    // The flag starts at 1 and falls to 0 with the first chunk that is really written; the tests
    // of dropped chunks below rely on it staying 1.
    EXPECT_EQ(out.first_write, 0u);
    ASSERT_EQ(ring->locks.size(), 2u);
    EXPECT_EQ(ring->locks[1].offset, 3200u);
    EXPECT_EQ(ring->locks[1].bytes, 3200u);
    EXPECT_EQ(ring->locks[1].flags, 0u);
}

TEST_F(Stream, FirstAppendStartsPlayAtItsOwnOffset) {
    open();
    // The cursor is moved by hand while first_write is still set. Playback must begin where the
    // chunk starts, 0x1230, and not at zero or at the new cursor, 0x1240.
    out.write_cursor = 0x1230;
    const auto a = pattern(16);
    veld::audio_out::append(out, a.data(), 16);
    EXPECT_EQ(fake.ring()->positions_set, (std::vector<std::uint32_t>{0x1230}));
    EXPECT_EQ(out.write_cursor, 0x1240u);
}

TEST_F(Stream, ChunkThatPassesTheEndWrapsToTheStart) {
    open();
    out.first_write = 0;
    // From 0x3FF00 there are 0x100 bytes left before the end at 0x40000, so a chunk of 0x200
    // splits in half. The cursor becomes 0x40100 less 0x40000, which is 0x100.
    out.write_cursor = 0x3FF00;
    const auto a = pattern(0x200, 5);
    veld::audio_out::append(out, a.data(), 0x200);
    const auto* ring = fake.ring();
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 0x100, ring->bytes.begin() + 0x3FF00));
    EXPECT_TRUE(std::equal(a.begin() + 0x100, a.end(), ring->bytes.begin()));
    EXPECT_EQ(ring->bytes[0x100], 0);
    EXPECT_EQ(ring->bytes[0x3FEFF], 0);
    EXPECT_EQ(out.write_cursor, 0x100u);
    // Both parts belong to one lock, so a single Unlock must give back both regions with the
    // number of bytes written in each.
    ASSERT_EQ(ring->unlocks.size(), 1u);
    EXPECT_EQ(ring->unlocks[0].offset1, 0x3FF00u);
    EXPECT_EQ(ring->unlocks[0].bytes1, 0x100u);
    EXPECT_EQ(ring->unlocks[0].offset2, 0u);
    EXPECT_EQ(ring->unlocks[0].bytes2, 0x100u);
    EXPECT_TRUE(ring->positions_set.empty());
}

// A chunk appended at `cursor`: `first` of its bytes go from the cursor on, the rest
// to the start of the ring, and the cursor moves on to `next_cursor`.
struct ChunkCase {
    std::uint32_t cursor;
    std::uint32_t length;
    // The smaller of the length and the room up to the ring's end. It equals the length when the
    // chunk does not wrap.
    std::uint32_t first;
    std::uint32_t next_cursor;
};
void PrintTo(const ChunkCase& c, std::ostream* os) {
    *os << std::hex << c.cursor << "+" << c.length;
}

// The edges of the ring's end (0x40000 bytes): ending one frame short of it, exactly
// on it, one frame past it, and the longest chunk from the last frame.
class StreamWrap : public Stream, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(StreamWrap, CursorWrapsWithTheMaskAndTheChunkSplitsAtTheEnd) {
    const ChunkCase c = GetParam();
    open();
    const auto a = pattern(c.length, 11);
    append_at(c.cursor, a, c.length);
    const auto* ring = fake.ring();
    EXPECT_EQ(out.write_cursor, c.next_cursor);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + c.first, ring->bytes.begin() + c.cursor));
    // When the chunk fits before the end, first equals the length and this range is empty, so the
    // check passes without reading anything.
    EXPECT_TRUE(std::equal(a.begin() + c.first, a.end(), ring->bytes.begin()));
    // Nothing before the cursor, and nothing after what wrapped, was written.
    EXPECT_EQ(ring->bytes[c.cursor - 1], 0);
    // The index is the number of bytes that wrapped. For a chunk of 0x104 at 0x3FF00 that is 4, so
    // ring byte 4 must be untouched; when nothing wrapped it is 0, and the ring's very first byte
    // must be.
    EXPECT_EQ(ring->bytes[c.length - c.first], 0);
}

// The last row traces the longest chunk: 4 bytes fit at 0x3FFFC, the other 0xFFFB go to the start,
// and 0x4FFFB less 0x40000 leaves the cursor at 0xFFFB.
INSTANTIATE_TEST_SUITE_P(RingEnd, StreamWrap,
                         ::testing::Values(ChunkCase{0x3FF00, 0xFC, 0xFC, 0x3FFFC},
                                           ChunkCase{0x3FF00, 0x100, 0x100, 0},
                                           ChunkCase{0x3FF00, 0x104, 0x100, 4},
                                           ChunkCase{0x3FFFC, 0xFFFF, 4, 0xFFFB}));

// Every append at the ring's edges against a model ring: cursors at the start, a
// frame in, and where the chunk ends one frame short of the end, on it and a frame
// past it; lengths of a frame, one byte short of the longest, the longest and one
// past it. The ring starts patterned, so that a byte written where it should not be
// shows wherever it lands, and the source is a guarded copy of exactly the chunk, so
// that a read past it brings the guard's bytes into the ring.
TEST_F(Stream, EveryAppendAtTheRingsEdgesLeavesTheModelsRing) {
    open();
    // A reference to the fake's own storage, not a copy: filling it below sets what the ring holds
    // before each append, and comparing it shows what append did.
    auto& ring = fake.ring()->bytes;
    const auto size = static_cast<std::uint32_t>(ring.size());
    ASSERT_EQ(size, veld::audio_out::kRingSize);
    std::uint8_t seed = 3;
    for (const std::uint32_t length : {4u, 0xFFFBu, 0xFFFCu, 0xFFFFu, 0x10000u}) {
        for (const std::uint32_t cursor :
             {0u, 4u, size - length - 4, size - length, size - length + 4, size - 4}) {
            // This drops one combination: for a length of 4, size - length + 4 is the size itself,
            // 0x40000.
            if (cursor >= size) continue;  // the cursor always lies inside the ring
            SCOPED_TRACE("cursor " + std::to_string(cursor) + ", " + std::to_string(length) +
                         " bytes");
            for (std::uint32_t k = 0; k < size; ++k)
                ring[k] = static_cast<std::uint8_t>(k * 13 + 5);
            const std::vector<std::uint8_t> before = ring;
            // A new block of exactly this length is made each round, so its guards sit directly
            // against the chunk's ends.
            veld::test::GuardedBytes chunk(length);
            const auto bytes = pattern(length, seed++);
            std::copy(bytes.begin(), bytes.end(), chunk.data());
            out.first_write = 0;
            out.write_cursor = cursor;
            veld::audio_out::append(out, chunk.data(), length);
            std::vector<std::uint8_t> model = before;
            std::uint32_t next = cursor;
            // A longer chunk is dropped whole. For 0x10000 the model therefore stays equal to the
            // ring before the append, and the expected cursor does not move.
            if (length <= veld::audio_out::kMaxChunk) {
                // The model places one byte at a time with a modulo, using neither regions nor a
                // split, so it does not repeat the way append works and can disagree with it.
                for (std::uint32_t k = 0; k < length; ++k) model[(cursor + k) % size] = bytes[k];
                next = (cursor + length) % size;
            }
            EXPECT_EQ(out.write_cursor, next);
            const auto wrong = std::mismatch(ring.begin(), ring.end(), model.begin());
            // The streamed message is evaluated only when the check fails, so the iterators are
            // not dereferenced when they are at the end.
            EXPECT_EQ(wrong.first, ring.end())
                << "ring byte " << (wrong.first - ring.begin()) << " is "
                << static_cast<int>(*wrong.first) << ", not " << static_cast<int>(*wrong.second);
            EXPECT_TRUE(chunk.untouched()) << chunk.damage();
        }
    }
}

// A driver may hand out regions larger than the range asked for: only the caller's
// bytes are copied, into the start of each region, and the rest of each region keeps
// what the ring held. The source has bytes after the chunk that must not be read.
class StreamOversizedLock : public Stream, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(StreamOversizedLock, CopiesOnlyTheCallersBytes) {
    const ChunkCase c = GetParam();
    open();
    fake.ring()->lock_oversize = 0x40;
    // The source is as much longer than the chunk as each region may be larger. A copy sized by
    // the region would bring nonzero bytes into the ring, and the loop below would see them.
    const auto source = pattern(c.length + 0x40, 13);
    append_at(c.cursor, source, c.length);

    const auto* ring = fake.ring();
    ASSERT_EQ(ring->locks.size(), 1u);
    // The double really handed out more than was asked.
    EXPECT_GT(ring->locks[0].bytes1 + ring->locks[0].bytes2, c.length);
    EXPECT_TRUE(
        std::equal(source.begin(), source.begin() + c.first, ring->bytes.begin() + c.cursor));
    EXPECT_TRUE(
        std::equal(source.begin() + c.first, source.begin() + c.length, ring->bytes.begin()));
    const std::uint32_t end = c.next_cursor;
    // The 0x40 bytes after the chunk must still be zero. In the last case the chunk ends at
    // 0x3FFC0, so the loop stops exactly at the ring's end, 0x40000, and the index needs no
    // wrapping.
    for (std::uint32_t i = end; i < end + 0x40; ++i) {
        EXPECT_EQ(ring->bytes[i], 0) << "ring byte " << std::hex << i << " past the chunk";
    }
    EXPECT_EQ(out.write_cursor, end);
}

INSTANTIATE_TEST_SUITE_P(Regions, StreamOversizedLock,
                         ::testing::Values(ChunkCase{0x1000, 0x200, 0x200, 0x1200},
                                           ChunkCase{0x3FF00, 0x200, 0x100, 0x100},
                                           ChunkCase{0x3FE00, 0x1C0, 0x1C0, 0x3FFC0}));

struct LengthCase {
    std::uint32_t length;
    bool kept;
};
void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.length << " bytes";
}

class StreamLength : public Stream, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(StreamLength, OnlyOneTo65535BytesAreWritten) {
    const LengthCase c = GetParam();
    open();
    // From the middle of the ring even 65535 bytes end at 0x2FFFF, so no case wraps and the
    // expected cursor is a plain sum.
    out.write_cursor = 0x20000;
    // The source has 0x10000 bytes even where the length claims 0xFFFFFFFF, so an oversized length
    // has to be refused before any copying.
    const auto a = pattern(0x10000);
    veld::audio_out::append(out, a.data(), c.length);
    if (c.kept) {
        EXPECT_EQ(fake.calls, (Calls{"Lock", "SetCurrentPosition", "Unlock"}));
        EXPECT_EQ(out.write_cursor, 0x20000u + c.length);
        EXPECT_EQ(out.first_write, 0u);
        EXPECT_EQ(fake.ring()->bytes[0x20000 + c.length - 1], a[c.length - 1]);
    } else {
        EXPECT_TRUE(fake.calls.empty());
        EXPECT_EQ(out.write_cursor, 0x20000u);
        // A refused chunk does not use up the first write: the next good one still sets the play
        // position.
        EXPECT_EQ(out.first_write, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, StreamLength,
                         ::testing::Values(LengthCase{0, false}, LengthCase{4, true},
                                           LengthCase{65535, true}, LengthCase{65536, false},
                                           LengthCase{0xFFFFFFFFu, false}));

TEST_F(Stream, FailedLockDropsTheChunk) {
    open();
    fake.fail(SoundStep::lock);
    const auto a = pattern(64);
    veld::audio_out::append(out, a.data(), 64);
    // An ordinary failure gets no Restore and no second try, and no Unlock either, since nothing
    // was locked. Cursor and flag stay as they were.
    EXPECT_EQ(fake.calls, (Calls{"Lock"}));
    EXPECT_EQ(out.write_cursor, 0u);
    EXPECT_EQ(out.first_write, 1u);
}

TEST_F(Stream, LostBufferIsRestoredAndWritten) {
    open();
    fake.lose_ring(/*restore_fixes=*/true);
    const auto a = pattern(64);
    veld::audio_out::append(out, a.data(), 64);
    // Only a lost buffer leads to Restore, followed by one more Lock; from there the chunk goes
    // the normal way of a first write.
    EXPECT_EQ(fake.calls, (Calls{"Lock", "Restore", "Lock", "SetCurrentPosition", "Unlock"}));
    EXPECT_TRUE(std::equal(a.begin(), a.end(), fake.ring()->bytes.begin()));
    EXPECT_EQ(out.write_cursor, 64u);
    EXPECT_EQ(out.first_write, 0u);
}

TEST_F(Stream, LockThatFailsAfterTheRestoreDropsTheChunk) {
    open();
    fake.lose_ring(/*restore_fixes=*/true);
    fake.fail(SoundStep::lock);  // the buffer comes back, but the second Lock fails
    const auto a = pattern(64);
    veld::audio_out::append(out, a.data(), 64);
    EXPECT_EQ(fake.calls, (Calls{"Lock", "Restore", "Lock"}));
    EXPECT_EQ(out.write_cursor, 0u);
    EXPECT_EQ(out.first_write, 1u);
    EXPECT_EQ(fake.ring()->bytes[0], 0);
}

TEST_F(Stream, BufferThatStaysLostDropsEachChunkAndRetriesNextTime) {
    open();
    fake.lose_ring(/*restore_fixes=*/false);
    const auto a = pattern(64);
    veld::audio_out::append(out, a.data(), 64);
    veld::audio_out::append(out, a.data(), 64);
    // Each append makes one Lock and one Restore and gives up when Restore does not help. Nothing
    // remembers the loss, so the next chunk starts again with Lock.
    EXPECT_EQ(fake.calls, (Calls{"Lock", "Restore", "Lock", "Restore"}));
    EXPECT_EQ(out.write_cursor, 0u);
    EXPECT_EQ(out.first_write, 1u);
    EXPECT_EQ(fake.ring()->bytes[0], 0);
}

TEST_F(Stream, ReleaseBeforeAnyOpenReleasesNothing) {
    veld::audio_out::release_output(out);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(Stream, ReleaseAfterFirstStepFailedReleasesNothing) {
    fake.fail(SoundStep::create);
    ASSERT_FALSE(veld::audio_out::open_output(out, window()));
    fake.calls.clear();
    veld::audio_out::release_output(out);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(Stream, ReleaseAfterPartialOpenReleasesWhatWasMade) {
    fake.fail(SoundStep::set_format);
    ASSERT_FALSE(veld::audio_out::open_output(out, window()));
    fake.calls.clear();
    veld::audio_out::release_output(out);
    // SetFormat fails after the device and the primary buffer exist, so both are released, the
    // buffer before the device that made it.
    EXPECT_EQ(fake.calls, (Calls{"Release(primary)", "Release(device)"}));
}

TEST_F(Stream, ReleaseTwiceReleasesEachObjectOnceRingFirst) {
    open();
    veld::audio_out::release_output(out);
    veld::audio_out::release_output(out);
    // The second release adds no calls because the first one left all three pointers null, as
    // checked next.
    EXPECT_EQ(fake.calls, (Calls{"Release(secondary)", "Release(primary)", "Release(device)"}));
    EXPECT_EQ(out.ring_buffer, nullptr);
    EXPECT_EQ(out.primary_buffer, nullptr);
    EXPECT_EQ(out.sound_device, nullptr);
    EXPECT_EQ(fake.ring()->releases, 1);
    EXPECT_EQ(fake.primary()->releases, 1);
    EXPECT_EQ(fake.device()->releases, 1);
}

TEST_F(Stream, ReopenResetsTheCursorButNotTheFirstWriteFlag) {
    open();
    const auto a = pattern(64);
    veld::audio_out::append(out, a.data(), 64);
    veld::audio_out::release_output(out);
    ASSERT_TRUE(veld::audio_out::open_output(out, window()));
    EXPECT_EQ(out.write_cursor, 0u);
    fake.calls.clear();
    veld::audio_out::append(out, a.data(), 64);
    // The reopened ring starts at cursor 0, but first_write is still 0 from the first session, so
    // no SetCurrentPosition appears between Lock and Unlock.
    EXPECT_EQ(fake.calls, (Calls{"Lock", "Unlock"}));
}

}  // namespace

// The player's choice of device and volume at open: the calls DirectSound sees, in
// order, and the boxes. The default choice is kOpenCalls and the ring's flags as they
// always were.
struct ChoiceCase {
    const char* what;
    const char* device;
    std::int32_t volume;
    bool volume_control;
    std::vector<std::string> sound_names;
    Calls calls;
    // The table expects 0x10008, with 0x80 added whenever volume_control is asked for, even at
    // full volume.
    std::uint32_t ring_flags;
    std::vector<std::int32_t> volumes;  // SetVolume calls that took
    std::size_t boxes;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.what;
}

// kOpenCalls with `head` before them and the first `skip` of them left out, and with
// `before_play` just before the ring's Play.
Calls open_calls(const Calls& head, std::size_t skip, const char* before_play = nullptr) {
    Calls calls = head;
    calls.insert(calls.end(), kOpenCalls.begin() + static_cast<std::ptrdiff_t>(skip),
                 kOpenCalls.end());
    // The list ends with the ring's Play, so inserting before the last element puts the call
    // between creating the ring and starting it. For kQuietOpen, the volume is thus set before any
    // sound plays.
    if (before_play != nullptr) calls.insert(calls.end() - 1, before_play);
    return calls;
}
// Skipping one call replaces the plain DirectSoundCreate with the named one. These lists are built
// from kOpenCalls at start-up, in order of definition within the file, so they must stay below it.
const Calls kNamedOpen = open_calls({"DirectSoundCreate(Speakers)"}, 1);
// Nothing is skipped here: the named attempt fails, the box is shown, and then the whole default
// open follows from its own DirectSoundCreate.
const Calls kGoneOpen = open_calls({"DirectSoundCreate(Speakers)", "MessageBoxA"}, 0);
const Calls kQuietOpen = open_calls({}, 0, "SetVolume");

class StreamChoice : public Stream, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(StreamChoice, OpensWhatThePlayerChose) {
    const ChoiceCase& c = GetParam();
    fake.sound_names = c.sound_names;
    veld::audio_out::OutputChoice choice;
    choice.device = c.device;
    choice.volume = c.volume;
    choice.volume_control = c.volume_control;
    ASSERT_TRUE(veld::audio_out::open_output(out, window(), choice));
    EXPECT_EQ(fake.calls, c.calls);
    ASSERT_NE(fake.ring(), nullptr);
    EXPECT_EQ(fake.ring()->desc.flags, c.ring_flags);
    EXPECT_EQ(fake.ring()->volumes, c.volumes);
    ASSERT_EQ(fake.message_boxes.size(), c.boxes);
    // The open has already succeeded at this point, so the box is a notice about the fallback and
    // not one of the failure texts.
    if (c.boxes != 0) {
        EXPECT_EQ(fake.message_boxes[0].text, veld::audio_out::kMessageDeviceGone);
        EXPECT_EQ(fake.message_boxes[0].caption, kCaption);
    }
}

// An empty name counts as no choice, even when the system lists devices. Full volume needs no
// SetVolume, so that call appears only in the row with -602.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamChoice,
    ::testing::Values(
        ChoiceCase{"default", nullptr, 0, false, {}, kOpenCalls, 0x10008u, {}, 0},
        ChoiceCase{"empty name", "", 0, false, {"Speakers"}, kOpenCalls, 0x10008u, {}, 0},
        ChoiceCase{"control at full volume", nullptr, 0, true, {}, kOpenCalls, 0x10088u, {}, 0},
        ChoiceCase{"half volume", nullptr, -602, true, {}, kQuietOpen, 0x10088u, {-602}, 0},
        ChoiceCase{"named device", "Speakers", 0, false, {"Speakers"}, kNamedOpen, 0x10008u, {}, 0},
        ChoiceCase{"device gone", "Speakers", 0, false, {"Headset"}, kGoneOpen, 0x10008u, {}, 1}));

TEST_F(Stream, GoneDeviceIsToldOnceThenTheDefaultPlays) {
    veld::audio_out::OutputChoice choice;
    choice.device = "Speakers";
    ASSERT_TRUE(veld::audio_out::open_output(out, window(), choice));
    veld::audio_out::release_output(out);
    // The same state is opened again after a release, so the knowledge that the player was told
    // must survive release_output.
    ASSERT_TRUE(veld::audio_out::open_output(out, window(), choice));
    EXPECT_EQ(fake.message_boxes.size(), 1u);
    EXPECT_EQ(fake.devices().size(), 2u);  // the default device, both times
}

TEST_F(Stream, VolumeChangesAtOnceOnlyWithTheControl) {
    open();
    EXPECT_FALSE(veld::audio_out::set_volume(out, -602));  // made as it always was
    veld::audio_out::release_output(out);
    veld::audio_out::OutputChoice choice;
    choice.volume_control = true;
    ASSERT_TRUE(veld::audio_out::open_output(out, window(), choice));
    EXPECT_TRUE(veld::audio_out::set_volume(out, -602));
    EXPECT_TRUE(veld::audio_out::set_volume(out, veld::platform::kVolumeSilent));
    // The refused value leaves no trace: the list below holds only the two accepted volumes, with
    // kVolumeSilent as -10000.
    EXPECT_FALSE(veld::audio_out::set_volume(out, 1));  // above full: DirectSound refuses
    EXPECT_EQ(fake.ring()->volumes, (std::vector<std::int32_t>{-602, -10000}));
}

TEST(StreamVolume, PercentToHundredthsOfADecibel) {
    struct Row {
        int percent;
        std::int32_t hundredths;
    };
    // The values follow 2000 times the base-10 logarithm of percent/100, as whole numbers: 50
    // gives -602 and 10 gives -2000. Zero has no logarithm, so it and negative input give the
    // floor of -10000, while anything above 100 gives 0.
    for (const Row r : {Row{100, 0}, Row{150, 0}, Row{50, -602}, Row{25, -1204}, Row{10, -2000},
                        Row{1, -4000}, Row{0, -10000}, Row{-5, -10000}}) {
        EXPECT_EQ(veld::audio_out::volume_attenuation(r.percent), r.hundredths) << r.percent;
    }
}
