// The system's table behind file_calls.h: the C library's stream calls, and each
// system's create-only-when-new and sync.
#include "platform/file_calls.h"

#include <fcntl.h>

#include <cerrno>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace veld::platform {
namespace {

#ifdef _WIN32
int create_new(const char* path, int) {
    return _open(path, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
}
std::FILE* adopt(int descriptor, const char* mode) {
    return _fdopen(descriptor, mode);
}
int sync(std::FILE* file) {
    const int fd = _fileno(file);
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) return 0;
    return _commit(fd) == 0 ? 0 : -1;
}
#else
int create_new(const char* path, int permissions) {
    return ::open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, permissions);
}
std::FILE* adopt(int descriptor, const char* mode) {
    return ::fdopen(descriptor, mode);
}
int sync(std::FILE* file) {
    return fsync(fileno(file)) == 0 || errno == EINVAL ? 0 : -1;  // EINVAL: a pipe or the like
}
#endif

// Plain data with the functions' addresses: set before any code of ours runs.
constexpr FileCalls kSystem{
    .open = [](const char* path, const char* mode) { return std::fopen(path, mode); },
    .create_new = create_new,
    .adopt = adopt,
    .temporary = [] { return std::tmpfile(); },
    .read = [](void* to, std::size_t size, std::size_t count,
               std::FILE* file) { return std::fread(to, size, count, file); },
    .write = [](const void* from, std::size_t size, std::size_t count,
                std::FILE* file) { return std::fwrite(from, size, count, file); },
    .flush = [](std::FILE* file) { return std::fflush(file); },
    .sync = sync,
    .close = [](std::FILE* file) { return std::fclose(file); },
    .failed = [](std::FILE* file) { return std::ferror(file); },
};

}  // namespace

namespace detail {
constinit const FileCalls* g_file_calls = &kSystem;
}  // namespace detail

const FileCalls& system_file_calls() {
    return kSystem;
}

void close_descriptor(int descriptor) {
    const int error = errno;
#ifdef _WIN32
    _close(descriptor);
#else
    ::close(descriptor);
#endif
    errno = error;
}

void use_file_calls(const FileCalls& calls) {
    detail::g_file_calls = &calls;
}

}  // namespace veld::platform
