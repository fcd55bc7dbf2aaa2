// veld-host: a host for audio and controller plug-ins of the emulator interface.
#include <cstdio>
#include <cstring>
#include <exception>

#include "host/cli.h"

#ifdef VELD_HAVE_ADAPTOID_SIM
#include "host/adaptoid_sim.h"
#endif

#include "host/demo/demo.h"

namespace {

using Command = int (*)(int, char**);
struct Entry {
    const char* name;
    Command run;
    const char* summary;
};

int run_adaptoid(int argc, char** argv) {
#ifdef VELD_HAVE_ADAPTOID_SIM
    return veld::run_adaptoid_sim(argc, argv);
#else
    (void)argc;
    (void)argv;
    veld::host::error_line(
        "adaptoid-sim: the simulator listens on a Unix-domain socket; run the Linux "
        "build of veld-host");
    return veld::host::kExitFailure;
#endif
}

constexpr Entry kCommands[] = {
    {"info", veld::host::cmd_info, "PLUGIN: identification, type and exports of a plug-in"},
    {"render", veld::host::cmd_render, "PLUGIN CAPTURE -o OUT.wav: replay a capture into a WAV"},
    {"play", veld::host::cmd_play, "PLUGIN CAPTURE: replay a capture aloud, in real time"},
    {"trace", veld::host::cmd_trace, "CAPTURE --set rsp00|extended: list the command lists"},
    {"disasm", veld::host::cmd_disasm, "WORD... | --file F --format bin|hex: list RSP code"},
    {"convert", veld::host::cmd_convert, "IN OUT [--no-compress]: rewrite a capture"},
    {"demo", ::cmd_demo, "...: the built-in demo (see veld-host demo --help)"},
    {"adaptoid-sim", run_adaptoid, "...: a simulated Adaptoid for the input plug-in"},
};

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: veld-host COMMAND [ARGS...]\n"
                 "Loads emulator plug-ins as an emulator does and drives them.\n\n"
                 "commands:\n");
    for (const Entry& e : kCommands) std::fprintf(out, "  %-13s %s\n", e.name, e.summary);
    std::fprintf(out,
                 "\n'veld-host COMMAND --help' describes one command.\n"
                 "Exit codes: 0 done, 1 the work failed, 2 wrong command line.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(stderr);
        return veld::host::kExitUsage;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        usage(stdout);
        return veld::host::kExitOk;
    }
    for (const Entry& e : kCommands) {
        if (std::strcmp(argv[1], e.name) != 0) continue;
        try {
            // Each command sees its own name as argv[0].
            return e.run(argc - 1, argv + 1);
        } catch (const veld::host::UsageError& u) {
            veld::host::error_line(std::string(e.name) + ": " + u.message);
            std::fprintf(stderr, "usage: veld-host %s %s\n", e.name, e.summary);
            return veld::host::kExitUsage;
        } catch (const std::exception& x) {
            veld::host::error_line(std::string(e.name) + ": " + x.what());
            return veld::host::kExitFailure;
        }
    }
    veld::host::error_line(std::string("unknown command \"") + argv[1] + "\"");
    usage(stderr);
    return veld::host::kExitUsage;
}
