// The SDL sound stand-in: buffer semantics on SDL's dummy driver, capture mode,
// and no device. SDL_AUDIODRIVER=dummy is selected explicitly, as the stand-in
// never falls back to it on its own.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

INSTANTIATE_TEST_SUITE_P(
    Ranges, DummySoundLock,
    ::testing::Values(RegionCase{0, 3200, 3200, 0}, RegionCase{0x3FF00, 0x100, 0x100, 0},
                      RegionCase{0x3FF00, 0x200, 0x100, 0x100},
                      RegionCase{0x3FFFC, 0xFFFF, 4, 0xFFFB}, RegionCase{4, kRing, kRing - 4, 4},
                      RegionCase{kRing - 1, 1, 1, 0},  // the last byte
                      RegionCase{kRing - 1, 2, 1, 1},  // one past it
                      RegionCase{0, kRing, kRing, 0}, RegionCase{kRing - 1, kRing, 1, kRing - 1}));

TEST_F(DummySound, UnlockedBytesReachTheRing) {
    const auto a = pattern(0x200, 1);
    write(0x3FF00, a);
    const auto b = pattern(64, 9);
    write(0x100, b);
    EXPECT_EQ(read(0x3FF00, 0x200), a);
    EXPECT_EQ(read(0x100, 64), b);
    // Bytes locked but unlocked with length 0 are not taken.
    void* r1 = nullptr;
    std::uint32_t n1 = 0;
    ASSERT_GE(ring->Lock(0x100, 64, &r1, &n1, nullptr, nullptr, 0), 0);
    std::memset(r1, 0xEE, n1);
    ASSERT_GE(ring->Unlock(r1, 0, nullptr, 0), 0);
    EXPECT_EQ(read(0x100, 64), b);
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
    EXPECT_LT(ring->SetFormat(kRingFormat), 0);
    EXPECT_LT(ring->SetCurrentPosition(kRing), 0);
    EXPECT_GE(ring->SetCurrentPosition(kRing - 4), 0);
    const WaveFormat eight_bit{1, 2, 44100, 88200, 2, 8, 0};
    EXPECT_LT(primary->SetFormat(eight_bit), 0);
    EXPECT_GE(ring->Restore(), 0);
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

TEST(SoundCapture, UnwritableFileFailsCreate) {
    ScopedEnv capture("VELD_SOUND_CAPTURE", "/nonexistent-dir/for/veld/capture.raw");
    SoundDevice* device = nullptr;
    EXPECT_LT(veld::platform::system_backend().create_sound(&device), 0);
    EXPECT_EQ(device, nullptr);
}

}  // namespace
