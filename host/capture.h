// A recording of a game's audio tasks, as an emulator sees them: what RDRAM held
// when recording began, and for every task the RDRAM bytes that changed since the
// task before it and the 64-byte task header the host leaves at DMEM 0xFC0.
// The file layout is described in docs/capture-format.md.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "abi/host_records.h"

namespace veld::host {

// One run of RDRAM bytes that the console changed before a task. Offset and
// bytes are in the host's image order (little-endian 32-bit words: a console byte
// at address a lies at host offset a ^ 3).
// Range rule: offset + bytes.size() must not pass kRdramSize; a capture that
// says otherwise is refused when it is read or written.
struct RdramChange {
    std::uint32_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

struct CaptureTask {
    std::vector<RdramChange> changes;  // applied in order, before the task runs
    AudioTask header{};                // host-order words, as at DMEM 0xFC0
};

struct Capture {
    // Which command set the tasks were recorded for: "rsp00", "extended" or empty
    // (unknown). At most kCommandSetHintSize - 1 characters.
    std::string command_set;
    // RDRAM as recording began: kRdramSize bytes, or fewer (the rest is zero).
    std::vector<std::uint8_t> initial_rdram;
    std::vector<CaptureTask> tasks;
};

inline bool operator==(const AudioTask& a, const AudioTask& b) {
    return std::memcmp(&a, &b, sizeof(AudioTask)) == 0;
}
inline bool operator==(const RdramChange& a, const RdramChange& b) {
    return a.offset == b.offset && a.bytes == b.bytes;
}
inline bool operator==(const CaptureTask& a, const CaptureTask& b) {
    return a.changes == b.changes && a.header == b.header;
}
inline bool operator==(const Capture& a, const Capture& b) {
    return a.command_set == b.command_set && a.initial_rdram == b.initial_rdram &&
           a.tasks == b.tasks;
}

constexpr std::size_t kCommandSetHintSize = 16;

// A capture that cannot be read or written. `offset` is the byte offset where the
// fault lies: of the file for the header and for an uncompressed body, of the
// decompressed body (what() says so) for a compressed one. what() names it.
class CaptureError : public std::runtime_error {
  public:
    CaptureError(const std::string& message, std::uint64_t offset)
        : std::runtime_error(message), offset_(offset) {}
    std::uint64_t offset() const { return offset_; }

  private:
    std::uint64_t offset_;
};

struct CaptureWriteOptions {
    bool compress = true;  // zstd body; only where zstd_available()
};

// Whether this build reads and writes zstd-compressed bodies (the Windows build
// has no zstd and handles only uncompressed captures).
bool zstd_available();

// Whole-file forms. read_capture throws CaptureError for a damaged or truncated
// capture and std::runtime_error when the file cannot be opened.
Capture read_capture(const std::string& path);
void write_capture(const std::string& path, const Capture& capture,
                   const CaptureWriteOptions& options = {});

// The same on bytes in memory.
Capture parse_capture(std::span<const std::uint8_t> file);
std::vector<std::uint8_t> serialize_capture(const Capture& capture,
                                            const CaptureWriteOptions& options = {});

}  // namespace veld::host
