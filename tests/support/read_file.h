// The whole content of a file as bytes in a string, or in a vector, or as its lines
// ("" or empty when it cannot be read).
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace veld::test {

inline std::string read_whole_file(const std::string& path) {
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

inline std::vector<std::uint8_t> read_whole_file_bytes(const std::string& path) {
    const std::string bytes = read_whole_file(path);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Each line without its line feed; a last line without one counts too.
inline std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace veld::test
