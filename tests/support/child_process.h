// A child process of a test, in a process group of its own: whatever it starts in
// turn goes with it. It dies with the test (PR_SET_PDEATHSIG), so a test that CTest
// ends at its timeout leaves no child behind; otherwise the whole group is killed
// and the child reaped when the object goes, on every path out of the test (an
// ASSERT's early return too). A wait has a limit: a child that hangs is killed, and
// the wait reports that it did not end.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

namespace veld::test {

class ChildProcess {
  public:
    // Forks and runs `body` in the child, which must exec or _exit; if it returns,
    // the child exits with 127. started() is false when fork failed.
    explicit ChildProcess(const std::function<void()>& body) {
        const pid_t parent = ::getpid();
        std::fflush(stdout);
        std::fflush(stderr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);  // the test ended before the prctl
            body();
            ::_exit(127);
        }
        // Both sides set the group, so that it exists before either signals it.
        if (pid_ > 0) ::setpgid(pid_, pid_);
    }
    ~ChildProcess() { kill_all(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // A signal to the child alone (a stalled one stays stalled).
    void signal(int s) const {
        if (pid_ > 0) ::kill(pid_, s);
    }

    // The child's wait status once it ends; nothing when it has not ended within
    // `limit`, and then the group is killed and the child reaped.
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        if (pid_ <= 0) return std::nullopt;
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            const pid_t got = ::waitpid(pid_, &status, WNOHANG);
            if (got == pid_) {
                ::kill(-pid_, SIGKILL);  // what it left in its group
                pid_ = -1;
                return status;
            }
            if (got < 0 || std::chrono::steady_clock::now() >= until) {
                kill_all();
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // SIGKILL to the whole group, and the child reaped.
    void kill_all() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// Blocks until `fd` has something to read (or its writers are gone) or process
// `pid` ends, whichever comes first; no clock decides. True for the former. A test
// that waits on a child's notice uses it, so a child that dies first cannot leave
// the test waiting for ever.
inline bool readable_before_end(int fd, pid_t pid) {
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (ended < 0) return false;
    pollfd waits[2] = {{fd, POLLIN, 0}, {ended, POLLIN, 0}};
    int got = 0;
    while ((got = ::poll(waits, 2, -1)) < 0 && errno == EINTR) {
    }
    ::close(ended);
    return got > 0 && waits[0].revents != 0;
}

// A wait status as a shell gives it: the exit code, or 128 + the signal.
inline int exit_code(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace veld::test
