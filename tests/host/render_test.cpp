// Replays of hand-built captures through the built plug-ins: the stream must be
// exactly the frames the lists interleave, worked out here from the samples.
#include <gtest/gtest.h>

#include "host/replay.h"
#include "tests/host/host_fixture.h"

namespace veld::host {
namespace {

using namespace veld::host::testing;

constexpr std::uint32_t kLeftAt = 0x10000, kRightAt = 0x10100, kListAt = 0x20000;
constexpr std::uint32_t kFrames = 32;  // 0x40 bytes of each channel

std::vector<std::int16_t> ramp(int start, int step) {
    std::vector<std::int16_t> v;
    for (std::uint32_t k = 0; k < kFrames; ++k)
        v.push_back(static_cast<std::int16_t>((start + step * static_cast<int>(k)) % 32768));
    return v;
}

// Load both channels into the plug-in's working memory and interleave them.
std::vector<Command> rsp00_list() {
    return {
        {0x08000000, 0x08000040},  // rsp00_setbuff in=0x000 out=0x800 count=0x40
        {0x04000000, kLeftAt},     // rsp00_loadbuff from the left samples
        {0x08000100, 0x08000040},  // rsp00_setbuff in=0x100 out=0x800 count=0x40
        {0x04000000, kRightAt},    // rsp00_loadbuff from the right samples
        {0x0D000000, 0x00000100},  // rsp00_interleave left=0x000 right=0x100
    };
}
std::vector<Command> extended_list() {
    return {
        {0x14040000, kLeftAt},     // load_buffer dmem=0x000 length=0x40
        {0x14040100, kRightAt},    // load_buffer dmem=0x100 length=0x40
        {0x0D040800, 0x00000100},  // interleave out=0x800 left=0x000 right=0x100, 4 x 16 bytes
    };
}

struct Case {
    const char* plugin;
    std::vector<Command> (*list)();
};

class Render : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override { use_scratch_drives(); }
};

TEST_P(Render, StreamIsTheInterleavedSamplesOfEveryTask) {
    // Two tasks: the second brings new samples, with the extremes that interleave
    // treats specially, in its own changes.
    const auto left1 = ramp(-16000, 1000), right1 = ramp(100, -3);
    auto left2 = ramp(32000, -2000), right2 = ramp(-32768, 7);
    left2[5] = -32768;
    right2[6] = 32767;

    Capture capture;
    capture.initial_rdram.assign(0x30000, 0);
    CaptureTask t1 = task_with_list(kListAt, GetParam().list());
    t1.changes.push_back(samples_at(kLeftAt, left1));
    t1.changes.push_back(samples_at(kRightAt, right1));
    CaptureTask t2 = task_with_list(kListAt, GetParam().list());
    t2.changes.push_back(samples_at(kLeftAt, left2));
    t2.changes.push_back(samples_at(kRightAt, right2));
    capture.tasks = {t1, t2};

    std::vector<std::pair<std::size_t, std::size_t>> progress;
    const Bytes stream = replay_through_plugin(
        GetParam().plugin, capture,
        [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); });

    Bytes expected = expected_frames(left1, right1);
    const Bytes second = expected_frames(left2, right2);
    expected.insert(expected.end(), second.begin(), second.end());
    ASSERT_EQ(stream.size(), 2 * kFrames * kStreamFrameBytes);
    EXPECT_EQ(stream, expected);
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}, {2, 2}}));
}

TEST_P(Render, ATaskWithoutAListStreamsNothing) {
    Capture capture;
    capture.tasks.resize(3);
    EXPECT_TRUE(replay_through_plugin(GetParam().plugin, capture).empty());
}

INSTANTIATE_TEST_SUITE_P(Plugins, Render,
                         ::testing::Values(Case{VELD_RSP00_PLUGIN, rsp00_list},
                                           Case{VELD_EXTENDED_PLUGIN, extended_list}),
                         [](const auto& param_info) {
                             return std::string(param_info.index == 0 ? "rsp00" : "extended");
                         });

TEST(Replay, RefusesWhatIsNotAnAudioPlugin) {
    EXPECT_THROW(replay_through_plugin("/nonexistent/plugin.so", Capture{}), std::runtime_error);
#ifdef VELD_ADAPTOID_PLUGIN
    try {
        replay_through_plugin(VELD_ADAPTOID_PLUGIN, Capture{});
        ADD_FAILURE() << "controller plug-in replayed";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing InitiateAudio"), std::string::npos)
            << e.what();
    }
#endif
}

TEST(Wav, HeaderDescribesTheStream) {
    const Bytes stream = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes wav = wav_file_bytes(stream);
    const Bytes expected_header = {
        'R',  'I',  'F',  'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E',
        'f',  'm',  't',  ' ', 16, 0, 0, 0, 1,   0,   2,   0,  // PCM, stereo
        0x00, 0x7D, 0,    0,                                   // 32000 Hz
        0x00, 0xF4, 0x01, 0,                                   // 128000 bytes a second
        4,    0,    16,   0,                                   // 4-byte frames of 16-bit samples
        'd',  'a',  't',  'a', 8,  0, 0, 0,
    };
    ASSERT_EQ(wav.size(), 44u + stream.size());
    EXPECT_EQ(Bytes(wav.begin(), wav.begin() + 44), expected_header);
    EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), stream);
}

}  // namespace
}  // namespace veld::host
