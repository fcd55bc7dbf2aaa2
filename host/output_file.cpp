// Output files written to a temporary file beside the target and renamed when complete.
#include "host/output_file.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "host/file_bytes.h"
#include "platform/file_calls.h"
#include "platform/host_system.h"
#include "platform/platform.h"

namespace veld::host {
namespace {

namespace fs = std::filesystem;

std::atomic<unsigned> g_serial{0};

// A temporary file's name: ".STEM.~veld-PID-UNIQUE.EXT" beside the target STEM.EXT.
// The process id in it lets a later run tell one whose writer is gone (killed
// outright: SIGKILL, a closed Wine console, a power cut) from one being written.
constexpr const char* kTempTag = ".~veld-";

std::string temp_name(const std::string& stem, const std::string& extension, int pid,
                      unsigned unique) {
    char middle[48];
    std::snprintf(middle, sizeof middle, "%s%d-%x", kTempTag, pid, unique);
    return "." + stem + middle + extension;
}

// The writer's process id when `name` is a temporary file of ours for STEM.EXT, else 0.
int temp_owner(const std::string& name, const std::string& stem, const std::string& extension) {
    const std::string prefix = "." + stem + kTempTag;
    if (name.size() <= prefix.size() + extension.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return 0;
    const std::string middle =
        name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    const std::size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 10 || dash + 1 == middle.size()) return 0;
    int pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(middle[i]))) return 0;
        pid = pid * 10 + (middle[i] - '0');
    }
    for (std::size_t i = dash + 1; i < middle.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(middle[i]))) return 0;
    return pid;
}

// Removes what a killed run left of a temporary file for this target: only files of
// our own name whose writer is gone, so a run writing the same target at the same
// time keeps its file.
void remove_leftovers(const fs::path& folder, const std::string& stem,
                      const std::string& extension) {
    std::error_code ec;
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const int owner = temp_owner(name, stem, extension);
        std::error_code kind;
        if (owner != 0 && it->is_regular_file(kind))
            (void)platform::remove_abandoned(it->path().string(), owner);
    }
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const std::string& what)
    : path_(path), label_(path == "-" ? "standard output" : file_label(path, what)) {
    if (is_stdout()) {
        platform::set_binary(stdout);
        file_ = stdout;
        return;
    }
    std::error_code ec;
    if (path.empty()) fail("create", ENOENT);
    if (fs::is_directory(path, ec)) fail("create", EISDIR);
    // A read-only file stays as it is, as it would for a writer that opens it in place.
    if (fs::exists(path, ec) && !platform::can_write(path)) fail("create", EACCES);
    // A device or a pipe (/dev/null, a FIFO a player reads) is written in place as the
    // bytes come, like standard output: it holds no file a half-written one could
    // spoil, and a rename would put a plain file where the device was.
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) {
        file_ = platform::file_calls().open(path.c_str(), "wb");
        if (file_ == nullptr) fail("create", errno ? errno : EIO);
        in_place_ = true;
        return;
    }

    // A link keeps pointing where it did: the new file replaces the one it names.
    fs::path target(path);
    if (fs::is_symlink(path, ec)) {
        target = fs::canonical(path, ec);
        if (ec) fail("create", ec.value());
    }
    target_ = target.string();
    const fs::path folder = target.parent_path();
    const std::string stem = target.stem().string();
    const std::string extension = target.extension().string();
    remove_leftovers(folder, stem, extension);
    int fd = -1;
    int error = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const auto tick = static_cast<unsigned>(
            std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFFF);
        temp_ = (folder / temp_name(stem, extension, platform::process_id(),
                                    g_serial.fetch_add(1) << 20 | tick))
                    .string();
        errno = 0;
        fd = platform::create_exclusive(temp_);
        error = errno;
        if (fd < 0 && error != EEXIST) break;
    }
    if (fd < 0) {
        temp_.clear();
        fail("create", error ? error : EEXIST);
    }
    file_ = platform::write_stream_for(fd);
    if (file_ == nullptr) {
        error = errno;
        abandon();
        fail("create", error);
    }
}

OutputFile::~OutputFile() {
    if (!committed_) abandon();
}

void OutputFile::abandon() {
    if (file_ != nullptr && file_ != stdout) platform::file_calls().close(file_);
    file_ = nullptr;
    if (!temp_.empty()) std::remove(temp_.c_str());
    temp_.clear();
}

void OutputFile::fail(const char* verb, int error) {
    abandon();
    throw std::runtime_error(std::string("cannot ") + verb + " " + label_ + ": " + reason(error));
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (file_ == nullptr) throw std::runtime_error("cannot write " + label_ + ": it is closed");
    if (bytes.empty()) return;
    errno = 0;
    if (platform::file_calls().write(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        fail("write", errno ? errno : EIO);
}

void OutputFile::commit() {
    if (file_ == nullptr) throw std::runtime_error("cannot write " + label_ + ": it is closed");
    const platform::FileCalls& files = platform::file_calls();
    errno = 0;
    if (files.flush(file_) != 0) fail("write", errno ? errno : EIO);
    if (is_stdout()) {
        file_ = nullptr;
        committed_ = true;
        return;
    }
    if (in_place_) {
        const int closed = files.close(file_);
        file_ = nullptr;
        if (closed != 0) fail("write", errno ? errno : EIO);
        committed_ = true;
        return;
    }
    // What rename makes visible must be on the disk before it: otherwise a crash soon
    // after could leave the new name on an empty file.
    if (!platform::sync_to_disk(file_)) fail("write", errno ? errno : EIO);
    const int closed = files.close(file_);
    file_ = nullptr;
    if (closed != 0) fail("write", errno ? errno : EIO);
    if (!platform::rename_over(temp_, target_)) fail("create", errno ? errno : EIO);
    temp_.clear();
    committed_ = true;
}

}  // namespace veld::host
