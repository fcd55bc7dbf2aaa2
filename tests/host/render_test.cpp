// Replays of hand-built captures through the built plug-ins: the stream must be
// exactly the frames the lists interleave, worked out here from the samples.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/replay.h"
#include "tests/host/host_fixture.h"
#include "workloads/task_lists.h"

namespace veld::host {
namespace {

using namespace veld::host::testing;

struct Case {
    const char* plugin;
    const char* set;
};

class Render : public ::testing::TestWithParam<Case> {
  protected:
    ScratchDrives drives_;
};

TEST_P(Render, StreamIsTheInterleavedSamplesOfEveryTask) {
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    const Bytes stream = replay_through_plugin(
        GetParam().plugin, two_task_capture(GetParam().set),
        [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); });
    ASSERT_EQ(stream.size(), 2 * kTwoTaskFrames * kStreamFrameBytes);
    EXPECT_EQ(stream, two_task_stream());
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}, {2, 2}}));
}

TEST_P(Render, MarksGiveTheStreamLengthAfterEachTask) {
    std::vector<std::size_t> marks;
    ReplayOptions options;
    options.marks = &marks;
    Capture capture = two_task_capture(GetParam().set);
    capture.tasks.insert(capture.tasks.begin() + 1, CaptureTask{});  // a silent task between
    const Bytes stream = replay(GetParam().plugin, capture, options);
    const std::size_t task_bytes = kTwoTaskFrames * kStreamFrameBytes;
    EXPECT_EQ(marks, (std::vector<std::size_t>{task_bytes, task_bytes, 2 * task_bytes}));
    EXPECT_EQ(stream, two_task_stream());
}

TEST_P(Render, ATaskWithoutAListStreamsNothing) {
    Capture capture;
    capture.tasks.resize(3);
    EXPECT_TRUE(replay_through_plugin(GetParam().plugin, capture).empty());
}

// Captures built in memory skip the reader's checks: replay holds the same range
// rule, a change may end on the image's last byte and not one past it.
TEST_P(Render, ChangesReachTheImagesEndAndNoFurther) {
    struct Edge {
        std::uint32_t offset;
        std::size_t initial;
        bool refused;
    };
    const Edge edges[] = {
        {kRdramSize - 4, 0, false},
        {kRdramSize - 3, 0, true},
        {0, kRdramSize, false},
        {0, kRdramSize + 1, true},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE("change at " + std::to_string(e.offset) + ", initial RDRAM " +
                     std::to_string(e.initial));
        Capture capture;
        capture.initial_rdram.assign(e.initial, 0x11);
        capture.tasks.resize(1);
        capture.tasks[0].changes.push_back({e.offset, Bytes(4, 0x22)});
        if (e.refused) {
            EXPECT_THROW(replay_through_plugin(GetParam().plugin, capture), std::runtime_error);
        } else {
            EXPECT_NO_THROW(replay_through_plugin(GetParam().plugin, capture));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, Render,
                         ::testing::Values(Case{VELD_RSP00_PLUGIN, "rsp00"},
                                           Case{VELD_EXTENDED_PLUGIN, "extended"}),
                         [](const auto& param_info) {
                             return std::string(param_info.index == 0 ? "rsp00" : "extended");
                         });

TEST(Replay, RefusesWhatIsNotAnAudioPlugin) {
    EXPECT_THROW(replay_through_plugin("/nonexistent/plugin.so", Capture{}), std::runtime_error);
    try {
        replay_through_plugin(VELD_ADAPTOID_PLUGIN, Capture{});
        ADD_FAILURE() << "controller plug-in replayed";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing InitiateAudio"), std::string::npos)
            << e.what();
    }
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

// The task lists veld-host pace sends its markers in: through either built plug-in,
// the stream is exactly the samples, both channels, at every length a frame of the
// game's sound has (one piece, the piece's edge, several pieces, odd counts).
TEST(Render, PcmTaskListsStreamTheirSamplesExactly) {
    struct Build {
        const char* plugin;
        const char* set_name;
        bench::CommandSet set;
    };
    for (const Build& b : {Build{VELD_RSP00_PLUGIN, "rsp00", bench::CommandSet::rsp00},
                           Build{VELD_EXTENDED_PLUGIN, "extended", bench::CommandSet::extended}}) {
        Capture capture;
        capture.command_set = b.set_name;
        capture.initial_rdram.assign(kRdramSize, 0);
        std::vector<std::uint8_t> rdram(kRdramSize, 0);
        std::vector<std::uint8_t> expected;
        std::uint32_t seed = 7;
        for (const std::uint32_t frames : {1u, 7u, 512u, 513u, 533u, 800u, 1601u, 4096u}) {
            std::vector<std::int16_t> samples(frames);
            for (std::int16_t& s : samples) {
                seed = seed * 1103515245u + 12345u;
                s = static_cast<std::int16_t>(seed >> 16);
            }
            CaptureTask task;
            const bench::PcmTask pcm =
                bench::compose_pcm_task(b.set, rdram.data(), task.header, samples.data(), frames);
            for (const bench::RdramSpan& span : {pcm.list, pcm.samples}) {
                const auto from = rdram.begin() + span.offset;
                task.changes.push_back({span.offset, {from, from + span.bytes}});
            }
            capture.tasks.push_back(std::move(task));
            for (const std::int16_t s : samples) {
                const auto u = static_cast<std::uint16_t>(s);
                for (int channel = 0; channel < 2; ++channel)
                    expected.insert(expected.end(), {static_cast<std::uint8_t>(u),
                                                     static_cast<std::uint8_t>(u >> 8)});
            }
        }
        EXPECT_EQ(replay_through_plugin(b.plugin, capture), expected) << b.set_name;
    }
    std::vector<std::uint8_t> rdram(kRdramSize, 0);
    AudioTask header{};
    const std::int16_t none[1] = {};
    EXPECT_THROW(bench::compose_pcm_task(bench::CommandSet::rsp00, rdram.data(), header, none,
                                         bench::kMaxPcmFrames + 1),
                 std::invalid_argument);
}

}  // namespace
}  // namespace veld::host
