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

// Sleeps until `when` in slices short enough to see a stop; throws Stopped.
void sleep_until_or_stop(std::chrono::steady_clock::time_point when);

// The conventional exit status of a stop by `signal`: 128 + its number.
int stop_exit_status(int signal);

}  // namespace veld::host
