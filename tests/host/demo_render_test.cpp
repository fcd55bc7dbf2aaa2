// The demo rendered through the built plug-ins is byte for byte what the engines
// produce when driven directly, and it is a real, audible stream of the right length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/replay.h"
#include "tests/host/demo_engine_run.h"

namespace veld::demo {
namespace {

struct RenderCase {
    CommandSet set;
    const char* plugin;
};

class DemoRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(DemoRender, PluginStreamEqualsEngineStream) {
    const RenderCase c = GetParam();
    const DemoSong song = compose_demo(c.set);
    ASSERT_FALSE(song.capture.tasks.empty());
    EXPECT_EQ(song.capture.command_set, command_set_name(c.set));

    const testing::EngineRun direct = testing::run_engine(c.set, song.capture);
    EXPECT_EQ(direct.message_boxes, 0);
    EXPECT_EQ(direct.refused_tasks, 0);
    // 60 tasks a second at 32 kHz: every frame of the tune reaches the stream.
    ASSERT_EQ(direct.stream.size(), std::size_t{song.frames} * 4);
    EXPECT_EQ(song.frames, song.capture.tasks.size() * 32000 / 60);

    const std::vector<std::uint8_t> through_plugin =
        host::replay_through_plugin(c.plugin, song.capture);
    ASSERT_EQ(through_plugin.size(), direct.stream.size());
    EXPECT_TRUE(through_plugin == direct.stream)
        << "the plug-in's stream differs from the engine's";

    // Not silence, and well clear of full scale (the mixers wrap, they do not saturate).
    const std::vector<double> m = testing::mono(direct.stream);
    double energy = 0;
    std::int32_t peak = 0;
    for (std::size_t i = 0; i + 1 < direct.stream.size() / 2; ++i) {
        std::int16_t s;
        std::memcpy(&s, direct.stream.data() + 2 * i, 2);
        peak = std::max(peak, std::abs(static_cast<std::int32_t>(s)));
    }
    for (double v : m) energy += v * v;
    EXPECT_GT(std::sqrt(energy / static_cast<double>(m.size())), 1000.0);
    EXPECT_LT(peak, 30000);

    // Where a note plays with no other voice sounding, the plug-in's render shows it
    // at its pitch.
    const std::vector<double> rendered = testing::mono(through_plugin);
    std::size_t alone = 0;
    for (const DemoNote& n : song.notes) {
        bool solo = n.pitched;
        for (const DemoNote& o : song.notes)
            if (&o != &n && o.start_frame < n.end_frame && n.start_frame < o.end_frame)
                solo = false;
        if (!solo) continue;
        const std::uint32_t quarter = (n.end_frame - n.start_frame) / 4;
        const std::vector<double> span(rendered.begin() + n.start_frame + quarter,
                                       rendered.begin() + n.end_frame - quarter);
        const double f0 = testing::note_frequency(n.midi);
        EXPECT_NEAR(testing::peak_frequency(span, f0) / f0, 1.0, 0.01)
            << "note at frame " << n.start_frame;
        ++alone;
    }
    EXPECT_EQ(alone, 8u) << "the opening bar is a solo of eight notes";
}

INSTANTIATE_TEST_SUITE_P(Sets, DemoRender,
                         ::testing::Values(RenderCase{CommandSet::rsp00, VELD_RSP00_PLUGIN},
                                           RenderCase{CommandSet::extended, VELD_EXTENDED_PLUGIN}),
                         [](const auto& p) { return std::string(command_set_name(p.param.set)); });

}  // namespace
}  // namespace veld::demo
