// What a program of our own (veld-host) needs of the system beyond the plug-ins' seam:
// files created only when new, renames over a file, the standard streams' modes and a
// stop request from the user or the system. Plug-ins call none of it, so none of it
// reaches their import tables.
#pragma once

#include <cstdio>
#include <string>

namespace veld::platform {

// This process's id.
int process_id();

// Creates `path` for writing, only when nothing of that name exists yet: a
// descriptor, or -1 with errno set (EEXIST when the name is taken).
int create_exclusive(const std::string& path);

// A binary stream writing to a descriptor create_exclusive gave; nullptr with errno
// set when none can be made, the descriptor then closed.
std::FILE* write_stream_for(int descriptor);

// Whether this process may write to the existing file `path`.
bool can_write(const std::string& path);

// Renames `from` to `to`, replacing a file of that name; false with errno set
// (EACCES when the system refused access) when it cannot.
bool rename_over(const std::string& from, const std::string& to);

// Has a standard stream pass bytes as they are (Windows turns "\n" into "\r\n"
// otherwise); nothing to do on Linux.
void set_binary(std::FILE* stream);

// Whether the stream is a terminal.
bool is_terminal(std::FILE* stream);

// Calls `handler` with the signal that stands for it when the user or the system asks
// the program to stop: SIGINT, SIGTERM or SIGHUP on Linux; on Windows SIGINT for
// Ctrl-C and SIGTERM for Ctrl-Break, a closed console, a logoff or a shutdown. The
// handler runs in a signal handler (Linux) or on the console's control thread
// (Windows): it may only set a lock-free atomic.
using StopHandler = void (*)(int signal);
void on_stop_request(StopHandler handler);

}  // namespace veld::platform
