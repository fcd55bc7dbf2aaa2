// veld-capture-memory: what veld-host's commands cost in memory on captures that
// claim much and hold little, or hold much in little. Each case is generated here
// (nothing stored), each command run as its own process, and its peak resident
// memory read from the kernel when it ends (wait4's ru_maxrss). A command that
// legitimately works for long (a list the header makes huge) is stopped with
// SIGINT after a few seconds: its peak so far is what counts, and it must have
// stopped as Ctrl-C stops it (exit 130). Fails when any command's peak passes the
// baseline (a small render through the same plug-in) by more than the allowance.
//
//   veld-capture-memory --host VELD_HOST --plugins DIR [--allowance-mb N] [--seconds S]
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_model.h"
#include "tests/support/temp_dir.h"

using namespace veld;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Run {
    int status = -1;  // exit code, or 128 + signal
    long peak_kb = 0;
    double seconds = 0;
    bool stopped = false;  // we sent SIGINT
};

// Runs argv with stdout and stderr to /dev/null; SIGINT after `cap` seconds.
Run run(const std::vector<std::string>& args, double cap) {
    const auto start = std::chrono::steady_clock::now();
    // posix_spawn, not fork: a forked child's peak would start at this process's size.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
    Run r;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!r.stopped && elapsed > cap) {
            kill(child, SIGINT);
            r.stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peak_kb = usage.ru_maxrss;
    return r;
}

void put(const std::string& path, const Bytes& b) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path);
}
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
    capture::format::set_u32(b.data() + at, v);
}

// Version 1, 124 bytes: one task without changes whose list size claims 0xFFFFFFF0.
Bytes huge_list() {
    capture::Capture c;
    c.command_set = "rsp00";
    c.tasks.resize(1);
    c.tasks[0].header.list_size = 0xFFFFFFF0;
    return capture::serialize_capture(c, {.compress = false, .version = 1});
}

// `tasks` tasks that each change the whole 8 MB image to zeros: a gigabyte of
// records for 128, compressed to a few tens of KB.
void zero_bomb(const std::string& path, std::uint32_t tasks) {
    std::string error;
    auto w = capture::StreamWriter::create(path, {.command_set = "rsp00", .compress = true}, error);
    if (!w) throw std::runtime_error(error);
    const Bytes zeros(kRdramSize);
    const capture::ChangeView change[] = {{0, zeros}};
    for (std::uint32_t t = 0; t < tasks; ++t)
        if (!w->task(change, AudioTask{})) throw std::runtime_error(w->error());
    if (!w->close()) throw std::runtime_error(w->error());
}

// A record head whose checks are forged to claim a 4 GB payload.
Bytes forged_length() {
    std::vector<std::uint8_t> out;
    capture::Capture c;
    out = capture::serialize_capture(c, {.compress = false});
    out.resize(capture::format::kHeader2Size);
    Bytes head(12);
    set32(head, 0, 2);
    set32(head, 4, 0xFFFFFFF0);
    set32(head, 8, capture::format::crc32(std::span(head).first(8)));
    out.insert(out.end(), head.begin(), head.end());
    out.resize(out.size() + 64);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string host, plugins;
    long allowance_mb = 40;
    double seconds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--host" && i + 1 < argc)
            host = argv[++i];
        else if (a == "--plugins" && i + 1 < argc)
            plugins = argv[++i];
        else if (a == "--allowance-mb" && i + 1 < argc)
            allowance_mb = std::atol(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else {
            std::fprintf(stderr,
                         "usage: veld-capture-memory --host VELD_HOST --plugins DIR "
                         "[--allowance-mb N] [--seconds S]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    if (host.empty() || plugins.empty()) {
        std::fprintf(stderr, "veld-capture-memory: --host and --plugins are needed\n");
        return 2;
    }
    try {
        const veld::test::TempDir dir("capture-memory");
        const std::string rsp00 = plugins + "/veld_audio_rsp00.so";
        setenv("VELD_DRIVE_ROOT", dir.file("drives").c_str(), 1);

        capture::Capture small;
        small.command_set = "rsp00";
        small.tasks.resize(2);
        put(dir.file("small.vcap"), capture::serialize_capture(small, {.compress = false}));
        put(dir.file("huge-list.vcap"), huge_list());
        zero_bomb(dir.file("bomb2.vcap"), 128);
        {
            // The same gigabyte as one version 1 zstd body.
            Bytes v1;
            capture::convert_capture(
                [&] { return capture::StreamReader::open(dir.file("bomb2.vcap")); },
                [&](std::span<const std::uint8_t> b) {
                    v1.insert(v1.end(), b.begin(), b.end());
                    return true;
                },
                {.compress = true, .version = 1}, "bomb1.vcap");
            put(dir.file("bomb1.vcap"), v1);
        }
        put(dir.file("forged.vcap"), forged_length());

        auto size_of = [&](const char* name) {
            std::FILE* f = std::fopen(dir.file(name).c_str(), "rb");
            std::fseek(f, 0, SEEK_END);
            const long n = std::ftell(f);
            std::fclose(f);
            return n;
        };
        struct Case {
            const char* what;
            std::vector<std::string> args;
        };
        const std::string out_wav = dir.file("out.wav");
        const std::vector<Case> cases = {
            {"baseline: render of a 2-task capture",
             {host, "render", rsp00, dir.file("small.vcap"), "-o", out_wav, "-q"}},
            {"trace, 124-byte v1, list size 0xFFFFFFF0",
             {host, "trace", dir.file("huge-list.vcap")}},
            {"render, 124-byte v1, list size 0xFFFFFFF0",
             {host, "render", rsp00, dir.file("huge-list.vcap"), "-o", out_wav, "-q"}},
            {"info, v2 zstd bomb (1 GB of records)", {host, "info", dir.file("bomb2.vcap")}},
            {"trace, v2 zstd bomb", {host, "trace", dir.file("bomb2.vcap")}},
            {"render, v2 zstd bomb",
             {host, "render", rsp00, dir.file("bomb2.vcap"), "-o", out_wav, "-q"}},
            {"convert to v1, v2 zstd bomb",
             {host, "convert", dir.file("bomb2.vcap"), dir.file("c1.vcap"), "--version", "1"}},
            {"trace, v1 zstd bomb (1 GB body)", {host, "trace", dir.file("bomb1.vcap")}},
            {"render, v1 zstd bomb",
             {host, "render", rsp00, dir.file("bomb1.vcap"), "-o", out_wav, "-q"}},
            {"info, v2 record claiming 4 GB", {host, "info", dir.file("forged.vcap")}},
        };
        std::printf("captures: huge-list %ld bytes, v2 bomb %ld bytes, v1 bomb %ld bytes\n",
                    size_of("huge-list.vcap"), size_of("bomb2.vcap"), size_of("bomb1.vcap"));
        std::printf("%-44s %8s %8s %6s\n", "command", "peak MB", "seconds", "exit");
        long baseline = 0;
        int failures = 0;
        for (const Case& c : cases) {
            std::remove(out_wav.c_str());
            std::remove(dir.file("c1.vcap").c_str());
            const Run r = run(c.args, seconds);
            if (baseline == 0) baseline = r.peak_kb;
            const bool over = r.peak_kb > baseline + allowance_mb * 1024;
            // Done (0), refused (1), or stopped by us as Ctrl-C stops it (130).
            const bool bad_exit =
                !(r.status == 0 || r.status == 1 || (r.stopped && r.status == 130));
            std::printf("%-44s %8.1f %8.2f %6d%s%s\n", c.what,
                        static_cast<double>(r.peak_kb) / 1024.0, r.seconds, r.status,
                        r.stopped ? " (stopped)" : "",
                        over       ? "  OVER"
                        : bad_exit ? "  BAD EXIT"
                                   : "");
            failures += over || bad_exit;
        }
        std::printf("allowance: %ld MB over the baseline's %.1f MB; %s\n", allowance_mb,
                    static_cast<double>(baseline) / 1024.0,
                    failures == 0 ? "all within" : "FAILED");
        return failures == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veld-capture-memory: %s\n", e.what());
        return 1;
    }
}
