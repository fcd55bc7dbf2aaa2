// veld-host as a function: main() calls it, and a test that runs the program in a
// child process of its own (with the file calls it chose) calls it there.
#pragma once

namespace veld::host {

// Runs the command line `argv` (argv[0] the program, argv[1] the command) as veld-host
// does and gives the exit code: 0 done, 1 the work failed, 2 wrong command line, 128 +
// the signal for a stop. It looks at standard input first: call it before anything
// else opens a file.
int run_veld_host(int argc, char** argv);

}  // namespace veld::host
