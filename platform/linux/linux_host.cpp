// The program's own system calls on Linux: new files, renames, stream modes and the
// signals that ask for a stop.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/file_calls.h"
#include "platform/host_system.h"

namespace veld::platform {

int process_id() {
    return static_cast<int>(getpid());
}

bool remove_abandoned(const std::string& path, int writer) {
    if (writer <= 0 || kill(static_cast<pid_t>(writer), 0) == 0 || errno == EPERM) return false;
    return unlink(path.c_str()) == 0;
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
    return access(path.c_str(), W_OK) == 0;
}

bool rename_over(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void set_binary(std::FILE*) {}

bool is_terminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

bool stream_is_open(std::FILE* stream) {
    return fcntl(fileno(stream), F_GETFD) != -1;
}

void on_stop_request(StopHandler handler) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

std::filesystem::path program_folder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

int stop_signal_of_command(int status) {
    if (status != -1 && WIFSIGNALED(status) &&
        (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM))
        return WTERMSIG(status);
    return 0;
}

void* open_host_window() {
    static int dummy_window;
    return &dummy_window;
}

void close_host_window(void*) {}

std::string library_file_problem(const std::string& path, const std::vector<std::uint8_t>& head) {
    const bool elf =
        head.size() >= 20 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
    const bool pe = head.size() >= 2 && head[0] == 'M' && head[1] == 'Z';
    if (pe) return path + " is a Windows DLL; this veld-host loads Linux plug-ins (.so)";
    if (!elf) return path + " is not a Linux shared library";
    const int bits = head[4] == 1 ? 32 : head[4] == 2 ? 64 : 0;
    const int ours = static_cast<int>(8 * sizeof(void*));
    if (bits != 0 && bits != ours)
        return path + " is a " + std::to_string(bits) + "-bit library; this veld-host loads " +
               std::to_string(ours) + "-bit plug-ins";
    return {};
}

void* program_instance() {
    return nullptr;
}

}  // namespace veld::platform
