// The end of `veld-host play`, heard: a capture a little longer than the plug-in's
// 2-second ring, played through the private sound server's null sink
// (scripts/with-sound-server) and recorded from its monitor. The recording must
// sound over as long as the capture streamed, end with the capture's last samples,
// and never play on into the older samples the ring holds past its last written
// byte. The test waits on the recording's own growth, never on a clock of its own,
// and judges only what a loaded machine cannot fake: a late player makes the sink
// record silence, or drop what came late, but adds no sound.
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

constexpr int kLoud = 2000;  // a quarter of the tone's amplitude

// Seconds `samples` sound at `rate`: the stretches from a sample above a quarter of
// the tone's amplitude to the last one before a silence of more than 2 ms (longer
// than half a period of either pitch, so a tone's zero crossings do not split it),
// summed.
double sounding_seconds(std::span<const std::int16_t> samples, std::uint32_t rate) {
    const std::size_t silence = rate / 500;
    std::size_t total = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    bool in_sound = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) <= kLoud) continue;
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

bool near(double hz, double expected) {
    return hz > expected * 0.95 && hz < expected * 1.05;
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
    const std::span<const std::int16_t> all(left);
    const std::uint32_t rate = rec->rate;
    std::size_t first = all.size(), last = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (std::abs(all[i]) > kLoud) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, last) << "nothing was heard";
    const double streamed = static_cast<double>(kToneTasks * kToneFramesPerTask) / kToneRate;
    const double last_pitch = static_cast<double>(kToneLastTasks * kToneFramesPerTask) / kToneRate;
    // A loaded machine can make the server's sink wait for the player (it records
    // silence there, and may drop what came late): that moves or silences sound,
    // never adds any. So the judges are what sounds and in which order, and the
    // span, which a wait can only stretch.
    // Windows of 20 ms: where the last pitch begins, and after it none of the first,
    // which is what the ring holds past its last written byte.
    const std::size_t window = rate / 50;
    std::size_t begins = 0;
    for (std::size_t at = first; at + window <= last && begins == 0; at += window / 2)
        if (near(veld::test::peak_frequency(all.subspan(at, window), rate), kToneLastHz))
            begins = at;
    ASSERT_NE(begins, 0u) << "the last pitch was not heard";
    for (std::size_t at = begins + window; at + window <= all.size(); at += window / 2) {
        const auto piece = all.subspan(at, window);
        if (veld::test::level(piece) <= kLoud) continue;  // silence, or a gap
        // A window the sound's end cuts leaks, but stays far from the first pitch.
        const double hz = veld::test::peak_frequency(piece, rate);
        EXPECT_FALSE(hz > kToneFirstHz * 0.85 && hz < kToneFirstHz * 1.15)
            << hz << " Hz heard " << static_cast<double>(at - begins) / rate
            << " s into the last pitch: the ring played on into what it held before";
    }
    const double span = static_cast<double>(last - first) / rate;
    const double heard_last = sounding_seconds(all.subspan(begins), rate);
    std::printf("heard over %.3f s of the %.3f s streamed, the last pitch for %.3f s of %.3f s\n",
                span, streamed, heard_last, last_pitch);
    // Lost last samples make it shorter, however the machine ran.
    EXPECT_GT(span, streamed - 0.02);
    // The last pitch no longer than it was streamed (a wait only silences).
    EXPECT_LT(heard_last, last_pitch + 0.02);
    // The last tenth of a second heard is the capture's last pitch.
    EXPECT_TRUE(near(veld::test::peak_frequency(veld::test::sound_ending(left, rate, 0.1), rate),
                     kToneLastHz));
}

}  // namespace
}  // namespace veld::host::testing
