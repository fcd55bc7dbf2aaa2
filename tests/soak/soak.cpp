// veld-soak: the demo's tasks through each audio plug-in, over and over, through the
// exported entry points of the built library, as an emulator would run it for hours.
// What it proves:
//   - resident memory stays flat: after a warm-up the process grows by less than
//     1 MB (read from /proc/self/statm), whatever the number of tasks;
//   - the stream does not drift: every pass of the demo streams exactly the bytes of
//     the same pass in a short run of three passes in a fresh process (the first
//     pass its first, every later pass its second), and in the short run the third
//     pass repeats the second.
// The stream goes to the Linux stand-in's capture file (VELD_SOUND_CAPTURE); after
// each pass its new bytes are hashed and the file's blocks given back, so a million
// tasks take no disk space to speak of.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/capture.h"
#include "host/demo/demo.h"
#include "host/plugin_loader.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace veld;

namespace {

constexpr std::uint64_t kMaxGrowthBytes = 1u << 20;

struct PassDigest {
    std::uint64_t hash = 0;
    std::uint64_t bytes = 0;
};

struct RunResult {
    std::vector<PassDigest> passes;
    std::uint64_t tasks = 0;
    std::uint64_t rss_warm = 0;  // bytes resident after the warm-up passes
    std::uint64_t rss_peak = 0;  // the most seen at any later pass end
    double seconds = 0;
};

std::uint64_t resident_bytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) throw std::runtime_error("cannot read /proc/self/statm");
    unsigned long size = 0, resident = 0;
    const int n = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    if (n != 2) throw std::runtime_error("unreadable /proc/self/statm");
    return std::uint64_t{resident} * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// The capture file seen from the reading side: the bytes appended since the last
// look, hashed (FNV-1a), then punched out of the file.
class StreamTap {
  public:
    StreamTap() {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd_ < 0) throw std::runtime_error("cannot create " + path_);
    }
    ~StreamTap() { ::close(fd_); }
    StreamTap(const StreamTap&) = delete;
    StreamTap& operator=(const StreamTap&) = delete;
    const std::string& path() const { return path_; }

    PassDigest take() {
        PassDigest d;
        d.hash = 0xcbf29ce484222325ull;
        for (;;) {
            const ssize_t n = pread(fd_, buffer_, sizeof buffer_, static_cast<off_t>(offset_));
            if (n < 0) throw std::runtime_error("cannot read the capture file");
            if (n == 0) break;
            for (ssize_t i = 0; i < n; ++i) d.hash = (d.hash ^ buffer_[i]) * 0x100000001b3ull;
            d.bytes += static_cast<std::uint64_t>(n);
            offset_ += static_cast<std::uint64_t>(n);
        }
        // Give the blocks back; the file keeps its size, the writer its position.
        if (d.bytes != 0 && punched_ < offset_ &&
            fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(punched_),
                      static_cast<off_t>(offset_ - punched_)) == 0)
            punched_ = offset_;
        return d;
    }

  private:
    veld::test::TempDir dir_{"soak"};
    std::string path_ = dir_.file("stream.raw");
    int fd_ = -1;
    std::uint64_t offset_ = 0;
    std::uint64_t punched_ = 0;
    std::uint8_t buffer_[1 << 16];
};

void apply(host::HostImages& images, const host::CaptureTask& task) {
    for (const host::RdramChange& c : task.changes)
        std::memcpy(images.rdram.data() + c.offset, c.bytes.data(), c.bytes.size());
    std::memcpy(images.dmem.data() + kTaskHeaderOffset, &task.header, sizeof(AudioTask));
}

// `tasks` tasks of the demo, pass after pass, through a freshly loaded plug-in.
RunResult run(const std::string& plugin_path, const host::Capture& demo, std::uint64_t tasks,
              int warm_passes) {
    RunResult result;
    StreamTap tap;
    auto images = std::make_unique<host::HostImages>();
    host::AudioPlugin plugin(plugin_path);
    host::HostWindow window;
    const FullAudioHostInfo record = host::make_host_record(*images, window.handle());
    (void)plugin.info();
    const bool opened = [&] {
        const veld::test::ScopedEnv capture("VELD_SOUND_CAPTURE", tap.path().c_str());
        return plugin.initiate(record);
    }();
    if (!opened) throw std::runtime_error(plugin_path + ": InitiateAudio failed");
    plugin.dacrate_changed(0);

    const auto start = std::chrono::steady_clock::now();
    const std::size_t per_pass = demo.tasks.size();
    while (result.tasks < tasks) {
        // Every pass starts from the demo's first RDRAM, as a game restarting its tune
        // would leave it; the plug-in's own state carries on.
        std::copy(demo.initial_rdram.begin(), demo.initial_rdram.end(), images->rdram.begin());
        std::size_t i = 0;
        for (; i < per_pass && result.tasks < tasks; ++i, ++result.tasks) {
            apply(*images, demo.tasks[i]);
            plugin.process_alist();
        }
        if (i < per_pass) break;  // a partial last pass is not compared
        result.passes.push_back(tap.take());
        const std::uint64_t rss = resident_bytes();
        if (static_cast<int>(result.passes.size()) == warm_passes) result.rss_warm = rss;
        if (static_cast<int>(result.passes.size()) > warm_passes)
            result.rss_peak = std::max(result.rss_peak, rss);
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    plugin.rom_closed();
    plugin.close();
    return result;
}

// The short run in a child process of its own (a fresh copy of the plug-in's state):
// three passes, their digests through a pipe.
std::vector<PassDigest> short_run(const std::string& plugin_path, const host::Capture& demo) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(fds[0]);
        int rc = 0;
        try {
            const RunResult r = run(plugin_path, demo, 3 * demo.tasks.size(), 1);
            const auto n = static_cast<ssize_t>(r.passes.size() * sizeof(PassDigest));
            if (write(fds[1], r.passes.data(), static_cast<std::size_t>(n)) != n) rc = 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "veld-soak: short run: %s\n", e.what());
            rc = 1;
        }
        ::close(fds[1]);
        _exit(rc);
    }
    ::close(fds[1]);
    std::vector<PassDigest> passes(3);
    std::size_t got = 0;
    auto* p = reinterpret_cast<std::uint8_t*>(passes.data());
    for (ssize_t n; got < 3 * sizeof(PassDigest) &&
                    (n = read(fds[0], p + got, 3 * sizeof(PassDigest) - got)) > 0;)
        got += static_cast<std::size_t>(n);
    ::close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != 3 * sizeof(PassDigest) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the short run failed");
    return passes;
}

int soak(const std::string& plugin_path, demo::CommandSet set, std::uint64_t tasks) {
    const demo::DemoSong song = demo::compose_demo(set);
    const std::vector<PassDigest> reference = short_run(plugin_path, song.capture);
    const RunResult r = run(plugin_path, song.capture, tasks, 2);

    int failures = 0;
    auto fail = [&failures](const std::string& what) {
        std::printf("  FAIL: %s\n", what.c_str());
        ++failures;
    };
    if (reference[2].hash != reference[1].hash || reference[2].bytes != reference[1].bytes)
        fail("in the short run the third pass does not repeat the second");
    for (std::size_t k = 0; k < r.passes.size(); ++k) {
        const PassDigest& want = reference[k == 0 ? 0 : 1];
        if (r.passes[k].hash != want.hash || r.passes[k].bytes != want.bytes) {
            fail("pass " + std::to_string(k + 1) + " streamed " +
                 std::to_string(r.passes[k].bytes) + " bytes unlike the short run's (" +
                 std::to_string(want.bytes) + ")");
            break;
        }
    }
    // Every pass streams the frames the score asks for, four bytes each.
    if (reference[1].bytes != std::uint64_t{song.frames} * 4)
        fail("a pass streamed " + std::to_string(reference[1].bytes) + " bytes, the score has " +
             std::to_string(song.frames) + " frames");
    if (r.passes.empty()) fail("no whole pass ran");
    const double growth_kb =
        r.rss_peak > r.rss_warm ? static_cast<double>(r.rss_peak - r.rss_warm) / 1024.0 : 0.0;
    if (r.passes.size() > 2 && r.rss_peak > r.rss_warm + kMaxGrowthBytes)
        fail("resident memory grew by " + std::to_string(growth_kb) + " KB after the warm-up");

    std::printf(
        "%s: %llu tasks (%zu passes of %zu) in %.1f s, %.0f tasks/s; %llu stream bytes a "
        "pass; resident %.1f MB after warm-up, growth %.0f KB; %s\n",
        demo::command_set_name(set), static_cast<unsigned long long>(r.tasks), r.passes.size(),
        song.capture.tasks.size(), r.seconds, static_cast<double>(r.tasks) / r.seconds,
        static_cast<unsigned long long>(reference[1].bytes),
        static_cast<double>(r.rss_warm) / 1048576.0, growth_kb, failures == 0 ? "ok" : "FAILED");
    return failures == 0 ? 0 : 1;
}

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: veld-soak [--tasks N] [--plugins DIR] [--set rsp00|extended|both]\n"
                 "Runs N tasks of the demo (default 1000000) through each audio plug-in in DIR\n"
                 "(default: this program's folder) and checks that resident memory stays flat\n"
                 "and that every pass streams the bytes of a short run. Exit 0 when both hold.\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t tasks = 1000000;
    std::string dir;
    std::string set = "both";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            usage(stderr);
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--tasks") {
            tasks = std::strtoull(v.c_str(), nullptr, 10);
        } else if (a == "--plugins") {
            dir = v;
        } else if (a == "--set" && (v == "rsp00" || v == "extended" || v == "both")) {
            set = v;
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (dir.empty()) {
        const std::string self = argv[0];
        const auto slash = self.rfind('/');
        dir = slash == std::string::npos ? "." : self.substr(0, slash);
    }
    int rc = 0;
    try {
        if (set != "extended")
            rc |= soak(dir + "/veld_audio_rsp00.so", demo::CommandSet::rsp00, tasks);
        if (set != "rsp00")
            rc |= soak(dir + "/veld_audio_extended.so", demo::CommandSet::extended, tasks);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veld-soak: %s\n", e.what());
        return 1;
    }
    return rc;
}
