// veld-host's command line: the table of commands, the usage text, and how a command's
// end, stop or failure becomes the message and the exit code (command_line.h).
#include "host/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "host/cli.h"
#include "host/file_bytes.h"
#include "host/stop_request.h"
#include "platform/file_calls.h"

#ifdef VELD_HAVE_ADAPTOID_SIM
#include "host/adaptoid_sim.h"
#endif

#include "host/demo/demo.h"
#include "veld_version.h"

namespace {

using Command = int (*)(int, char**);
struct Entry {
    const char* name;
    Command run;
    const char* synopsis;  // the arguments, optional parts in brackets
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

int run_help(int argc, char** argv);

constexpr Entry kCommands[] = {
    {"info", veld::host::cmd_info, "PLUGIN | CAPTURE",
     "identification, type, command set and exports of a plug-in, or what a capture holds"},
    {"render", veld::host::cmd_render,
     "[PLUGIN] CAPTURE -o|--output OUT.wav [-q|--quiet] [--keep-going]",
     "replay a capture into a WAV"},
    {"play", veld::host::cmd_play,
     "PLUGIN CAPTURE [--rate TASKS_PER_SECOND] [-q|--quiet] [--keep-going]",
     "replay a capture aloud, in real time"},
    {"trace", veld::host::cmd_trace, "CAPTURE [--set rsp00|extended] [--tasks A-B]",
     "list the commands of every task, or of tasks A to B"},
    {"disasm", veld::host::cmd_disasm,
     "[--address A] WORD...  |  [--address A] --file F --format bin|hex", "list RSP code"},
    {"convert", veld::host::cmd_convert, "IN OUT [--no-compress] [--version 1|2]",
     "rewrite a capture in either version"},
    {"rom", veld::host::cmd_rom, "CAPTURE -o|--output FILE.z64 [--country E|P] [-q|--quiet]",
     "pack a capture with Veld's replay program into a cartridge image"},
    {"bench", veld::host::cmd_bench, "PLUGIN [--voices N] [--set rsp00|extended] [--tasks N]",
     "time a plug-in on a game-like frame against the decoder's chain floor"},
    {"pace", veld::host::cmd_pace,
     "PLUGIN [--rate HZ] [--seconds N] [--dac HZ] [--seed N] [--set rsp00|extended]\n"
     "               [--markers FILE]",
     "drive a plug-in in real time on a host's own frame clock, markers for veld-markers"},
    {"demo", ::cmd_demo,
     "[--set rsp00|extended|both] [-o|--output DIR] [--plugins DIR] [--no-compress]\n"
     "               [--no-spectrogram] [-q|--quiet]",
     "compose, write and render the built-in demo"},
    {"config", veld::host::cmd_config, "PLUGIN [KEY=VALUE ...]",
     "the settings a plug-in would use and where each came from; KEY=VALUE saves a change"},
    {"adaptoid-sim", run_adaptoid, "[--controllers N] [--socket PATH] [--buttons HEX]",
     "a simulated Adaptoid for the input plug-in"},
    {"help", run_help, "[COMMAND]", "this text, or one command's"},
};

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: veld-host COMMAND [OPTIONS] [--] ARGUMENTS\n"
                 "Loads emulator plug-ins as an emulator does and drives them.\n\n"
                 "commands:\n");
    for (const Entry& e : kCommands)
        std::fprintf(out, "  %s %s\n      %s\n", e.name, e.synopsis, e.summary);
    std::fprintf(out,
                 "\n'veld-host help COMMAND' (or 'veld-host COMMAND --help') describes one "
                 "command\nand every option it takes; 'veld-host --version' prints the version.\n"
                 "A file argument may be - for standard input or output where a stream\n"
                 "makes sense (captures, OUT.wav, word files); -- ends the options.\n"
                 "Addresses and instruction words are hex, with or without 0x; counts and\n"
                 "rates are decimal, or hex with 0x.\n"
                 "Exit codes: 0 done, 1 the work failed, 2 wrong command line,\n"
                 "130 stopped by Ctrl-C (SIGINT), 143 by SIGTERM, 129 by SIGHUP.\n");
}

const Entry* find_command(const char* name) {
    for (const Entry& e : kCommands)
        if (std::strcmp(name, e.name) == 0) return &e;
    return nullptr;
}

int run_help(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "help") == 0) {
        usage(stdout);
        return veld::host::kExitOk;
    }
    const Entry* e = find_command(argv[1]);
    if (e == nullptr) throw veld::host::UsageError{std::string("no command \"") + argv[1] + "\""};
    char help_flag[] = "--help";
    char* args[] = {argv[1], help_flag, nullptr};
    return e->run(2, args);
}

}  // namespace

namespace veld::host {

int run_veld_host(int argc, char** argv) {
    note_standard_input();
    if (argc < 2) {
        usage(stderr);
        return kExitUsage;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        usage(stdout);
        return kExitOk;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("veld-host %s\n", veld::kVersion);
        return kExitOk;
    }
    const Entry* e = find_command(argv[1]);
    if (e == nullptr) {
        error_line(std::string("unknown command \"") + argv[1] + "\"");
        usage(stderr);
        return kExitUsage;
    }
    install_stop_handlers();
    auto stopped = [&](int signal) {
        std::fflush(stdout);
        error_line(std::string(e->name) + ": stopped");
        return stop_exit_status(signal);
    };
    try {
        // Each command sees its own name as argv[0].
        const int status = e->run(argc - 1, argv + 1);
        // What went to standard output (a trace, a listing) must have arrived too.
        const veld::platform::FileCalls& files = veld::platform::file_calls();
        errno = 0;
        if (files.flush(stdout) != 0 || files.failed(stdout)) {
            error_line(std::string(e->name) +
                       ": cannot write standard output: " + reason(errno ? errno : EIO));
            return kExitFailure;
        }
        return status;
    } catch (const Stopped& s) {
        return stopped(s.signal);
    } catch (const UsageError& u) {
        error_line(std::string(e->name) + ": " + u.message);
        std::fprintf(stderr, "usage: veld-host %s %s\n", e->name, e->synopsis);
        return kExitUsage;
    } catch (const std::exception& x) {
        // A read that a stop broke off fails as a read; the stop is what happened.
        if (const int s = stop_requested()) return stopped(s);
        error_line(std::string(e->name) + ": " + x.what());
        return kExitFailure;
    }
}

}  // namespace veld::host
