// What the veld-host commands share: exit codes, argument helpers, messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veld::host {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the work failed: a file, a plug-in, a capture
constexpr int kExitUsage = 2;    // the command line was wrong

// Thrown for a wrong command line; main prints it with the command's usage.
struct UsageError {
    std::string message;
};

// Arguments after the command name, with options taken out as they are asked for.
class Args {
  public:
    Args(int argc, char** argv, int first);
    // True (and removed) when the flag is present.
    bool flag(const char* name);
    // The value after the option (removed), or nullopt; UsageError when it is last.
    std::optional<std::string> value(const char* name);
    // The remaining positional arguments; UsageError for a leftover "-x".
    std::vector<std::string> positional() const;
    bool wants_help() const;

  private:
    std::vector<std::string> items_;
};

// Parses 0x-prefixed hex or decimal; UsageError naming `what` when it is not a
// 32-bit number.
std::uint32_t parse_u32(const std::string& text, const char* what);
// Hex only, with or without 0x (instruction words).
std::uint32_t parse_hex_u32(const std::string& text, const char* what);

// "veld-host: <message>" on stderr.
void error_line(const std::string& message);

int cmd_info(int argc, char** argv);
int cmd_render(int argc, char** argv);
int cmd_play(int argc, char** argv);
int cmd_trace(int argc, char** argv);
int cmd_disasm(int argc, char** argv);
int cmd_convert(int argc, char** argv);

}  // namespace veld::host
