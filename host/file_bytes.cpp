#include "host/file_bytes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace veld::host {

std::vector<std::uint8_t> read_file_bytes(const std::string& path, const std::string& what) {
    const std::string name = what.empty() ? path : what + " " + path;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + name);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + name);
    return bytes;
}

void write_file_bytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + path);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace veld::host
