#include "host/cli.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace veld::host {

Args::Args(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) items_.emplace_back(argv[i]);
}

bool Args::flag(const char* name) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (*it == name) {
            items_.erase(it);
            return true;
        }
    return false;
}

std::optional<std::string> Args::value(const char* name) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (*it != name) continue;
        if (it + 1 == items_.end()) throw UsageError{std::string(name) + " needs a value"};
        std::string v = *(it + 1);
        items_.erase(it, it + 2);
        return v;
    }
    return std::nullopt;
}

std::vector<std::string> Args::positional() const {
    for (const std::string& s : items_)
        if (s.size() > 1 && s[0] == '-' && s != "--") throw UsageError{"unknown option " + s};
    std::vector<std::string> out;
    for (const std::string& s : items_)
        if (s != "--") out.push_back(s);
    return out;
}

bool Args::wants_help() const {
    for (const std::string& s : items_)
        if (s == "--help" || s == "-h") return true;
    return false;
}

namespace {
std::uint32_t parse(const std::string& text, int base, const char* what) {
    for (char c : text)
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c))
                         : std::isdigit(static_cast<unsigned char>(c))) ||
            text.empty())
            throw UsageError{std::string(what) + ": \"" + text + "\" is not a number"};
    if (text.empty()) throw UsageError{std::string(what) + ": empty number"};
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, base);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v > 0xFFFFFFFFull)
        throw UsageError{std::string(what) + ": \"" + text + "\" is not a 32-bit number"};
    return static_cast<std::uint32_t>(v);
}
}  // namespace

std::uint32_t parse_u32(const std::string& text, const char* what) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return hex ? parse(text.substr(2), 16, what) : parse(text, 10, what);
}

std::uint32_t parse_hex_u32(const std::string& text, const char* what) {
    const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = prefixed ? text.substr(2) : text;
    if (digits.size() > 8)
        throw UsageError{std::string(what) + ": \"" + text + "\" has more than 8 hex digits"};
    return parse(digits, 16, what);
}

void error_line(const std::string& message) {
    std::fprintf(stderr, "veld-host: %s\n", message.c_str());
}

}  // namespace veld::host
