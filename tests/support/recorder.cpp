#include "tests/support/recorder.h"

#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veld::test {

bool sound_server_available() {
    const char* v = std::getenv("VELD_SOUND_SERVER");
    return v != nullptr && *v != '\0';
}

Recording::Recording(const std::string& path, unsigned rate, const std::string& source,
                     unsigned latency_ms)
    : path_(path) {
    std::vector<std::string> args = {
        "parec",        "--device=" + source, "--file-format=wav", "--rate=" + std::to_string(rate),
        "--channels=2", "--format=s16le"};
    if (latency_ms != 0) args.push_back("--latency-msec=" + std::to_string(latency_ms));
    args.push_back(path);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    child_ = std::make_unique<ChildProcess>([&] { execvp("parec", argv.data()); });
}

Recording::~Recording() {
    stop();
}

bool Recording::stop() {
    if (!started()) return false;
    child_->signal(SIGINT);
    const std::optional<int> status = child_->wait();
    child_.reset();
    return status && ((WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) ||
                      (WIFEXITED(*status) && WEXITSTATUS(*status) == 0));
}

bool Recording::wait_until_holds(std::uintmax_t bytes) const {
    if (!started()) return false;
    const std::filesystem::path file(path_);
    const auto holds = [&] {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        return !error && size > bytes;
    };
    // The folder is watched, not the file: parec may not have made it yet.
    const std::string folder = file.parent_path().empty() ? "." : file.parent_path().string();
    const int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    bool result = false;
    if (changes >= 0 && inotify_add_watch(changes, folder.c_str(), IN_CREATE | IN_MODIFY) >= 0) {
        while (!(result = holds()) && readable_before_end(changes, child_->pid())) {
            alignas(inotify_event) char events[4096];
            while (read(changes, events, sizeof(events)) > 0) {
            }
        }
        result = result || holds();  // the last bytes of a recorder that ended
    }
    if (changes >= 0) close(changes);
    return result;
}

}  // namespace veld::test
