// The built Veld_Adaptoid.so, loaded and called by name as a host does, against the
// simulated adapter in a child process on a socket in a temporary device folder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "abi/host_records.h"
#include "adaptoid/adaptoid_records.h"
#include "host/adaptoid_sim.h"
#include "platform/platform.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#ifndef VELD_ADAPTOID_SO
#error "VELD_ADAPTOID_SO must name the built plug-in"
#endif

namespace {

// Bytes that wait to be read on this process's sockets: here, the adapter's answers
// on the connection the plug-in holds (the simulator runs in a child).
int bytes_waiting_on_sockets() {
    int total = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        if (ec || target.rfind("socket:", 0) != 0) continue;
        int n = 0;
        if (ioctl(std::stoi(e.path().filename().string()), FIONREAD, &n) == 0) total += n;
    }
    return total;
}

using veld::adaptoid::ControllerSlot;
using Bytes = std::vector<std::uint8_t>;

// The simulator in a child process; stopped with SIGTERM when the test is done.
class SimulatedAdapter {
  public:
    SimulatedAdapter(const std::vector<std::string>& args) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return;
        child_.emplace([&] {
            close(pipe_fds[0]);
            dup2(pipe_fds[1], STDOUT_FILENO);
            close(pipe_fds[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>("adaptoid-sim"));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            const int rc = veld::run_adaptoid_sim(static_cast<int>(argv.size()) - 1, argv.data());
            std::fflush(stdout);
            _exit(rc);
        });
        close(pipe_fds[1]);
        // The simulator reports once it listens; EOF means it gave up.
        char c = 0;
        while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') first_line_ += c;
        close(pipe_fds[0]);
    }
    SimulatedAdapter(const SimulatedAdapter&) = delete;
    SimulatedAdapter& operator=(const SimulatedAdapter&) = delete;

    const std::string& first_line() const { return first_line_; }

    // SIGSTOP stalls it as a hung driver would; SIGCONT lets it go on.
    void signal(int s) const {
        if (child_) child_->signal(s);
    }

    // `by` (SIGTERM unless told) and the exit status; -1 when it did not exit
    // normally, or did not exit at all (then it is killed).
    int stop(int by = SIGTERM) {
        if (!child_ || !child_->started()) return -1;
        child_->signal(by);
        child_->signal(SIGCONT);  // a stalled one too
        const std::optional<int> status = child_->wait();
        child_.reset();
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

  private:
    std::optional<veld::test::ChildProcess> child_;
    std::string first_line_;
};

struct Exports {
    void (*GetDllInfo)(veld::PluginInfo*);
    void (*InitiateControllers)(void*, ControllerSlot*);
    void (*ControllerCommand)(std::int32_t, std::uint8_t*);
    void (*CloseDLL)();
};

template <typename F>
F symbol(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

class AdaptoidEndToEnd : public ::testing::Test {
  protected:
    void TearDown() override {
        if (library_ != nullptr) dlclose(library_);
    }

    void load() {
        library_ = dlopen(VELD_ADAPTOID_SO, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        for (const char* name : {"GetDllInfo", "InitiateControllers", "ControllerCommand",
                                 "DllAbout", "DllConfig", "CloseDLL", "GetKeys", "ReadController",
                                 "RomClosed", "RomOpen", "WM_KeyDown", "WM_KeyUp"}) {
            EXPECT_NE(dlsym(library_, name), nullptr) << name;
        }
        api_.GetDllInfo = symbol<decltype(api_.GetDllInfo)>(library_, "GetDllInfo");
        api_.InitiateControllers =
            symbol<decltype(api_.InitiateControllers)>(library_, "InitiateControllers");
        api_.ControllerCommand =
            symbol<decltype(api_.ControllerCommand)>(library_, "ControllerCommand");
        api_.CloseDLL = symbol<decltype(api_.CloseDLL)>(library_, "CloseDLL");
        ASSERT_TRUE(api_.GetDllInfo && api_.InitiateControllers && api_.ControllerCommand &&
                    api_.CloseDLL);
    }

    Bytes command(std::int32_t channel, Bytes block) {
        api_.ControllerCommand(channel, block.data());
        return block;
    }

    veld::test::TempDir scratch_{"adaptoid"};
    std::string dir_ = scratch_.path().string();
    veld::test::ScopedEnv device_dir_{"VELD_DEVICE_DIR", dir_.c_str()};
    // A simulator that runs answers however long a loaded machine takes to schedule
    // it: the stand-in's bound (about a frame) is for the tests that stall one.
    veld::test::ScopedEnv unbounded_{veld::platform::kEnvDeviceWait, "none"};
    void* library_ = nullptr;
    Exports api_{};
};

TEST_F(AdaptoidEndToEnd, StatusAndButtonsOnTwoPorts) {
    SimulatedAdapter sim({"--controllers", "2", "--buttons", "8001F00F"});
    ASSERT_EQ(sim.first_line().rfind("adaptoid-sim: listening on " + dir_ + "/", 0), 0u)
        << sim.first_line();
    load();

    veld::PluginInfo info{};
    api_.GetDllInfo(&info);
    EXPECT_EQ(info.type, 4);
    EXPECT_STREQ(info.name, "VELD LLE Adaptoid");

    ControllerSlot slots[4]{};
    api_.InitiateControllers(nullptr, slots);
    EXPECT_EQ(slots[0].present, 1);
    EXPECT_EQ(slots[0].raw_data, 1);
    EXPECT_EQ(slots[1].present, 1);
    EXPECT_EQ(slots[1].accessory, 1);
    EXPECT_EQ(slots[2].present, 0);
    EXPECT_EQ(slots[3].present, 0);

    struct Exchange {
        std::int32_t channel;
        Bytes sent;
        Bytes answered;
    };
    const Exchange exchanges[] = {
        {0, {0x01, 0x03, 0x00, 0, 0, 0}, {0x01, 0x03, 0x00, 0x05, 0x00, 0x02}},
        {1, {0x01, 0x03, 0x00, 0, 0, 0}, {0x01, 0x03, 0x00, 0x05, 0x00, 0x02}},
        {0, {0x01, 0x04, 0x01, 0, 0, 0, 0}, {0x01, 0x04, 0x01, 0x80, 0x01, 0xF0, 0x0F}},
        {1, {0x01, 0x04, 0x01, 0, 0, 0, 0}, {0x01, 0x04, 0x01, 0x80, 0x01, 0xF0, 0x0F}},
        // A reset reaches the adapter as a status request, and comes back as one.
        {1, {0x01, 0x03, 0xFF, 0, 0, 0}, {0x01, 0x03, 0x00, 0x05, 0x00, 0x02}},
        // Port 3 has no controller.
        {2, {0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC}, {0x01, 0x83, 0x00, 0xAA, 0xBB, 0xCC}},
    };
    for (const Exchange& e : exchanges) {
        SCOPED_TRACE("port " + std::to_string(e.channel + 1));
        EXPECT_EQ(command(e.channel, e.sent), e.answered);
    }

    api_.CloseDLL();
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/Wish_NA1"));
}

// A host that hands null pointers (no record to fill, no slots, no block) gets no
// crash and nothing written: every export that takes a pointer checks it.
TEST_F(AdaptoidEndToEnd, NullPointersFromTheHostAreIgnored) {
    SimulatedAdapter sim({"--controllers", "1"});
    load();
    api_.GetDllInfo(nullptr);
    api_.InitiateControllers(nullptr, nullptr);
    ControllerSlot slots[4]{};
    api_.InitiateControllers(nullptr, slots);
    EXPECT_EQ(slots[0].present, 1);
    api_.ControllerCommand(0, nullptr);
    api_.CloseDLL();
    EXPECT_EQ(sim.stop(), 0);
}

// The simulator's socket path fits a socket address up to 107 bytes and its
// terminator; one byte more is refused with exit code 1 before anything listens.
TEST_F(AdaptoidEndToEnd, SocketPathAtTheAddressLimitListensAndOnePastIsRefused) {
    for (const std::size_t length : {std::size_t{107}, std::size_t{108}}) {
        SCOPED_TRACE("path of " + std::to_string(length) + " bytes");
        const std::string leaf = "/Wish_NA1";
        if (dir_.size() + 1 + leaf.size() + 1 > length) GTEST_SKIP() << "temporary folder too long";
        const std::string path =
            dir_ + "/" + std::string(length - dir_.size() - 1 - leaf.size(), 'd') + leaf;
        ASSERT_EQ(path.size(), length);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        SimulatedAdapter sim({"--socket", path});
        if (length == 107) {
            EXPECT_EQ(sim.first_line(), "adaptoid-sim: listening on " + path);
            EXPECT_EQ(sim.stop(), 0);
        } else {
            EXPECT_EQ(sim.first_line(), "");
            EXPECT_EQ(sim.stop(), 1);
        }
    }
}

TEST_F(AdaptoidEndToEnd, NoAdapterNoPorts) {
    load();
    ControllerSlot slots[4];
    for (ControllerSlot& s : slots) s = {1, 1, 1};
    api_.InitiateControllers(nullptr, slots);
    for (const ControllerSlot& s : slots) EXPECT_EQ(s.present, 0);
    EXPECT_EQ(command(0, {0x01, 0x03, 0xFF, 0xAA, 0xBB, 0xCC}),
              (Bytes{0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC}));
    api_.CloseDLL();
}

// A driver that stops answering (the simulator under SIGSTOP) costs each device call
// at most the stand-in's bound; the exchange then ends as a failed read does, and
// once the driver goes on, its late answer is not taken for the next one.
TEST_F(AdaptoidEndToEnd, AStalledAdapterCostsABoundedWait) {
    SimulatedAdapter sim({"--controllers", "1", "--buttons", "12345678"});
    ASSERT_FALSE(sim.first_line().empty());
    load();
    ControllerSlot slots[4]{};
    api_.InitiateControllers(nullptr, slots);
    ASSERT_EQ(slots[0].present, 1);
    const Bytes status = {0x01, 0x03, 0x00, 0, 0, 0};
    const Bytes buttons = {0x01, 0x04, 0x01, 0, 0, 0, 0};
    EXPECT_EQ(command(0, status), (Bytes{0x01, 0x03, 0x00, 0x05, 0x00, 0x02}));

    sim.signal(SIGSTOP);
    {
        // The driver stays stopped until the call returns: a call that waited for it
        // instead of its bound would never return.
        const veld::test::ScopedEnv bounded(veld::platform::kEnvDeviceWait, nullptr);
        EXPECT_EQ(command(0, buttons), buttons);  // nothing came back: the block as sent
    }

    sim.signal(SIGCONT);
    // The stalled exchange's answer arrives late (waited for, not slept on); the next
    // exchange gets its own.
    while (bytes_waiting_on_sockets() < 7) std::this_thread::yield();
    EXPECT_EQ(command(0, status), (Bytes{0x01, 0x03, 0x00, 0x05, 0x00, 0x02}));
    EXPECT_EQ(command(0, buttons), (Bytes{0x01, 0x04, 0x01, 0x12, 0x34, 0x56, 0x78}));
    api_.CloseDLL();
}

TEST_F(AdaptoidEndToEnd, OpeningAStalledAdapterFindsNoControllers) {
    SimulatedAdapter sim({"--controllers", "2"});
    ASSERT_FALSE(sim.first_line().empty());
    sim.signal(SIGSTOP);
    const veld::test::ScopedEnv bounded(veld::platform::kEnvDeviceWait, nullptr);
    load();
    ControllerSlot slots[4];
    for (ControllerSlot& s : slots) s = {1, 1, 1};
    api_.InitiateControllers(nullptr, slots);  // the count byte never comes
    for (const ControllerSlot& s : slots) EXPECT_EQ(s.present, 0);
    api_.CloseDLL();
    sim.signal(SIGCONT);
}

TEST_F(AdaptoidEndToEnd, ASecondSimulatorOnTheSameSocketIsRefused) {
    SimulatedAdapter first({"--controllers", "1"});
    ASSERT_FALSE(first.first_line().empty());
    for (int stalled = 0; stalled < 2; ++stalled) {
        SCOPED_TRACE(stalled ? "first one stopped" : "first one running");
        if (stalled) first.signal(SIGSTOP);
        SimulatedAdapter second({"--controllers", "3"});
        EXPECT_EQ(second.first_line(), "");
        EXPECT_EQ(second.stop(), 1);
        if (stalled) first.signal(SIGCONT);
    }
    // The first one still serves, on the socket it made.
    load();
    ControllerSlot slots[4]{};
    api_.InitiateControllers(nullptr, slots);
    EXPECT_EQ(slots[0].present, 1);
    EXPECT_EQ(slots[1].present, 0);
    api_.CloseDLL();
    EXPECT_EQ(first.stop(), 0);
}

// Either stop signal ends a serving simulator as asked: status 0, its socket gone.
TEST_F(AdaptoidEndToEnd, SigintAndSigtermEachStopTheSimulator) {
    for (const int by : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(by == SIGINT ? "SIGINT" : "SIGTERM");
        SimulatedAdapter sim({"--controllers", "1"});
        ASSERT_EQ(sim.first_line(), "adaptoid-sim: listening on " + dir_ + "/Wish_NA1");
        EXPECT_EQ(sim.stop(by), 0);
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/Wish_NA1"));
    }
}

TEST_F(AdaptoidEndToEnd, ASocketInAMissingFolderIsRefused) {
    const std::string missing = dir_ + "/no-such-folder";
    SimulatedAdapter given({"--socket", missing + "/Wish_NA1"});
    EXPECT_EQ(given.first_line(), "");
    EXPECT_EQ(given.stop(), 1);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The device folder itself is made when missing, one level only.
    ASSERT_EQ(setenv("VELD_DEVICE_DIR", (missing + "/deeper").c_str(), 1), 0);
    SimulatedAdapter deep({});
    EXPECT_EQ(deep.stop(), 1);
    EXPECT_FALSE(std::filesystem::exists(missing));
    ASSERT_EQ(setenv("VELD_DEVICE_DIR", missing.c_str(), 1), 0);
    SimulatedAdapter made({});
    EXPECT_EQ(made.first_line(), "adaptoid-sim: listening on " + missing + "/Wish_NA1");
    EXPECT_EQ(made.stop(), 0);
}

}  // namespace
