// The file calls of every reader and writer of ours: veld-host's inputs and outputs
// (captures, word files, plug-in heads, WAVs, converted captures, cartridge images,
// the copy of standard input, standard output's last flush), the capture library's
// reader and writer, the recorder's capture and saved settings. They reach the C
// library (and the system's create-only-when-new and sync calls) only through the
// table file_calls() gives: the C library's own, set once when the program loads, so
// a call costs one load more than a direct one. A test puts a table of its own in
// place (use_file_calls) to fail a chosen call with a chosen errno, and puts the
// system's back when done.
//
// Each entry keeps its C library function's contract, errno included:
//   open        fopen: a stream, or nullptr
//   create_new  a descriptor for writing `path`, created only when nothing of that name
//               exists (O_CREAT | O_EXCL, binary, `permissions` where the system has
//               them), or -1 (EEXIST when the name is taken)
//   adopt       fdopen: a stream over the descriptor, or nullptr (the descriptor stays
//               open: the caller closes it)
//   temporary   tmpfile: a temporary file of the system's, gone when closed, or nullptr
//   read/write  fread/fwrite: the items moved; fewer with failed() true on an error
//   flush       fflush: 0, or EOF
//   sync        what was flushed put on the disk itself: 0 (also for a pipe or the
//               like, which has no disk), or -1
//   close       fclose: 0, or EOF; the stream is gone either way
//   failed      ferror: non-zero once a read or write of the stream failed
#pragma once

#include <cstddef>
#include <cstdio>

namespace veld::platform {

struct FileCalls {
    std::FILE* (*open)(const char* path, const char* mode);
    int (*create_new)(const char* path, int permissions);
    std::FILE* (*adopt)(int descriptor, const char* mode);
    std::FILE* (*temporary)();
    std::size_t (*read)(void* to, std::size_t size, std::size_t count, std::FILE* file);
    std::size_t (*write)(const void* from, std::size_t size, std::size_t count, std::FILE* file);
    int (*flush)(std::FILE* file);
    int (*sync)(std::FILE* file);
    int (*close)(std::FILE* file);
    int (*failed)(std::FILE* file);
};

// The C library's and the system's calls.
const FileCalls& system_file_calls();

namespace detail {
extern const FileCalls* g_file_calls;
}  // namespace detail

// The calls in use.
inline const FileCalls& file_calls() {
    return *detail::g_file_calls;
}

// Closes a descriptor create_new gave that no stream took (adopt failed), keeping errno.
void close_descriptor(int descriptor);

// Puts `calls` in place of the ones in use; for tests, before the code they drive
// starts a thread and after it has joined. `calls` must outlive its use.
void use_file_calls(const FileCalls& calls);

}  // namespace veld::platform
