// What the veld-host commands share: exit codes, the command-line reader, numbers and
// messages.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace veld::host {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the work failed: a file, a plug-in, a capture
constexpr int kExitUsage = 2;    // the command line was wrong
// A stop by signal exits with 128 + its number (130 for SIGINT, 143 for SIGTERM).

// Thrown for a wrong command line; main prints it with the command's usage.
struct UsageError {
    std::string message;
};

// Arguments after the command name, with options taken out as they are asked for.
// The habits of the usual command-line tools hold: "--" ends the options (what follows
// is positional, even "-x"), "-" alone is a positional (standard input or output), a
// long option takes its value as the next argument or after "=" ("--set=rsp00"), and
// every option has a short or long spelling given together as one name list
// ({"-o", "--output"}). An option given twice, or a value option at the end or followed
// by another option, is a UsageError that names it.
class Args {
  public:
    Args(int argc, char** argv, int first);
    // True (and removed) when the flag is present under one of its names.
    bool flag(std::initializer_list<const char*> names);
    bool flag(const char* name) { return flag({name}); }
    // The value of the option (removed), or nullopt.
    std::optional<std::string> value(std::initializer_list<const char*> names);
    std::optional<std::string> value(const char* name) { return value({name}); }
    // The remaining positional arguments; UsageError for a leftover "-x".
    std::vector<std::string> positional() const;
    bool wants_help() const;

  private:
    std::vector<std::string> options_;     // before "--"
    std::vector<std::string> positional_;  // after "--"
};

// The numbers of the command line. Addresses and instruction words are hex, with or
// without 0x, as the listings print them; counts and rates are decimal, or hex with
// 0x. A UsageError names `what` when the text is not a 32-bit number of its kind.
std::uint32_t parse_u32(const std::string& text, const char* what);
std::uint32_t parse_hex_u32(const std::string& text, const char* what);

// "veld-host: <message>" on stderr.
void error_line(const std::string& message);

int cmd_info(int argc, char** argv);
int cmd_config(int argc, char** argv);
int cmd_render(int argc, char** argv);
int cmd_play(int argc, char** argv);
int cmd_trace(int argc, char** argv);
int cmd_disasm(int argc, char** argv);
int cmd_convert(int argc, char** argv);
int cmd_rom(int argc, char** argv);
int cmd_bench(int argc, char** argv);
int cmd_pace(int argc, char** argv);

}  // namespace veld::host
