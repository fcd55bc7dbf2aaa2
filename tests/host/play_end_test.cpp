// The end of `veld-host play`, heard: a capture a little longer than the plug-in's
// 2-second ring, played through the private sound server's null sink
// (scripts/with-sound-server) and recorded from its monitor. The recording must
// sound for as long as the capture streamed, no longer and no shorter, and end with
// the capture's last samples: the ring, which holds older samples past the last
// written byte, must not play on into them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/capture.h"
#include "tests/host/host_fixture.h"
#include "tests/support/recorder.h"
#include "tests/support/tone.h"

namespace veld::host::testing {
namespace {

// Waits until `path` holds more than `bytes`, for at most `seconds`.
bool grows_past(const std::string& path, std::uintmax_t bytes, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        std::error_code error;
        if (std::filesystem::file_size(path, error) > bytes && !error) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(PlayEnd, TheRecordingEndsWithTheCapturesLastSamples) {
    if (!veld::test::sound_server_available()) GTEST_SKIP() << "needs scripts/with-sound-server";
    const ScratchDrives drives;
    const veld::test::TempDir dir("play-end");
    const std::string capture = dir.file("tone.vcap");
    const std::string wav = dir.file("heard.wav");
    write_capture(capture, tone_capture(), {.compress = false});

    {
        veld::test::Recording recording(wav, 44100, "capture.monitor", 20);
        ASSERT_TRUE(recording.started());
        // parec connects late on a fresh daemon: a quarter of a second recorded first.
        ASSERT_TRUE(grows_past(wav, 44 + 44100, 10.0));
        const std::string command = std::string("'") + VELD_HOST_EXE + "' play '" +
                                    VELD_RSP00_PLUGIN + "' '" + capture + "' --quiet";
        const int status = std::system(command.c_str());
        // Anything the ring played on into would be heard within this.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(recording.stop());
        ASSERT_EQ(status, 0) << command;
    }

    std::string why;
    const auto rec = veld::test::read_wav(wav, &why);
    ASSERT_TRUE(rec) << why;
    ASSERT_EQ(rec->channels, 2);
    const std::vector<std::int16_t> left = veld::test::channel(*rec, 0);
    // Where the recording sounds: from the first sample above a quarter of the
    // tone's amplitude to the last.
    std::size_t first = left.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (std::abs(left[i]) > 2000) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, last) << "nothing was heard";
    const double heard = static_cast<double>(last - first) / rec->rate;
    const double streamed = static_cast<double>(kToneTasks * kToneFramesPerTask) / kToneRate;
    std::printf("heard %.3f s of the %.3f s streamed\n", heard, streamed);
    // Old samples after the end make it longer; lost last samples, shorter.
    EXPECT_NEAR(heard, streamed, 0.02);
    // The last tenth of a second heard is the capture's last pitch.
    EXPECT_NEAR(
        veld::test::peak_frequency(veld::test::sound_ending(left, rec->rate, 0.1), rec->rate),
        kToneLastHz, kToneLastHz * 0.02);
}

}  // namespace
}  // namespace veld::host::testing
