// The stop request: set from a signal handler (or the console's control thread on
// Windows), read by the commands' loops.
#include "host/stop_request.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace veld::host {
namespace {

std::atomic<int> g_requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// The longest a loop goes without looking: a stop takes effect within this.
constexpr std::chrono::milliseconds kSlice(20);

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD event) {
    g_requested.store(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    // For a closed console, a logoff or a shutdown the system ends the process as
    // soon as the handler returns: hold on (for less than the system's own grace)
    // while the main thread closes the plug-in and exits, which ends this thread.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(4000);
    return TRUE;
}
#else
void on_signal(int signal) {
    g_requested.store(signal);
}
#endif

}  // namespace

void install_stop_handlers() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
#endif
}

int stop_requested() {
    return g_requested.load();
}

void check_stop() {
    if (const int s = g_requested.load()) throw Stopped{s};
}

void sleep_until_or_stop(std::chrono::steady_clock::time_point when) {
    for (;;) {
        check_stop();
        const auto now = std::chrono::steady_clock::now();
        if (now >= when) return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(when - now, kSlice));
    }
}

int stop_exit_status(int signal) {
    return 128 + signal;
}

}  // namespace veld::host
