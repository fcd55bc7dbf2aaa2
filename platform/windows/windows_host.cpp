// The program's own system calls on Windows: new files, renames, stream modes and the
// console's control events that ask for a stop.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/host_system.h"

namespace veld::platform {
namespace {

std::atomic<StopHandler> g_stop_handler{nullptr};

BOOL WINAPI on_console_event(DWORD event) {
    if (const StopHandler handler = g_stop_handler.load())
        handler(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    // For a closed console, a logoff or a shutdown the system ends the process as
    // soon as the handler returns: hold on (for less than the system's own grace)
    // while the main thread closes the plug-in and exits, which ends this thread.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(4000);
    return TRUE;
}

}  // namespace

int process_id() {
    return _getpid();
}

int create_exclusive(const std::string& path) {
    return _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
}

std::FILE* write_stream_for(int descriptor) {
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        _close(descriptor);
        errno = error;
    }
    return file;
}

bool can_write(const std::string& path) {
    return _access(path.c_str(), 2) == 0;
}

bool rename_over(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

void set_binary(std::FILE* stream) {
    _setmode(_fileno(stream), _O_BINARY);
}

bool is_terminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

void on_stop_request(StopHandler handler) {
    g_stop_handler.store(handler);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

std::filesystem::path program_folder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
}

int stop_signal_of_command(int) {
    return 0;
}

void* open_host_window() {
    return CreateWindowExA(0, "STATIC", "veld-host", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

void close_host_window(void* window) {
    if (window != nullptr) DestroyWindow(static_cast<HWND>(window));
}

void* program_instance() {
    return GetModuleHandleA(nullptr);
}

}  // namespace veld::platform
