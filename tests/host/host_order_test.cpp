// The host's side of the interface, seen from a probe plug-in: call order, the
// whole host record, and the memories at each ProcessAList.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/plugin_loader.h"
#include "host/replay.h"
#include "tests/host/host_fixture.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace veld::host {
namespace {

using namespace veld::host::testing;

using veld::test::read_lines;

// Each test has a probe log of its own, so ctest may run them side by side.
class HostOrder : public ::testing::Test {
  protected:
    veld::test::TempDir dir_{"host-order"};
    std::string log_ = dir_.file("probe.log");
    veld::test::ScopedEnv log_env_{"VELD_PROBE_LOG", log_.c_str()};
    veld::test::ScopedEnv fail_env_{"VELD_PROBE_FAIL", nullptr};
};

TEST_F(HostOrder, CallsInTheEmulatorsOrderWithTheWholeRecord) {
    Capture capture;
    capture.initial_rdram = {0x11, 0x22, 0x33, 0x44};  // word 0 = 0x44332211
    CaptureTask first = task_with_list(0x3000, {{0x0A0B0C0D, 0}, {0, 0}});
    CaptureTask second;  // no changes: the list of the first task is still there
    second.header = first.header;
    second.header.task_type = 7;
    second.header.list_address = 0;
    second.header.list_size = 4;
    capture.tasks = {first, second};
    const std::uint32_t interrupts_before = check_interrupts_calls();

    replay_through_plugin(VELD_PROBE_PLUGIN, capture);

    const std::vector<std::string> expected = {
        "GetDllInfo",
        "InitiateAudio window=1 swapped=1 rom_header=1 rdram=1 dmem=1 imem=1 mi_intr=1 "
        "ai_regs=1 dacrate=1520 check_interrupts=1",
        "AiDacrateChanged 0",
        "ProcessAList type=2 list=00003000 size=16 first=0a0b0c0d",
        "ProcessAList type=7 list=00000000 size=4 first=44332211",
        "RomClosed",
        "CloseDLL",
    };
    EXPECT_EQ(read_lines(log_), expected);
    EXPECT_EQ(check_interrupts_calls(), interrupts_before + 1);
}

TEST_F(HostOrder, AFailedInitiateEndsTheReplayAfterCloseDll) {
    veld::test::ScopedEnv fail("VELD_PROBE_FAIL", "1");
    Capture capture;
    capture.tasks.resize(2);
    EXPECT_THROW(replay_through_plugin(VELD_PROBE_PLUGIN, capture), std::runtime_error);
    const std::vector<std::string> lines = read_lines(log_);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "GetDllInfo");
    EXPECT_EQ(lines[2], "CloseDLL");
}

}  // namespace
}  // namespace veld::host
