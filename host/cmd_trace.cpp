// veld-host trace CAPTURE: the command lists of a capture, one line per command.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/cli.h"
#include "host/stop_request.h"
#include "host/trace.h"

namespace veld::host {

int cmd_trace(int argc, char** argv) {
    Args args(argc, argv, 1);
    if (args.wants_help()) {
        std::printf(
            "usage: veld-host trace CAPTURE [--set rsp00|extended]\n"
            "Lists every command of every task as the engine of the command set reads it:\n"
            "  task T cmd K @OFFSET W0 W1 NAME FIELDS\n"
            "OFFSET is where w0 lies in the RDRAM image, W0 and W1 the command words, and\n"
            "FIELDS the decoded operands (RDRAM addresses with the set's masks applied).\n"
            "The set defaults to the capture's own hint. CAPTURE may be - for standard\n"
            "input.\n");
        return kExitOk;
    }
    const auto set_name = args.value("--set");
    const std::vector<std::string> files = args.positional();
    if (files.size() != 1) throw UsageError{"expected one CAPTURE"};
    std::optional<CommandSet> set;
    if (set_name) {
        set = command_set_from_name(*set_name);
        if (!set) throw UsageError{"--set must be rsp00 or extended, not \"" + *set_name + "\""};
    }

    const Capture capture = read_capture(files[0]);
    if (!set) set = command_set_from_name(capture.command_set);
    if (!set && capture.command_set.empty())
        throw UsageError{"the capture names no command set: give --set rsp00|extended"};
    if (!set)
        throw UsageError{"the capture's command set \"" + capture.command_set +
                         "\" is unknown to this tool: give --set rsp00|extended"};

    // The image as it stands when each task runs.
    std::vector<std::uint8_t> rdram(kRdramSize);
    std::copy(capture.initial_rdram.begin(), capture.initial_rdram.end(), rdram.begin());
    for (std::size_t t = 0; t < capture.tasks.size(); ++t) {
        check_stop();
        for (const RdramChange& change : capture.tasks[t].changes)
            std::copy(change.bytes.begin(), change.bytes.end(), rdram.begin() + change.offset);
        for (const std::string& line : trace_task(*set, rdram.data(), capture.tasks[t].header, t))
            std::printf("%s\n", line.c_str());
    }
    return kExitOk;
}

}  // namespace veld::host
