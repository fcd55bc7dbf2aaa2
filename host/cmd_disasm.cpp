// veld-host disasm: RSP instruction words as microcode dump lines.
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/cli.h"
#include "host/file_bytes.h"
#include "ucode_dump/rsp_disasm.h"

namespace veld::host {
namespace {

// Big-endian 32-bit words, as the console holds them; a tail of 1 to 3 bytes is
// an error.
std::vector<std::uint32_t> binary_words(const std::vector<std::uint8_t>& bytes,
                                        const std::string& path) {
    if (bytes.size() % 4 != 0)
        throw std::runtime_error(path + ": " + std::to_string(bytes.size()) +
                                 " bytes is not a whole number of 32-bit words");
    std::vector<std::uint32_t> words;
    for (std::size_t i = 0; i < bytes.size(); i += 4)
        words.push_back(std::uint32_t{bytes[i]} << 24 | std::uint32_t{bytes[i + 1]} << 16 |
                        std::uint32_t{bytes[i + 2]} << 8 | bytes[i + 3]);
    return words;
}

// Hex words separated by blanks, commas or line ends; '#' starts a comment.
std::vector<std::uint32_t> text_words(const std::vector<std::uint8_t>& bytes,
                                      const std::string& path) {
    std::vector<std::uint32_t> words;
    std::string token;
    std::size_t line = 1;
    bool comment = false;
    auto flush = [&] {
        if (token.empty()) return;
        try {
            words.push_back(parse_hex_u32(token, "word"));
        } catch (const UsageError& e) {
            throw std::runtime_error(path + ":" + std::to_string(line) + ": " + e.message);
        }
        token.clear();
    };
    for (std::uint8_t c : bytes) {
        if (c == '\n') {
            flush();
            comment = false;
            ++line;
        } else if (comment) {
        } else if (c == '#') {
            flush();
            comment = true;
        } else if (std::isspace(c) || c == ',') {
            flush();
        } else {
            token.push_back(static_cast<char>(c));
        }
    }
    flush();
    return words;
}

}  // namespace

int cmd_disasm(int argc, char** argv) {
    Args args(argc, argv, 1);
    if (args.wants_help()) {
        std::printf(
            "usage: veld-host disasm [--address A] WORD...\n"
            "       veld-host disasm [--address A] --file F --format bin|hex\n"
            "Prints one microcode dump line \"%%x: <%%08x>  TEXT\" per RSP instruction word,\n"
            "the first at listing address A (default 0x1080), each next 4 bytes on.\n"
            "A and the WORDs are hex, with or without 0x, as the listing prints them.\n"
            "--format bin reads F as big-endian 32-bit words, --format hex as hex text\n"
            "('#' starts a comment); F may be - for standard input. Give -- before WORDs\n"
            "that could be taken for options.\n");
        return kExitOk;
    }
    const auto address_text = args.value("--address");
    const auto file = args.value("--file");
    const auto format_name = args.value("--format");
    const std::vector<std::string> rest = args.positional();
    std::uint32_t address = address_text ? parse_hex_u32(*address_text, "--address") : 0x1080;
    if (address % 4 != 0) throw UsageError{"--address must be a multiple of 4"};

    std::vector<std::uint32_t> words;
    if (file) {
        if (!rest.empty()) throw UsageError{"give WORDs or --file, not both"};
        if (!format_name || (*format_name != "bin" && *format_name != "hex"))
            throw UsageError{"--file needs --format bin or --format hex"};
        const std::vector<std::uint8_t> bytes = read_file_bytes(*file, "word file");
        words = *format_name == "bin" ? binary_words(bytes, *file) : text_words(bytes, *file);
    } else {
        if (format_name) throw UsageError{"--format goes with --file"};
        if (rest.empty()) throw UsageError{"expected WORDs or --file"};
        for (const std::string& w : rest) words.push_back(parse_hex_u32(w, "WORD"));
    }
    for (std::uint32_t word : words) {
        std::printf("%s\n", veld::rsp::listing_line(word, address).c_str());
        address += 4;
    }
    return kExitOk;
}

}  // namespace veld::host
