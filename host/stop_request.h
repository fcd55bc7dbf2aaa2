// Ctrl-C and kill as veld-host hears them. The handlers only note the request; the
// loops of every command look at it between steps (a task, a slice of a wait) and
// leave by throwing Stopped, so the plug-in is closed as a host closes it and no
// output file is left half-written on the way out. main exits 128 + the signal.
#pragma once

#include <chrono>

namespace veld::host {

// Thrown by check_stop() once a stop was requested.
struct Stopped {
    int signal;  // SIGINT, SIGTERM or SIGHUP (on Windows: Ctrl-C is SIGINT, the rest SIGTERM)
};

// Installs the handlers (SIGINT, SIGTERM, SIGHUP; on Windows a console control
// handler). Without SA_RESTART: a blocked read returns, and its caller sees the stop.
void install_stop_handlers();

// The signal asked for, or 0.
int stop_requested();

// Throws Stopped when a stop was requested.
void check_stop();

// The longest a wait goes without looking: a stop takes effect within this.
inline constexpr std::chrono::milliseconds kStopSlice(20);

// The clock a wait reads and sleeps by: the steady clock, or a test's own.
struct WaitClock {
    std::chrono::steady_clock::time_point (*now)();
    void (*sleep_for)(std::chrono::steady_clock::duration);
};
const WaitClock& steady_wait_clock();

// Sleeps until `when` in slices of at most kStopSlice, looking for a stop before each;
// throws Stopped.
void sleep_until_or_stop(std::chrono::steady_clock::time_point when,
                         const WaitClock& clock = steady_wait_clock());

// The conventional exit status of a stop by `signal`: 128 + its number.
int stop_exit_status(int signal);

}  // namespace veld::host
