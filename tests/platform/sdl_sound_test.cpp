// The SDL sound stand-in: buffer semantics on SDL's dummy driver, capture mode,
// and no device. SDL_AUDIODRIVER=dummy is selected explicitly, as the stand-in
// never falls back to it on its own.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "audio_out/stream_output.h"
#include "platform/platform.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using veld::platform::BufferDesc;
using veld::platform::Result;
using veld::platform::SoundBuffer;
using veld::platform::SoundDevice;
using veld::platform::WaveFormat;
using veld::test::ScopedEnv;

constexpr std::uint32_t kRing = 0x40000;
const WaveFormat kRingFormat{1, 2, 32000, 128000, 4, 16, 0};
const WaveFormat kPrimaryFormat{1, 2, 44100, 176400, 4, 16, 0};

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return v;
}

// A device with a primary buffer and a playing ring on SDL's dummy driver.
class DummySound : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& b = veld::platform::system_backend();
        ASSERT_GE(b.create_sound(&device), 0);
        ASSERT_NE(device, nullptr);
        ASSERT_GE(device->SetCooperativeLevel(nullptr, 3), 0);
        ASSERT_GE(device->CreateSoundBuffer(BufferDesc{36, 0x1, 0, 0, nullptr}, &primary), 0);
        ASSERT_GE(primary->SetFormat(kPrimaryFormat), 0);
        ASSERT_GE(primary->Play(0, 0, 1), 0);
        ASSERT_GE(device->CreateSoundBuffer(BufferDesc{36, 0x10008, kRing, 0, &kRingFormat}, &ring),
                  0);
        ASSERT_GE(ring->Play(0, 0, 1), 0);
    }
    void TearDown() override {
        if (ring != nullptr) {
            EXPECT_EQ(ring->Release(), 0u);
        }
        if (primary != nullptr) {
            EXPECT_EQ(primary->Release(), 0u);
        }
        if (device != nullptr) {
            EXPECT_EQ(device->Release(), 0u);
        }
    }

    // Writes `data` at `offset` through Lock/Unlock.
    void write(std::uint32_t offset, const std::vector<std::uint8_t>& data) {
        void* r1 = nullptr;
        void* r2 = nullptr;
        std::uint32_t n1 = 0;
        std::uint32_t n2 = 0;
        const auto size = static_cast<std::uint32_t>(data.size());
        ASSERT_GE(ring->Lock(offset, size, &r1, &n1, &r2, &n2, 0), 0);
        ASSERT_EQ(n1 + n2, size);
        std::memcpy(r1, data.data(), n1);
        if (n2 != 0) std::memcpy(r2, data.data() + n1, n2);
        ASSERT_GE(ring->Unlock(r1, n1, r2, n2), 0);
    }
    // Reads `size` bytes at `offset` back through Lock (which hands out the ring's
    // current contents).
    std::vector<std::uint8_t> read(std::uint32_t offset, std::uint32_t size) {
        void* r1 = nullptr;
        void* r2 = nullptr;
        std::uint32_t n1 = 0;
        std::uint32_t n2 = 0;
        std::vector<std::uint8_t> out;
        if (ring->Lock(offset, size, &r1, &n1, &r2, &n2, 0) < 0) return out;
        const auto* p1 = static_cast<const std::uint8_t*>(r1);
        const auto* p2 = static_cast<const std::uint8_t*>(r2);
        out.assign(p1, p1 + n1);
        if (n2 != 0) out.insert(out.end(), p2, p2 + n2);
        ring->Unlock(r1, 0, r2, 0);
        return out;
    }

    ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    ScopedEnv no_capture{"VELD_SOUND_CAPTURE", nullptr};
    SoundDevice* device = nullptr;
    SoundBuffer* primary = nullptr;
    SoundBuffer* ring = nullptr;
};

struct RegionCase {
    std::uint32_t offset;
    std::uint32_t bytes;
    std::uint32_t first;   // expected length of region 1
    std::uint32_t second;  // expected length of region 2, at offset 0
};
void PrintTo(const RegionCase& c, std::ostream* os) {
    *os << c.offset << "+" << c.bytes;
}

class DummySoundLock : public DummySound, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(DummySoundLock, GivesOneRegionOrTwoWhenTheRangeWraps) {
    const RegionCase c = GetParam();
    void* r1 = nullptr;
    void* r2 = reinterpret_cast<void*>(1);
    std::uint32_t n1 = 0;
    std::uint32_t n2 = 99;
    ASSERT_GE(ring->Lock(c.offset, c.bytes, &r1, &n1, &r2, &n2, 0), 0);
    EXPECT_EQ(n1, c.first);
    EXPECT_EQ(n2, c.second);
    if (c.second != 0) {
        // Region 2 is the start of the same area region 1 is `offset` into.
        EXPECT_EQ(static_cast<std::uint8_t*>(r1) - static_cast<std::uint8_t*>(r2),
                  static_cast<std::ptrdiff_t>(c.offset));
    } else {
        EXPECT_EQ(r2, nullptr);
    }
    EXPECT_GE(ring->Unlock(r1, n1, r2, n2), 0);
}

// Write puts the bytes where Lock's regions lie, in place or through Lock, and
// nothing anywhere else.
TEST_P(DummySoundLock, WriteFillsTheSameRegions) {
    const RegionCase c = GetParam();
    const auto data = pattern(c.bytes, 7);
    ASSERT_GE(ring->Write(c.offset, data.data(), c.bytes, false), 0);
    EXPECT_EQ(read(c.offset, c.bytes), data);
    if (c.bytes != kRing) {
        EXPECT_EQ(read((c.offset + c.bytes) % kRing, kRing - c.bytes),
                  std::vector<std::uint8_t>(kRing - c.bytes, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, DummySoundLock,
    ::testing::Values(RegionCase{0, 3200, 3200, 0}, RegionCase{0x3FF00, 0x100, 0x100, 0},
                      RegionCase{0x3FF00, 0x200, 0x100, 0x100},
                      RegionCase{0x3FFFC, 0xFFFF, 4, 0xFFFB}, RegionCase{4, kRing, kRing - 4, 4},
                      RegionCase{kRing - 1, 1, 1, 0},  // the last byte
                      RegionCase{kRing - 1, 2, 1, 1},  // one past it
                      RegionCase{0, kRing, kRing, 0}, RegionCase{kRing - 1, kRing, 1, kRing - 1}));

// Lock hands out the buffer's own bytes, as DirectSound does: what is written there
// is the buffer's content, whether or not Unlock counts it.
TEST_F(DummySound, WrittenBytesAreTheBuffers) {
    const auto a = pattern(0x200, 1);
    write(0x3FF00, a);
    const auto b = pattern(64, 9);
    write(0x100, b);
    EXPECT_EQ(read(0x3FF00, 0x200), a);
    EXPECT_EQ(read(0x100, 64), b);
    void* r1 = nullptr;
    std::uint32_t n1 = 0;
    ASSERT_GE(ring->Lock(0x100, 64, &r1, &n1, nullptr, nullptr, 0), 0);
    std::memset(r1, 0xEE, n1);
    ASSERT_GE(ring->Unlock(r1, 16, nullptr, 0), 0);
    EXPECT_EQ(read(0x100, 64), std::vector<std::uint8_t>(64, 0xEE));
    EXPECT_EQ(read(0x3FF00, 0x200), a);  // the rest untouched
}

struct BadLock {
    std::uint32_t offset;
    std::uint32_t bytes;
    bool second_pointers;
};
void PrintTo(const BadLock& c, std::ostream* os) {
    *os << c.offset << "+" << c.bytes;
}

class DummySoundBadLock : public DummySound, public ::testing::WithParamInterface<BadLock> {};

TEST_P(DummySoundBadLock, Fails) {
    const BadLock c = GetParam();
    void* r1 = nullptr;
    void* r2 = nullptr;
    std::uint32_t n1 = 0;
    std::uint32_t n2 = 0;
    const Result r = c.second_pointers
                         ? ring->Lock(c.offset, c.bytes, &r1, &n1, &r2, &n2, 0)
                         : ring->Lock(c.offset, c.bytes, &r1, &n1, nullptr, nullptr, 0);
    EXPECT_LT(r, 0);
}

// Write refuses the ranges Lock refuses and writes nothing then; it needs no region
// pointers, so the cases Lock refuses for want of them are fine for it.
TEST_P(DummySoundBadLock, WriteFailsOnTheSameRanges) {
    const BadLock c = GetParam();
    const auto data = pattern(kRing + 4, 3);
    const Result r = ring->Write(c.offset, data.data(), c.bytes, false);
    if (c.second_pointers) {
        EXPECT_LT(r, 0);
        EXPECT_EQ(read(0, kRing), std::vector<std::uint8_t>(kRing, 0));
    } else {
        ASSERT_GE(r, 0);
        EXPECT_EQ(read(c.offset, c.bytes),
                  std::vector<std::uint8_t>(data.begin(), data.begin() + c.bytes));
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, DummySoundBadLock,
                         ::testing::Values(BadLock{kRing, 4, true}, BadLock{kRing, 1, true},
                                           BadLock{0, 0, true}, BadLock{0, kRing + 4, true},
                                           BadLock{0, kRing + 1, true},
                                           BadLock{kRing - 1, 2, false},
                                           BadLock{0x3FF00, 0x200, false}));

TEST_F(DummySound, UnlockRefusesRegionsItDidNotHandOut) {
    std::vector<std::uint8_t> foreign(64);
    EXPECT_LT(ring->Unlock(foreign.data(), 64, nullptr, 0), 0);
    void* r1 = nullptr;
    std::uint32_t n1 = 0;
    ASSERT_GE(ring->Lock(kRing - 64, 64, &r1, &n1, nullptr, nullptr, 0), 0);
    EXPECT_LT(ring->Unlock(r1, 65, nullptr, 0), 0);  // one byte past the end
    EXPECT_GE(ring->Unlock(r1, 64, nullptr, 0), 0);
}

TEST_F(DummySound, BuffersRefuseCallsOfTheOtherKind) {
    void* r1 = nullptr;
    std::uint32_t n1 = 0;
    EXPECT_LT(primary->Lock(0, 4, &r1, &n1, nullptr, nullptr, 0), 0);
    const std::uint8_t four[4] = {1, 2, 3, 4};
    EXPECT_LT(primary->Write(0, four, 4, false), 0);
    EXPECT_LT(ring->SetFormat(kRingFormat), 0);
    EXPECT_LT(ring->SetCurrentPosition(kRing), 0);
    EXPECT_GE(ring->SetCurrentPosition(kRing - 4), 0);
    const WaveFormat eight_bit{1, 2, 44100, 88200, 2, 8, 0};
    EXPECT_LT(primary->SetFormat(eight_bit), 0);
    EXPECT_GE(ring->Restore(), 0);
}

// The volume is DirectSound's: only on a buffer made with the control, from silent
// to full, and never on the primary buffer.
TEST_F(DummySound, VolumeNeedsTheControl) {
    constexpr veld::platform::Result kUnavailable = veld::platform::kErrControlUnavailable;
    EXPECT_EQ(ring->SetVolume(-602), kUnavailable);
    EXPECT_EQ(primary->SetVolume(0), kUnavailable);
    SoundBuffer* quiet = nullptr;
    ASSERT_GE(device->CreateSoundBuffer(BufferDesc{36, 0x10088, kRing, 0, &kRingFormat}, &quiet),
              0);
    for (const std::int32_t v : {0, -602, -10000}) EXPECT_EQ(quiet->SetVolume(v), 0) << v;
    for (const std::int32_t v : {1, -10001}) EXPECT_LT(quiet->SetVolume(v), 0) << v;
    EXPECT_EQ(quiet->Release(), 0u);
}

TEST_F(DummySound, RejectsBadSecondaryDescriptions) {
    const WaveFormat odd_align{1, 2, 32000, 128000, 3, 16, 0};
    const WaveFormat not_pcm{3, 2, 32000, 256000, 8, 32, 0};
    const BufferDesc cases[] = {
        {36, 0x10008, kRing, 0, nullptr},           // no format
        {36, 0x10008, 0, 0, &kRingFormat},          // no bytes
        {36, 0x10008, kRing + 2, 0, &kRingFormat},  // not whole frames
        {36, 0x10008, kRing, 0, &odd_align},       {36, 0x10008, kRing, 0, &not_pcm},
    };
    for (const BufferDesc& d : cases) {
        SoundBuffer* b = nullptr;
        EXPECT_LT(device->CreateSoundBuffer(d, &b), 0);
        EXPECT_EQ(b, nullptr);
    }
}

// PCM formats a secondary buffer takes, each at an edge, and one past each edge.
TEST_F(DummySound, SecondaryFormatsAreTakenUpToTheirEdges) {
    struct Case {
        WaveFormat format;
        bool taken;
    };
    const Case cases[] = {
        {{1, 1, 32000, 64000, 2, 16, 0}, true},     // mono
        {{1, 2, 32000, 64000, 2, 8, 0}, true},      // 8-bit
        {{1, 2, 100, 400, 4, 16, 0}, true},         // the lowest rate
        {{1, 2, 200000, 800000, 4, 16, 0}, true},   // the highest
        {{1, 3, 32000, 192000, 6, 16, 0}, false},   // three channels
        {{1, 0, 32000, 0, 0, 16, 0}, false},        // none
        {{1, 2, 32000, 192000, 6, 24, 0}, false},   // 24-bit
        {{1, 2, 99, 396, 4, 16, 0}, false},         // one below the lowest rate
        {{1, 2, 200001, 800004, 4, 16, 0}, false},  // one above the highest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format.channels) + " channels, " +
                     std::to_string(c.format.bits_per_sample) + " bits, " +
                     std::to_string(c.format.samples_per_sec) + " Hz");
        SoundBuffer* b = nullptr;
        const auto r = device->CreateSoundBuffer(BufferDesc{36, 0x10008, 0x3000, 0, &c.format}, &b);
        EXPECT_EQ(r >= 0, c.taken);
        EXPECT_EQ(b != nullptr, c.taken);
        if (b != nullptr) b->Release();
    }
}

// The writer runs while SDL's thread plays: under ThreadSanitizer this shows that
// Lock, Unlock and SetCurrentPosition share nothing unguarded with the callback.
// Every chunk moves the play position onto itself and the writer then pauses, so
// the player reads the very bytes the last Unlock wrote.
TEST_F(DummySound, WriterAndPlayerRunTogether) {
    veld::audio_out::OutputState out;
    out.sound_device = device;
    out.primary_buffer = primary;
    out.ring_buffer = ring;
    std::vector<std::uint8_t> chunk(2560);
    for (int i = 0; i < 200; ++i) {
        std::fill(chunk.begin(), chunk.end(), static_cast<std::uint8_t>(i));
        out.first_write = 1;
        veld::audio_out::append(out, chunk.data(), static_cast<std::uint32_t>(chunk.size()));
        SDL_Delay(1);
    }
    // 200 chunks of 2560 bytes: the last one sits just below 512000 mod 0x40000.
    EXPECT_EQ(out.write_cursor, (200u * 2560u) % kRing);
    const auto last = read((199u * 2560u) % kRing, 2560);
    EXPECT_EQ(last, std::vector<std::uint8_t>(2560, 199));
}

// The first byte the player has not taken yet.
std::uint32_t taken(SoundBuffer* b) {
    std::uint32_t write_cursor = 0;
    b->GetCurrentPosition(nullptr, &write_cursor);
    return write_cursor;
}

// Polls `done` until it holds or `ms` milliseconds have passed; whether it held.
template <typename Done>
bool within_ms(std::uint32_t ms, Done done) {
    const Uint64 until = SDL_GetTicks64() + ms;
    while (!done()) {
        if (SDL_GetTicks64() >= until) return false;
        SDL_Delay(1);
    }
    return true;
}

// Locks held while the player runs: it takes the whole frames before them and no
// byte under them, and goes on once they are unlocked. A Write made meanwhile is a
// second Lock and its Unlock: the claim stays, the whole ring, until the first goes.
enum class Also { nothing, lock, write };  // 64 bytes at 0x30000 locked too, or written
struct HeldLock {
    std::uint32_t start;   // the play position set after locking
    std::uint32_t offset;  // the Lock
    std::uint32_t bytes;
    Also also;
    std::uint32_t stop;  // where the player waits
};
void PrintTo(const HeldLock& c, std::ostream* os) {
    *os << c.offset << "+" << c.bytes
        << (c.also == Also::lock    ? " and a second"
            : c.also == Also::write ? " and a Write"
                                    : "");
}

class DummySoundHeldLock : public DummySound, public ::testing::WithParamInterface<HeldLock> {};

TEST_P(DummySoundHeldLock, PlayerStopsBeforeTheLockedBytes) {
    const HeldLock c = GetParam();
    void* r[4] = {};
    std::uint32_t n[4] = {};
    const auto written = pattern(64, 5);
    ASSERT_GE(ring->Lock(c.offset, c.bytes, &r[0], &n[0], &r[1], &n[1], 0), 0);
    if (c.also == Also::lock) {
        ASSERT_GE(ring->Lock(0x30000, 64, &r[2], &n[2], &r[3], &n[3], 0), 0);
    }
    if (c.also == Also::write) {
        ASSERT_GE(ring->Write(0x30000, written.data(), 64, false), 0);
    }
    ASSERT_GE(ring->SetCurrentPosition(c.start), 0);
    EXPECT_TRUE(within_ms(3000, [&] { return taken(ring) == c.stop; })) << taken(ring);
    SDL_Delay(100);  // several callbacks
    EXPECT_EQ(taken(ring), c.stop);
    if (c.also == Also::lock) {
        ASSERT_GE(ring->Unlock(r[2], n[2], r[3], n[3]), 0);
    }
    ASSERT_GE(ring->Unlock(r[0], n[0], r[1], n[1]), 0);
    EXPECT_TRUE(within_ms(3000, [&] { return taken(ring) != c.stop; }));
    if (c.also == Also::write) {
        EXPECT_EQ(read(0x30000, 64), written);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locks, DummySoundHeldLock,
    ::testing::Values(
        HeldLock{0, 8448, 4096, Also::nothing, 8448},  // inside a feed chunk
        HeldLock{0, 8449, 64, Also::nothing, 8448},    // inside a frame: before it
        HeldLock{kRing - 4096, kRing - 512, 1536, Also::nothing, kRing - 512},  // wraps
        HeldLock{0x10000, 0x20000, 64, Also::lock, 0x10000},     // two: the whole ring
        HeldLock{0x10000, 0x20000, 64, Also::write, 0x10000}));  // the same through Write

// The writer goes over the bytes at and just ahead of the play cursor, in bursts,
// through Lock or Write, with a second Lock outstanding now and then, while SDL's
// thread plays: under ThreadSanitizer this shows that the host's writes and the
// callback's reads never meet unordered; in every build, that the player keeps
// going and the bytes written stay. Within a burst the writer takes no lock (GetCurrentPosition
// would: the callback would then only ever run while the writer sleeps).
TEST_F(DummySound, WriterAtThePlayCursor) {
    constexpr std::uint32_t kBytes = 2048;
    constexpr std::uint32_t kWindow = 4096;  // about what the next callback takes
    constexpr int kMoves = 60;
    std::vector<std::uint8_t> block(kBytes);
    std::uint32_t last_at = 0;
    std::uint8_t last_value = 0;
    std::uint32_t seen = taken(ring);
    int moves = 0;
    std::uint32_t i = 0;
    const Uint64 until = SDL_GetTicks64() + 10000;
    while (moves < kMoves && SDL_GetTicks64() < until) {
        const Uint64 burst_end = SDL_GetTicks64() + 3;
        // The clock read now and then only: the writer spends its time in its Locks.
        while (i % 64 != 0 || SDL_GetTicks64() < burst_end) {
            // Steps of 1030 bytes: every offset within a frame, and the cursor itself.
            const std::uint32_t at = (seen + i * 1030 % kWindow) % kRing;
            const auto value = static_cast<std::uint8_t>(i);
            void* s1 = nullptr;
            std::uint32_t m1 = 0;
            const bool second = i % 7 == 0;
            const std::uint32_t far = (at ^ 0x20000) & ~0xFFFu;
            if (second) {
                ASSERT_GE(ring->Lock(far, 64, &s1, &m1, nullptr, nullptr, 0), 0);
            }
            if (i % 3 == 1) {
                // The stream's way: in place, or through Lock past the far one.
                std::fill(block.begin(), block.end(), value);
                ASSERT_GE(ring->Write(at, block.data(), kBytes, false), 0);
            } else {
                void* r1 = nullptr;
                void* r2 = nullptr;
                std::uint32_t n1 = 0;
                std::uint32_t n2 = 0;
                ASSERT_GE(ring->Lock(at, kBytes, &r1, &n1, &r2, &n2, 0), 0);
                std::memset(r1, value, n1);
                if (n2 != 0) std::memset(r2, value, n2);
                ASSERT_GE(ring->Unlock(r1, n1, r2, n2), 0);
            }
            if (second) {
                ASSERT_GE(ring->Unlock(s1, m1, nullptr, 0), 0);
            }
            last_at = at;
            last_value = value;
            ++i;
        }
        SDL_Delay(1);
        const std::uint32_t now = taken(ring);
        if (now != seen) ++moves;
        seen = now;
    }
    EXPECT_GE(moves, kMoves) << "the player stalled under the writer";
    EXPECT_EQ(read(last_at, kBytes), std::vector<std::uint8_t>(kBytes, last_value));
}

TEST(SoundStandIn, WithoutAnAudioDriverCreateFails) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    ScopedEnv no_capture("VELD_SOUND_CAPTURE", nullptr);
    SoundDevice* device = reinterpret_cast<SoundDevice*>(1);
    EXPECT_LT(veld::platform::system_backend().create_sound(&device), 0);
    EXPECT_EQ(device, nullptr);
}

TEST(SoundStandIn, NeverFallsBackToDummyOrDiskOnItsOwn) {
    ScopedEnv driver("SDL_AUDIODRIVER", nullptr);
    ScopedEnv no_capture("VELD_SOUND_CAPTURE", nullptr);
    SoundDevice* device = nullptr;
    const Result r = veld::platform::system_backend().create_sound(&device);
    if (r < 0) {
        EXPECT_EQ(device, nullptr);
        return;
    }
    ASSERT_NE(device, nullptr);
    const std::string current = SDL_GetCurrentAudioDriver();
    EXPECT_NE(current, "dummy");
    EXPECT_NE(current, "disk");
    device->Release();
}

TEST(SoundCapture, FileHoldsExactlyTheAppendedBytes) {
    const veld::test::TempDir scratch("sound-capture");
    const fs::path file = scratch.path() / "stream.raw";
    {
        std::ofstream stale(file, std::ios::binary);
        stale << "stale bytes";
    }
    ScopedEnv capture("VELD_SOUND_CAPTURE", file.c_str());
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");  // no SDL in capture mode
    veld::platform::set_backend(nullptr);

    veld::audio_out::OutputState out;
    ASSERT_TRUE(veld::audio_out::open_output(out, nullptr));
    const auto a = pattern(100, 1);
    const auto b = pattern(0x200, 2);
    const auto c = pattern(44, 3);
    veld::audio_out::append(out, a.data(), 100);
    EXPECT_EQ(fs::file_size(file), 100u);  // written at Unlock, not at release
    out.write_cursor = kRing - 0x100;      // b wraps the ring: region 1 then region 2
    veld::audio_out::append(out, b.data(), 0x200);
    veld::audio_out::append(out, c.data(), 0);  // dropped
    veld::audio_out::append(out, c.data(), 44);
    veld::audio_out::release_output(out);

    std::string expected(a.begin(), a.end());
    expected.append(b.begin(), b.end());
    expected.append(c.begin(), c.end());
    EXPECT_EQ(veld::test::read_whole_file(file.string()), expected);
}

// Unlock's lengths say what was streamed: the file gets exactly the bytes handed
// back, region 1's then region 2's, however many were locked.
TEST(SoundCapture, FileHoldsTheBytesUnlockHandsBack) {
    struct HandBack {
        std::uint32_t offset;
        std::uint32_t bytes;
        std::uint32_t given1;
        std::uint32_t given2;
    };
    const HandBack cases[] = {
        {0x100, 64, 64, 0},                   // all
        {0x100, 64, 16, 0},                   // the first 16
        {0x100, 64, 0, 0},                    // none
        {kRing - 0x100, 0x200, 0x100, 0x80},  // wrapped: region 1 and half of region 2
        {kRing - 0x100, 0x200, 0, 0x100},     // region 2 only
    };
    const veld::test::TempDir scratch("sound-capture");
    const fs::path file = scratch.path() / "stream.raw";
    ScopedEnv capture("VELD_SOUND_CAPTURE", file.c_str());
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    veld::platform::set_backend(nullptr);
    for (const HandBack& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.offset << "+" << c.bytes << " giving " << c.given1 << "," << c.given2);
        veld::audio_out::OutputState out;
        ASSERT_TRUE(veld::audio_out::open_output(out, nullptr));
        void* r1 = nullptr;
        void* r2 = nullptr;
        std::uint32_t n1 = 0;
        std::uint32_t n2 = 0;
        ASSERT_GE(out.ring_buffer->Lock(c.offset, c.bytes, &r1, &n1, &r2, &n2, 0), 0);
        const auto data = pattern(c.bytes, static_cast<std::uint8_t>(c.given1 + c.given2));
        std::memcpy(r1, data.data(), n1);
        if (n2 != 0) std::memcpy(r2, data.data() + n1, n2);
        ASSERT_GE(out.ring_buffer->Unlock(r1, c.given1, r2, c.given2), 0);
        veld::audio_out::release_output(out);
        std::string expected(data.begin(), data.begin() + c.given1);
        expected.append(data.begin() + n1, data.begin() + n1 + c.given2);
        EXPECT_EQ(veld::test::read_whole_file(file.string()), expected);
    }
}

TEST(SoundCapture, UnwritableFileFailsCreate) {
    ScopedEnv capture("VELD_SOUND_CAPTURE", "/nonexistent-dir/for/veld/capture.raw");
    SoundDevice* device = nullptr;
    EXPECT_LT(veld::platform::system_backend().create_sound(&device), 0);
    EXPECT_EQ(device, nullptr);
}

}  // namespace
