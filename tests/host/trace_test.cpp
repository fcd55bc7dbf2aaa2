// The trace's walk over a task's list: where each set's engine reads its command
// words at the edges of the RDRAM image and of the extended set's 4 MB window, how
// many commands a list size holds, and where a refused command ends the walk. The
// expected offsets are worked out by hand from each engine's documented address rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/trace.h"
#include "rsp00/rsp00_commands.h"
#include "tests/host/host_fixture.h"

namespace veld::host {
namespace {

using namespace veld::host::testing;

struct OffsetCase {
    const char* what;
    CommandSet set;
    std::uint32_t list_address;
    std::uint32_t index;
    std::uint32_t w0;  // expected image offsets of the command's two words
    std::uint32_t w1;
};
void PrintTo(const OffsetCase& c, std::ostream* os) {
    *os << c.what;
}

class TraceOffsets : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(TraceOffsets, WordsAreReadWhereTheEngineReadsThem) {
    const OffsetCase& c = GetParam();
    AudioTask task{};
    task.list_address = c.list_address;
    EXPECT_EQ(command_offset(c.set, task, c.index), c.w0);
    EXPECT_EQ(command_w1_offset(c.set, task, c.index), c.w1);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, TraceOffsets,
    ::testing::Values(
        // rsp00: the whole address, wrapped modulo 8 MB, words kept inside the image.
        OffsetCase{"rsp00 last command of the image", CommandSet::rsp00, 0x7FFFF8, 0, 0x7FFFF8,
                   0x7FFFFC},
        OffsetCase{"rsp00 next command wraps to 0", CommandSet::rsp00, 0x7FFFF8, 1, 0, 4},
        OffsetCase{"rsp00 w1 alone wraps", CommandSet::rsp00, 0x7FFFFC, 0, 0x7FFFFC, 0},
        OffsetCase{"rsp00 unaligned last word pulled back", CommandSet::rsp00, 0x7FFFFE, 0,
                   0x7FFFFC, 2},
        OffsetCase{"rsp00 unaligned w1 pulled back", CommandSet::rsp00, 0x7FFFFA, 0, 0x7FFFFA,
                   0x7FFFFC},
        OffsetCase{"rsp00 wraps by less than 8 MB", CommandSet::rsp00, 0x800010, 0, 0x10, 0x14},
        OffsetCase{"rsp00 wraps by more than 8 MB", CommandSet::rsp00, 0xFF800010, 0, 0x10, 0x14},
        // extended: bits 24-31 dropped, then each word masked to the low 4 MB.
        OffsetCase{"extended last command of 4 MB", CommandSet::extended, 0x3FFFF8, 0, 0x3FFFF8,
                   0x3FFFFC},
        OffsetCase{"extended next command wraps to 0", CommandSet::extended, 0x3FFFF8, 1, 0, 4},
        OffsetCase{"extended w1 alone wraps", CommandSet::extended, 0x3FFFFC, 0, 0x3FFFFC, 0},
        OffsetCase{"extended unaligned list keeps its low bits", CommandSet::extended, 0x3FFFFE, 0,
                   0x3FFFFE, 2},
        OffsetCase{"extended 4 MB is 0", CommandSet::extended, 0x400000, 0, 0, 4},
        OffsetCase{"extended wraps by more than 4 MB", CommandSet::extended, 0xFFC00010, 0, 0x10,
                   0x14},
        OffsetCase{"extended top byte dropped", CommandSet::extended, 0xFF3FFFF8, 1, 0, 4}));

struct WalkCase {
    const char* what;
    CommandSet set;
    std::uint32_t list_size;
    std::vector<Command> list;
    std::size_t lines;
};
void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.what;
}

class TraceWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(TraceWalk, ListsAsManyCommandsAsTheSizeHoldsUpToARefusal) {
    const WalkCase& c = GetParam();
    Bytes rdram(kRdramSize, 0);
    const CaptureTask task = task_with_list(0x1000, c.list);
    for (const RdramChange& change : task.changes) {
        std::copy(change.bytes.begin(), change.bytes.end(), rdram.begin() + change.offset);
    }
    AudioTask header = task.header;
    header.list_size = c.list_size;
    EXPECT_EQ(trace_task(c.set, rdram.data(), header, 0).size(), c.lines);
}

const Command kNone = rsp00::encode::none(rsp00::CommandId::none_0);
// The first id the rsp00 engine refuses.
const Command kRefused = AudioCommand::pack(rsp00::kCommandCount, 0, 0, 0);
const std::vector<Command> kThreeNone = {kNone, kNone, kNone};

INSTANTIATE_TEST_SUITE_P(
    Edges, TraceWalk,
    ::testing::Values(WalkCase{"7 bytes hold no command", CommandSet::rsp00, 7, kThreeNone, 0},
                      WalkCase{"8 bytes hold one", CommandSet::rsp00, 8, kThreeNone, 1},
                      WalkCase{"15 bytes hold one", CommandSet::rsp00, 15, kThreeNone, 1},
                      WalkCase{"16 bytes hold two", CommandSet::rsp00, 16, kThreeNone, 2},
                      WalkCase{"the last id rsp00 runs",
                               CommandSet::rsp00,
                               24,
                               {kNone, rsp00::encode::setloop(0), kNone},
                               3},
                      WalkCase{"a refused first command is the only line",
                               CommandSet::rsp00,
                               24,
                               {kRefused, kNone, kNone},
                               1},
                      WalkCase{"the first refused id ends the list after its line",
                               CommandSet::rsp00,
                               24,
                               {kNone, kRefused, kNone},
                               2},
                      WalkCase{"extended 16 bytes hold two", CommandSet::extended, 16, kThreeNone,
                               2}));

}  // namespace
}  // namespace veld::host
