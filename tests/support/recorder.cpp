#include "tests/support/recorder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace veld::test {

bool sound_server_available() {
    const char* v = std::getenv("VELD_SOUND_SERVER");
    return v != nullptr && *v != '\0';
}

Recording::Recording(const std::string& path, unsigned rate, const std::string& source) {
    const std::string device = "--device=" + source;
    const std::string rate_arg = "--rate=" + std::to_string(rate);
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("parec", "parec", device.c_str(), "--file-format=wav", rate_arg.c_str(),
               "--channels=2", "--format=s16le", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    pid_ = pid;
}

Recording::~Recording() {
    stop();
}

bool Recording::stop() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGINT);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
    }
    pid_ = -1;
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ||
           (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace veld::test
