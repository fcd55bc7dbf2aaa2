// veld-host trace CAPTURE: the command lists of a capture, one line per command.
//
// The capture is read a record at a time and each line printed as it is made, so
// memory stays at the RDRAM image and one record however long the capture or its
// lists.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/capture_input.h"
#include "host/cli.h"
#include "host/file_bytes.h"
#include "host/stop_request.h"
#include "host/trace.h"

namespace veld::host {
namespace {

struct TaskRange {
    std::uint64_t first = 0, last = UINT64_MAX;
};

// "A-B", "A-" or "A": task numbers as the listing prints them.
TaskRange parse_range(const std::string& text) {
    TaskRange r;
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        r.first = r.last = parse_u32(text, "--tasks");
        return r;
    }
    if (dash == 0) throw UsageError{"--tasks: \"" + text + "\" needs a first task (A-B, A- or A)"};
    r.first = parse_u32(text.substr(0, dash), "--tasks");
    if (dash + 1 < text.size()) r.last = parse_u32(text.substr(dash + 1), "--tasks");
    if (r.last < r.first) throw UsageError{"--tasks: \"" + text + "\" ends before it begins"};
    return r;
}

}  // namespace

int cmd_trace(int argc, char** argv) {
    Args args(argc, argv, 1);
    if (args.wants_help()) {
        std::printf(
            "usage: veld-host trace CAPTURE [--set rsp00|extended] [--tasks A-B]\n"
            "Lists every command of every task as the engine of the command set reads it:\n"
            "  task T cmd K @OFFSET W0 W1 NAME FIELDS\n"
            "OFFSET is where w0 lies in the RDRAM image, W0 and W1 the command words, and\n"
            "FIELDS the decoded operands (RDRAM addresses with the set's masks applied).\n"
            "The set defaults to the capture's own hint. --tasks lists only tasks A to B\n"
            "(A-B, A- for A to the end, or one task A; counted from 0, decimal or hex with\n"
            "0x). CAPTURE may be - for standard input. Lines are printed as they are made;\n"
            "a capture that was cut is listed up to its last whole task, and a note on\n"
            "stderr says where it was cut.\n");
        return kExitOk;
    }
    const auto set_name = args.value("--set");
    const auto range_text = args.value("--tasks");
    const std::vector<std::string> files = args.positional();
    if (files.size() != 1) throw UsageError{"expected one CAPTURE"};
    std::optional<CommandSet> set;
    if (set_name) {
        set = command_set_from_name(*set_name);
        if (!set) throw UsageError{"--set must be rsp00 or extended, not \"" + *set_name + "\""};
    }
    const TaskRange range = range_text ? parse_range(*range_text) : TaskRange{};

    const auto reader = open_capture_reader(files[0]);
    const std::string& hint = reader->header().command_set;
    if (!set) set = command_set_from_name(hint);
    if (!set && hint.empty())
        throw UsageError{"the capture names no command set: give --set rsp00|extended"};
    if (!set)
        throw UsageError{"the capture's command set \"" + hint +
                         "\" is unknown to this tool: give --set rsp00|extended"};

    // The image as it stands when each task runs.
    std::vector<std::uint8_t> rdram(kRdramSize);
    capture::RecordView record;
    std::uint64_t task = 0;
    // A list may be as long as its header says: Ctrl-C is heard inside one too.
    std::uint32_t printed = 0;
    // Nor does it go on once standard output has failed (a full disk).
    auto print = [&printed](const std::string& line) {
        if ((++printed & 0xFFF) == 0) {
            check_stop();
            if (std::ferror(stdout) != 0)
                throw std::runtime_error("cannot write standard output: " +
                                         reason(errno ? errno : EIO));
        }
        std::printf("%s\n", line.c_str());
    };
    while (task <= range.last && reader->next(record)) {
        check_stop();
        if (record.kind == capture::RecordKind::initial_rdram)
            std::copy(record.image.begin(), record.image.end(), rdram.begin());
        if (record.kind != capture::RecordKind::task) continue;
        for (const capture::ChangeView change : record.changes)
            std::copy(change.bytes.begin(), change.bytes.end(), rdram.begin() + change.offset);
        if (task >= range.first)
            trace_task(*set, rdram.data(), record.header, static_cast<std::size_t>(task), print);
        ++task;
    }
    if (const auto& cut = reader->cut())
        error_line("trace: note: " + capture_display_name(files[0]) + " was cut at byte " +
                   std::to_string(cut->file_size) + " (" + cut->where + "): listed its " +
                   std::to_string(task) + " whole tasks");
    if (range.first != 0 && task <= range.first)
        error_line("trace: note: the capture has " + std::to_string(task) +
                   " tasks, none from task " + std::to_string(range.first));
    return kExitOk;
}

}  // namespace veld::host
