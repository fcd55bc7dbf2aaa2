// Listing of audio command lists: one line per command with its decoded fields,
// for the two command sets the audio plug-in builds interpret.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abi/audio_command.h"
#include "abi/host_records.h"
#include "host/capture.h"

namespace veld::host {

enum class CommandSet { rsp00, extended };

std::optional<CommandSet> command_set_from_name(std::string_view name);
const char* command_set_name(CommandSet set);

// One command id of a set: its name and how its fields print.
struct CommandDescription {
    const char* name;
    std::string (*fields)(const AudioCommand&);  // nullptr: no fields
    bool ends_list = false;                      // the engine stops the list here
};

// The fields of a command as its set's trace prints them: `print` over the record
// `decode` cuts from the command read as the set reads it (`Word`, the set's
// CommandWord), so that a set's trace holds how each command prints and nothing of
// how its fields are cut.
template <typename Word, auto decode, auto print>
std::string print_decoded(const AudioCommand& c) {
    return print(decode(Word{c}));
}

using DescriptionTable = std::array<CommandDescription, 256>;
const DescriptionTable& rsp00_descriptions();
const DescriptionTable& extended_descriptions();

// "name fields" of one command.
std::string describe_command(CommandSet set, std::uint32_t w0, std::uint32_t w1);

// Where the engine of a set reads w0 of command i of a task: the RDRAM image offset.
std::uint32_t command_offset(CommandSet set, const AudioTask& task, std::uint32_t index);
// And w1.
std::uint32_t command_w1_offset(CommandSet set, const AudioTask& task, std::uint32_t index);

// The lines of one task as the engine walks it, from the RDRAM image as it is
// when the task runs (kRdramSize bytes): "task I cmd K @OFFSET W0 W1 name fields",
// each handed to `line` as it is made (a list may be as long as its header says).
void trace_task(CommandSet set, const std::uint8_t* rdram, const AudioTask& task,
                std::size_t task_index, const std::function<void(const std::string&)>& line);
// The same gathered (for short lists).
std::vector<std::string> trace_task(CommandSet set, const std::uint8_t* rdram,
                                    const AudioTask& task, std::size_t task_index);

// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace veld::host
