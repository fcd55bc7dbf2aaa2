// Ctrl-C and kill during play and render: veld-host stops within a task, closes the
// plug-in as an emulator does (RomClosed, CloseDLL), leaves no output behind and
// exits 128 + the signal. The probe plug-in logs what the host called.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/host/host_fixture.h"
#include "tests/host/host_process.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"

namespace veld::host {
namespace {

using namespace veld::host::testing;
namespace fs = std::filesystem;

using veld::test::read_lines;

std::size_t alists(const std::vector<std::string>& lines) {
    std::size_t n = 0;
    for (const std::string& l : lines) n += l.rfind("ProcessAList", 0) == 0;
    return n;
}

// Names in `dir`, hidden ones included.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

Capture many_tasks(std::size_t n) {
    Capture capture;
    capture.command_set = "rsp00";
    const Capture two = two_task_capture("rsp00");
    capture.initial_rdram = two.initial_rdram;
    for (std::size_t i = 0; i < n; ++i) capture.tasks.push_back(two.tasks[i % 2]);
    return capture;
}

// A FIFO in `dir` that the test holds open both ways: a child's open of it never
// waits, and the test's read of it waits for what the child writes.
class Fifo {
  public:
    Fifo(const veld::test::TempDir& dir, const char* name) : path_(dir.file(name)) {
        if (mkfifo(path_.c_str(), 0600) == 0) fd_ = open(path_.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~Fifo() {
        if (fd_ >= 0) close(fd_);
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // The next line the child wrote; empty when the child ended first.
    std::string line_from(pid_t child) const {
        std::string line;
        char c = 0;
        while (veld::test::readable_before_end(fd_, child) && read(fd_, &c, 1) == 1) {
            if (c == '\n') return line;
            line += c;
        }
        return {};
    }
    bool say(char c) const { return write(fd_, &c, 1) == 1; }

  private:
    std::string path_;
    int fd_ = -1;
};

struct StopCase {
    const char* command;
    int signal;
    int status;
};

TEST(Stop, SignalsEndPlayAndRenderWithTheConventionalStatus) {
    // SIGHUP: the terminal closed.
    const StopCase cases[] = {
        {"render", SIGINT, 130}, {"render", SIGTERM, 143}, {"render", SIGHUP, 129},
        {"play", SIGINT, 130},   {"play", SIGTERM, 143},   {"play", SIGHUP, 129},
    };
    constexpr std::size_t kTasks = 400;
    for (const StopCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " signal " + std::to_string(c.signal));
        const veld::test::TempDir dir("stop");
        const std::string capture = dir.file("c.vcap"), log = dir.file("probe.log");
        write_capture(capture, many_tasks(kTasks), {.compress = false});
        std::vector<std::string> args = {c.command, VELD_PROBE_PLUGIN, capture, "-q"};
        if (std::string(c.command) == "render") {
            args.insert(args.end(), {"-o", dir.file("out.wav")});
        } else {
            args.insert(args.end(), {"--rate", "50"});
        }
        const Fifo held(dir, "held"), hold(dir, "hold");
        ASSERT_TRUE(held.ok() && hold.ok());
        HostProcess host(
            VELD_HOST_EXE, args,
            {"VELD_PROBE_LOG=" + log, "VELD_PROBE_HOLD_AT=3", "VELD_PROBE_HELD=" + held.path(),
             "VELD_PROBE_HOLD=" + hold.path(), "VELD_DRIVE_ROOT=" + dir.file("drives")});
        // The replay under way and held in its third task: the signal, then the word
        // that lets the task go on. No clock decides anything here: a signal sent to
        // the process goes to its main thread, held in the probe's read, whose
        // return runs the host's handler before the probe's code goes on.
        ASSERT_EQ(held.line_from(host.pid()), "held");
        host.signal(c.signal);
        ASSERT_TRUE(hold.say('g'));
        const Finished done = host.wait(std::chrono::seconds(60));
        EXPECT_EQ(done.status, c.status) << done.err;
        const std::vector<std::string> lines = read_lines(log);
        // The held task was the last: the host stops before the next one.
        EXPECT_EQ(alists(lines), 3u);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "RomClosed");
        EXPECT_EQ(lines.back(), "CloseDLL");
        EXPECT_NE(done.err.find("stopped"), std::string::npos) << done.err;
        // Nothing half-written: only what the test put there.
        EXPECT_EQ(names_in(dir.path()),
                  (std::vector<std::string>{"c.vcap", "held", "hold", "probe.log"}));
    }
}

// The real plug-in playing through SDL (its disk driver, into a FIFO the test
// reads): the sound library must leave the signals to the host.
TEST(Stop, PlayThroughTheSoundStandInHearsCtrlC) {
    const veld::test::TempDir dir("stop-sdl");
    const std::string capture = dir.file("c.vcap");
    write_capture(capture, many_tasks(600), {.compress = false});
    const std::string played = dir.file("played");
    ASSERT_EQ(mkfifo(played.c_str(), 0600), 0);
    const int sound = open(played.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(sound, 0);
    HostProcess host(VELD_HOST_EXE, {"play", VELD_RSP00_PLUGIN, capture, "-q", "--rate", "60"},
                     {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + played,
                      "VELD_DRIVE_ROOT=" + dir.file("drives")});
    // The first sound the library's audio thread writes: the library is set up and
    // plays, and the host's handlers (in place before any command runs) are what
    // the library left of them. Seen, not guessed with a sleep.
    char bytes[4096];
    bool playing = false;
    while (!playing && veld::test::readable_before_end(sound, host.pid()))
        playing = read(sound, bytes, sizeof bytes) > 0;
    ASSERT_TRUE(playing) << host.wait().err;
    host.signal(SIGINT);
    // The library's thread writes on until the host closes it: read to the end.
    while (veld::test::readable_before_end(sound, host.pid()) &&
           read(sound, bytes, sizeof bytes) != 0) {
    }
    close(sound);
    // Ten seconds of tasks: a play that ignored the signal would end with status 0.
    const Finished done = host.wait(std::chrono::seconds(60));
    EXPECT_EQ(done.status, 130) << done.err;
    // By the host's handler, not by the signal's default.
    EXPECT_NE(done.err.find("play: stopped"), std::string::npos) << done.err;
}

}  // namespace
}  // namespace veld::host
