// The end of `veld-host play`, heard: a capture a little longer than the plug-in's
// 2-second ring, played through the private sound server's null sink
// (scripts/with-sound-server) and recorded from its monitor. The recording must
// sound for as long as the capture streamed, no longer and no shorter, and end with
// the capture's last samples: the ring, which holds older samples past the last
// written byte, must not play on into them. The test waits on the recording's own
// growth, never on a clock of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "host/capture.h"
#include "tests/host/host_fixture.h"
#include "tests/support/recorder.h"
#include "tests/support/tone.h"

namespace veld::host::testing {
namespace {

// Seconds `samples` sound at `rate`: the stretches from a sample above `threshold`
// to the last one before a silence of more than 2 ms (longer than half a period of
// either pitch, so a tone's zero crossings do not split it), summed. A loaded
// machine can make the server's sink wait for the player (an underrun): the sink
// then records silence, which is the scheduler's and not heard as the capture's.
// Old samples the ring played on into do sound, and count.
double sounding_seconds(std::span<const std::int16_t> samples, std::uint32_t rate) {
    const std::size_t silence = rate / 500;
    std::size_t total = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    bool in_sound = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) <= 2000) continue;
        if (in_sound && i - last > silence) {
            total += last - first;
            in_sound = false;
        }
        if (!in_sound) first = i;
        in_sound = true;
        last = i;
    }
    if (in_sound) total += last - first;
    return static_cast<double>(total) / rate;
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
        ASSERT_TRUE(recording.wait_until_holds(44 + 44100));
        const std::string command = std::string("'") + VELD_HOST_EXE + "' play '" +
                                    VELD_RSP00_PLUGIN + "' '" + capture + "' --quiet";
        const int status = std::system(command.c_str());
        // Anything the ring played on into would be heard within half a second of
        // the server's time (bytes recorded, 4 a frame), however long that takes.
        std::error_code error;
        const std::uintmax_t at_end = std::filesystem::file_size(wav, error);
        ASSERT_FALSE(error) << error.message();
        EXPECT_TRUE(recording.wait_until_holds(at_end + 44100 / 2 * 4));
        EXPECT_TRUE(recording.stop());
        ASSERT_EQ(status, 0) << command;
    }

    std::string why;
    const auto rec = veld::test::read_wav(wav, &why);
    ASSERT_TRUE(rec) << why;
    ASSERT_EQ(rec->channels, 2);
    const std::vector<std::int16_t> left = veld::test::channel(*rec, 0);
    // Where the recording sounds: above a quarter of the tone's amplitude.
    const double heard = sounding_seconds(left, rec->rate);
    ASSERT_GT(heard, 0) << "nothing was heard";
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
