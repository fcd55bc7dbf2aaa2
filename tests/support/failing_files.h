// Files that fail on purpose: while a FailingFiles lives, the platform's file calls
// (platform/file_calls.h) are the system's, counted by kind, except one call, the Nth
// of its kind, which fails with a chosen errno as the system's would. A test that
// first runs its case with one that fails nothing learns how many calls of each kind
// the case makes, and can then fail the first, one in the middle and the last.
//
// Calls are counted apart by the streams they are for: the files a program reads
// (opened to read), the files it writes (created, or opened to write or update, a
// temporary file included) and the standard streams. A table fails "the Nth read of
// standard input", "the Nth close of an output" as cases of their own.
//
// A failed read, write or flush leaves the stream's error flag up (failed() says so
// until the stream is closed); a failed close closes the stream all the same; a failed
// adopt leaves the descriptor open, as fdopen does. One lives at a time; the calls may
// come from any thread.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/file_calls.h"

namespace veld::test {

enum class FileCall { open, create_new, adopt, temporary, read, write, flush, sync, close };
constexpr std::size_t kFileCallKinds = 9;
enum class Streams { inputs, outputs, standard };
constexpr std::size_t kStreamKinds = 3;

inline const char* file_call_name(FileCall call) {
    constexpr const char* kNames[kFileCallKinds] = {
        "open", "create_new", "adopt", "temporary", "read", "write", "flush", "sync", "close"};
    return kNames[static_cast<std::size_t>(call)];
}

// How many descriptors this process holds open: a failure that leaves one behind
// shows as one more after the case than before it.
inline int open_descriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Of `total` calls of a kind, the ones a table fails: the first, one in the middle
// and the last (fewer when they coincide, none when there are none).
inline std::vector<int> first_middle_last(int total) {
    std::vector<int> n;
    for (int k : {1, (total + 1) / 2, total})
        if (k >= 1 && (n.empty() || n.back() != k)) n.push_back(k);
    return n;
}

class FailingFiles {
  public:
    // Counts every call, fails none.
    FailingFiles() : FailingFiles(FileCall::open, 0, 0, Streams::inputs) {}
    // The `nth` call of `call` (1 = the first) on `streams` fails with errno `error`.
    FailingFiles(FileCall call, int nth, int error, Streams streams)
        : call_(call), nth_(nth), error_(error), streams_(streams) {
        static constexpr platform::FileCalls kTable{
            .open = [](const char* path, const char* mode) -> std::FILE* {
                FailingFiles& self = *active();
                const bool input = mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
                if (self.fails(FileCall::open, input ? Streams::inputs : Streams::outputs))
                    return nullptr;
                std::FILE* file = system().open(path, mode);
                if (file != nullptr && !input) self.note_output(file);
                return file;
            },
            .create_new =
                [](const char* path, int permissions) {
                    return active()->fails(FileCall::create_new, Streams::outputs)
                               ? -1
                               : system().create_new(path, permissions);
                },
            .adopt = [](int descriptor, const char* mode) -> std::FILE* {
                FailingFiles& self = *active();
                if (self.fails(FileCall::adopt, Streams::outputs)) return nullptr;
                std::FILE* file = system().adopt(descriptor, mode);
                if (file != nullptr) self.note_output(file);
                return file;
            },
            .temporary = []() -> std::FILE* {
                FailingFiles& self = *active();
                if (self.fails(FileCall::temporary, Streams::outputs)) return nullptr;
                std::FILE* file = system().temporary();
                if (file != nullptr) self.note_output(file);
                return file;
            },
            .read = [](void* to, std::size_t size, std::size_t count,
                       std::FILE* file) -> std::size_t {
                FailingFiles& self = *active();
                if (!self.fails(FileCall::read, self.kind_of(file)))
                    return system().read(to, size, count, file);
                self.mark(file);
                return self.failing(std::size_t{0});
            },
            .write = [](const void* from, std::size_t size, std::size_t count,
                        std::FILE* file) -> std::size_t {
                FailingFiles& self = *active();
                if (!self.fails(FileCall::write, self.kind_of(file)))
                    return system().write(from, size, count, file);
                self.mark(file);
                return self.failing(std::size_t{0});
            },
            .flush =
                [](std::FILE* file) {
                    FailingFiles& self = *active();
                    if (!self.fails(FileCall::flush, self.kind_of(file)))
                        return system().flush(file);
                    self.mark(file);
                    return self.failing(EOF);
                },
            .sync =
                [](std::FILE* file) {
                    FailingFiles& self = *active();
                    return self.fails(FileCall::sync, self.kind_of(file)) ? -1
                                                                          : system().sync(file);
                },
            .close =
                [](std::FILE* file) {
                    FailingFiles& self = *active();
                    const bool fail = self.fails(FileCall::close, self.kind_of(file));
                    self.forget(file);
                    const int closed = system().close(file);
                    return fail ? self.failing(EOF) : closed;
                },
            .failed =
                [](std::FILE* file) { return active()->marked(file) ? 1 : system().failed(file); },
        };
        active() = this;
        platform::use_file_calls(kTable);
    }
    ~FailingFiles() {
        platform::use_file_calls(platform::system_file_calls());
        active() = nullptr;
    }
    FailingFiles(const FailingFiles&) = delete;
    FailingFiles& operator=(const FailingFiles&) = delete;

    // How many calls of the kind were made on `streams`, the failed one included.
    int calls(FileCall call, Streams streams) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return counts_[static_cast<std::size_t>(streams)][static_cast<std::size_t>(call)];
    }
    // Whether the chosen call came and was failed.
    bool failed() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return made_;
    }

  private:
    static FailingFiles*& active() {
        static FailingFiles* instance = nullptr;
        return instance;
    }
    static const platform::FileCalls& system() { return platform::system_file_calls(); }

    // Counts the call; true when it is the one to fail (errno is then set).
    bool fails(FileCall call, Streams streams) {
        std::lock_guard<std::mutex> lock(mutex_);
        const int n = ++counts_[static_cast<std::size_t>(streams)][static_cast<std::size_t>(call)];
        if (call != call_ || streams != streams_ || n != nth_) return false;
        made_ = true;
        errno = error_;
        return true;
    }
    void note_output(std::FILE* file) {
        std::lock_guard<std::mutex> lock(mutex_);
        outputs_.insert(file);
    }
    Streams kind_of(std::FILE* file) const {
        if (file == stdin || file == stdout || file == stderr) return Streams::standard;
        std::lock_guard<std::mutex> lock(mutex_);
        return outputs_.count(file) != 0 ? Streams::outputs : Streams::inputs;
    }
    void mark(std::FILE* file) {
        std::lock_guard<std::mutex> lock(mutex_);
        broken_.insert(file);
    }
    bool marked(std::FILE* file) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return broken_.count(file) != 0;
    }
    void forget(std::FILE* file) {
        std::lock_guard<std::mutex> lock(mutex_);
        broken_.erase(file);
        outputs_.erase(file);
    }
    // The errno the failed call set, kept past the bookkeeping's own calls.
    template <typename T>
    T failing(T result) {
        errno = error_;
        return result;
    }

    FileCall call_;
    int nth_;
    int error_;
    Streams streams_;
    mutable std::mutex mutex_;
    std::array<std::array<int, kFileCallKinds>, kStreamKinds> counts_{};
    bool made_ = false;
    std::set<std::FILE*> broken_;
    std::set<std::FILE*> outputs_;
};

}  // namespace veld::test
