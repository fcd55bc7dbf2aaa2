// The stop request: set from a signal handler (or the console's control thread on
// Windows), read by the commands' loops.
#include "host/stop_request.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

#include "platform/host_system.h"

namespace veld::host {
namespace {

std::atomic<int> g_requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void on_signal(int signal) {
    g_requested.store(signal);
}

}  // namespace

void install_stop_handlers() {
    platform::on_stop_request(on_signal);
}

int stop_requested() {
    return g_requested.load();
}

void check_stop() {
    if (const int s = g_requested.load()) throw Stopped{s};
}

const WaitClock& steady_wait_clock() {
    static constexpr WaitClock clock{
        [] { return std::chrono::steady_clock::now(); },
        [](std::chrono::steady_clock::duration d) { std::this_thread::sleep_for(d); }};
    return clock;
}

void sleep_until_or_stop(std::chrono::steady_clock::time_point when, const WaitClock& clock) {
    for (;;) {
        check_stop();
        const auto now = clock.now();
        if (now >= when) return;
        clock.sleep_for(std::min<std::chrono::steady_clock::duration>(when - now, kStopSlice));
    }
}

int stop_exit_status(int signal) {
    return 128 + signal;
}

}  // namespace veld::host
