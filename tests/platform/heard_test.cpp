// Heard: a tone streamed through the SDL stand-in to the private sound server
// (scripts/with-sound-server) and recorded from its null sink comes back at its
// pitch, left and right in their places.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio_out/stream_output.h"
#include "platform/platform.h"
#include "tests/support/recorder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone.h"

namespace {

namespace fs = std::filesystem;

constexpr double kLeftHz = 1000.0;
constexpr double kRightHz = 1500.0;
constexpr std::uint32_t kRate = 32000;
constexpr std::uint32_t kChunkFrames = 640;  // 20 ms, as a game's audio task might deliver

// Stereo 16-bit frames of the two tones, continuing from frame `first`.
void fill(std::vector<std::int16_t>& chunk, std::uint64_t first) {
    for (std::uint32_t i = 0; i < kChunkFrames; ++i) {
        const double t = static_cast<double>(first + i) / kRate;
        chunk[2 * i] = static_cast<std::int16_t>(
            std::lround(9000.0 * std::sin(2 * std::numbers::pi * kLeftHz * t)));
        chunk[2 * i + 1] = static_cast<std::int16_t>(
            std::lround(9000.0 * std::sin(2 * std::numbers::pi * kRightHz * t)));
    }
}

TEST(Heard, ToneThroughTheStreamIsRecordedAtItsPitch) {
    if (!veld::test::sound_server_available()) {
        GTEST_SKIP() << "needs scripts/with-sound-server";
    }
    veld::test::ScopedEnv driver("SDL_AUDIODRIVER", nullptr);
    veld::test::ScopedEnv no_capture("VELD_SOUND_CAPTURE", nullptr);
    veld::platform::set_backend(nullptr);
    const veld::test::TempDir scratch("heard");
    const fs::path wav = scratch.path() / "heard.wav";

    veld::test::Recording recording(wav.string());
    ASSERT_TRUE(recording.started());
    veld::audio_out::OutputState out;
    ASSERT_TRUE(veld::audio_out::open_output(out, nullptr));

    using clock = std::chrono::steady_clock;
    constexpr auto kChunkTime = std::chrono::milliseconds(20);
    constexpr int kAhead = 8;     // a short burst first, so the player never runs dry
    constexpr int kChunks = 120;  // 2.4 s in all
    std::vector<std::int16_t> chunk(2 * kChunkFrames);
    const auto start = clock::now();
    for (int i = 0; i < kChunks; ++i) {
        if (i >= kAhead) std::this_thread::sleep_until(start + (i - kAhead) * kChunkTime);
        fill(chunk, static_cast<std::uint64_t>(i) * kChunkFrames);
        veld::audio_out::append(out, chunk.data(), kChunkFrames * 4);
    }
    std::this_thread::sleep_until(start + (kChunks - kAhead) * kChunkTime);
    veld::audio_out::release_output(out);
    EXPECT_TRUE(recording.stop());

    std::string why;
    const auto rec = veld::test::read_wav(wav.string(), &why);
    ASSERT_TRUE(rec) << why;
    const double left = veld::test::peak_frequency(veld::test::channel(*rec, 0), rec->rate);
    const double right = veld::test::peak_frequency(veld::test::channel(*rec, 1), rec->rate);
    std::printf("heard: left %.2f Hz, right %.2f Hz\n", left, right);
    EXPECT_NEAR(left, kLeftHz, kLeftHz * 0.01);
    EXPECT_NEAR(right, kRightHz, kRightHz * 0.01);
}

}  // namespace
