// Reading whole inputs and writing whole outputs, with the system's reason on failure.
#include "host/file_bytes.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "capture/capture_format.h"
#include "host/output_file.h"
#include "platform/file_calls.h"
#include "platform/host_system.h"

namespace veld::host {

std::string reason(int error) {
    if (error == EISDIR) return "is a folder";
    return capture::format::system_reason(error);
}

std::string file_label(const std::string& path, const std::string& what) {
    if (path == "-") return what.empty() ? "standard input" : what + " from standard input";
    return what.empty() ? path : what + " " + path;
}

void FileCloser::operator()(std::FILE* f) const {
    if (f != nullptr && f != stdin && f != stdout) platform::file_calls().close(f);
}

namespace {
// Unknown until note_standard_input(): then taken as open.
int g_stdin_open = -1;
}  // namespace

void note_standard_input() {
    g_stdin_open = platform::stream_is_open(stdin) ? 1 : 0;
}

FileHandle open_input(const std::string& path, const std::string& what) {
    if (path == "-") {
        if (g_stdin_open == 0)
            throw std::runtime_error("cannot read " + file_label(path, what) + ": " +
                                     reason(EBADF));
        platform::set_binary(stdin);
        return FileHandle(stdin);
    }
    const std::string label = file_label(path, what);
    std::error_code ec;
    // fopen opens a folder on Linux and fails with "permission denied" on Windows:
    // neither tells the user what is wrong.
    if (std::filesystem::is_directory(path, ec))
        throw std::runtime_error("cannot open " + label + ": " + reason(EISDIR));
    errno = 0;
    std::FILE* f = platform::file_calls().open(path.c_str(), "rb");
    if (f == nullptr)
        throw std::runtime_error("cannot open " + label + ": " + reason(errno ? errno : ENOENT));
    return FileHandle(f);
}

std::vector<std::uint8_t> read_file_bytes(const std::string& path, const std::string& what) {
    const FileHandle in = open_input(path, what);
    const platform::FileCalls& files = platform::file_calls();
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1 << 16];
    errno = 0;
    for (;;) {
        const std::size_t n = files.read(chunk, 1, sizeof chunk, in.get());
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < sizeof chunk) break;
    }
    if (files.failed(in.get())) {
        const int error = errno ? errno : EIO;
        throw std::runtime_error("cannot read " + file_label(path, what) + ": " + reason(error));
    }
    return bytes;
}

void write_file_bytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    OutputFile out(path);
    out.write(bytes);
    out.commit();
}

}  // namespace veld::host
