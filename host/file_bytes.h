// Whole files as bytes: the captures, WAVs and word lists veld-host reads and writes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace veld::host {

// The file's bytes; std::runtime_error "cannot open <what> <path>" (or "cannot read
// ...") when it fails. `what` names the kind of file in the message, or is empty.
std::vector<std::uint8_t> read_file_bytes(const std::string& path, const std::string& what = {});

// Creates or truncates the file and writes the bytes; std::runtime_error "cannot
// create <path>" or "cannot write <path>" when it fails.
void write_file_bytes(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace veld::host
