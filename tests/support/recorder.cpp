#include "tests/support/recorder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace veld::test {

bool sound_server_available() {
    const char* v = std::getenv("VELD_SOUND_SERVER");
    return v != nullptr && *v != '\0';
}

Recording::Recording(const std::string& path, unsigned rate, const std::string& source,
                     unsigned latency_ms) {
    std::vector<std::string> args = {
        "parec",        "--device=" + source, "--file-format=wav", "--rate=" + std::to_string(rate),
        "--channels=2", "--format=s16le"};
    if (latency_ms != 0) args.push_back("--latency-msec=" + std::to_string(latency_ms));
    args.push_back(path);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp("parec", argv.data());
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
