// The waits of play and pace against a clock the test owns: a wait of any length
// sleeps in slices no longer than the stop slice, so a Ctrl-C in the middle of a long
// wait is seen within one slice, and it ends on its deadline, not a slice past it.
#include "host/stop_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace veld::host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The test's clock: it moves only by what the wait sleeps.
Clock::time_point g_now;
std::vector<Clock::duration> g_slices;

constexpr WaitClock kTestClock{[] { return g_now; },
                               [](Clock::duration d) {
                                   g_slices.push_back(d);
                                   g_now += d;
                               }};

TEST(StopWait, SleepsInSlicesThatSeeAStopAndEndsOnItsDeadline) {
    struct Case {
        Clock::duration wait;
        std::size_t slices;
    };
    const Case cases[] = {
        {milliseconds(-5), 0},    {Clock::duration(0), 0},  {microseconds(1), 1},
        {milliseconds(19), 1},    {kStopSlice, 1},          {kStopSlice + microseconds(1), 2},
        {milliseconds(1500), 75}, {milliseconds(1501), 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::chrono::duration_cast<microseconds>(c.wait).count());
        g_now = Clock::time_point(std::chrono::hours(1));
        g_slices.clear();
        const Clock::time_point start = g_now;
        sleep_until_or_stop(start + c.wait, kTestClock);
        EXPECT_EQ(g_slices.size(), c.slices);
        for (const Clock::duration slice : g_slices) {
            EXPECT_GT(slice, Clock::duration(0));
            EXPECT_LE(slice, kStopSlice);
        }
        EXPECT_EQ(g_now, c.wait > Clock::duration(0) ? start + c.wait : start);
    }
}

}  // namespace
}  // namespace veld::host
