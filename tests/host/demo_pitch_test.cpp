// Every pitched note of the demo sounds at its pitch: each voice is composed alone,
// run through the engine, and the peak of the spectrum over the middle of each of
// its notes must lie within 1% of the note's equal-tempered frequency.
#include <gtest/gtest.h>

#include <cmath>

#include "host/demo/demo.h"
#include "tests/host/demo_engine_run.h"

namespace veld::demo {
namespace {

struct PitchCase {
    CommandSet set;
    std::uint32_t voice;
};

class DemoPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(DemoPitch, EveryNoteAtItsPitchAndSilentAfterItsRelease) {
    const PitchCase c = GetParam();
    const DemoSong song = compose_demo(c.set, 1u << c.voice);
    const testing::EngineRun run = testing::run_engine(c.set, song.capture);
    ASSERT_EQ(run.message_boxes, 0);
    const std::vector<double> x = testing::mono(run.stream);
    ASSERT_EQ(x.size(), song.frames);

    std::size_t checked = 0;
    for (std::size_t i = 0; i < song.notes.size(); ++i) {
        const DemoNote& n = song.notes[i];
        ASSERT_EQ(n.voice, c.voice);
        ASSERT_TRUE(n.pitched);
        ASSERT_LE(n.end_frame, x.size());
        const std::uint32_t len = n.end_frame - n.start_frame;
        const std::size_t from = n.start_frame + len / 4, to = n.end_frame - len / 4;
        const std::vector<double> span(x.begin() + static_cast<std::ptrdiff_t>(from),
                                       x.begin() + static_cast<std::ptrdiff_t>(to));
        const double f0 = testing::note_frequency(n.midi);
        const double found = testing::peak_frequency(span, f0);
        EXPECT_NEAR(found / f0, 1.0, 0.01) << "note " << i << " (MIDI " << n.midi << ") at frame "
                                           << n.start_frame << ": " << found << " Hz, not " << f0;
        const double level = testing::rms(x, from, to);
        EXPECT_GT(level, 300.0) << "note " << i << " is too quiet";
        // Between the end of the release and the next note nothing of this voice sounds.
        const std::uint32_t next = i + 1 < song.notes.size() ? song.notes[i + 1].start_frame
                                                             : static_cast<std::uint32_t>(x.size());
        if (next > n.end_frame + 200) {
            EXPECT_LT(testing::rms(x, n.end_frame, next), level * 0.01)
                << "note " << i << " rings on";
        }
        ++checked;
    }
    EXPECT_GE(checked, 5u);
}

std::vector<PitchCase> pitch_cases() {
    std::vector<PitchCase> v;
    for (CommandSet set : {CommandSet::rsp00, CommandSet::extended})
        for (std::uint32_t voice = 0; voice < 5; ++voice) v.push_back({set, voice});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Voices, DemoPitch, ::testing::ValuesIn(pitch_cases()), [](const auto& p) {
    std::string name = std::string(command_set_name(p.param.set)) + "_" + voice_name(p.param.voice);
    for (char& ch : name)
        if (ch == '-') ch = '_';
    return name;
});

// The percussion voice is unpitched: it must still sound inside each of its hits.
TEST(DemoPercussion, EveryHitSounds) {
    for (CommandSet set : {CommandSet::rsp00, CommandSet::extended}) {
        const DemoSong song = compose_demo(set, 1u << 5);
        const testing::EngineRun run = testing::run_engine(set, song.capture);
        const std::vector<double> x = testing::mono(run.stream);
        ASSERT_FALSE(song.notes.empty());
        for (const DemoNote& n : song.notes) {
            EXPECT_FALSE(n.pitched);
            EXPECT_GT(
                testing::rms(x, n.start_frame, n.start_frame + (n.end_frame - n.start_frame) / 2),
                200.0)
                << command_set_name(set) << " hit at frame " << n.start_frame;
        }
    }
}

}  // namespace
}  // namespace veld::demo
