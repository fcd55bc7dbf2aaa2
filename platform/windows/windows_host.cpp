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

#include "platform/file_calls.h"
#include "platform/host_system.h"

namespace veld::platform {
namespace {

std::atomic<StopHandler> g_stop_handler{nullptr};

std::uint32_t little(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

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

bool remove_abandoned(const std::string& path, int) {
    // Opened by msvcrt's _open, the file shares reading and writing but not deleting.
    return DeleteFileA(path.c_str()) != 0;
}

int create_exclusive(const std::string& path) {
    return file_calls().create_new(path.c_str(), 0666);
}

std::FILE* write_stream_for(int descriptor) {
    std::FILE* file = file_calls().adopt(descriptor, "wb");
    if (file == nullptr) close_descriptor(descriptor);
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

bool stream_is_open(std::FILE* stream) {
    const int descriptor = _fileno(stream);
    if (descriptor < 0) return false;
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle != -1 && handle != -2;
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

std::string library_file_problem(const std::string& path, const std::vector<std::uint8_t>& head) {
    const bool elf =
        head.size() >= 20 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
    const bool pe = head.size() >= 2 && head[0] == 'M' && head[1] == 'Z';
    if (elf)
        return path + " is a Linux shared library; this veld-host loads Windows plug-ins (DLLs)";
    if (pe && head.size() >= 0x40) {
        // The machine field of the PE header: i386 or x86-64, against this build's width.
        // The header's offset is the file's word: one past the bytes read says nothing.
        const std::size_t nt = little(head, 0x3C, 4);
        const std::uint32_t machine =
            nt <= head.size() && head.size() - nt >= 6 && little(head, nt, 4) == 0x00004550
                ? little(head, nt + 4, 2)
                : 0;
        const int bits = machine == 0x014C ? 32 : machine == 0x8664 ? 64 : 0;
        const int ours = static_cast<int>(8 * sizeof(void*));
        if (bits != 0 && bits != ours)
            return path + " is a " + std::to_string(bits) + "-bit DLL; this veld-host loads " +
                   std::to_string(ours) + "-bit plug-ins";
    }
    if (!pe) return path + " is not a Windows DLL";
    return {};
}

void* program_instance() {
    return GetModuleHandleA(nullptr);
}

}  // namespace veld::platform
