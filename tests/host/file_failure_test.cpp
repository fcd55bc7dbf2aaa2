// veld-host when the system refuses a file call: every reader and writer of the
// program (captures, the copy of standard input, word files, plug-in heads, WAVs,
// converted captures, cartridge images, standard output) with each call it makes
// failed in turn, the first, one in the middle and the last, with a chosen errno.
// Each run is the program's own command line in a child process of its own, with
// the failing file calls put in place there. Each must exit 1 with one line that
// names the file and the system's reason, and leave no file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "capture/capture_format.h"
#include "capture/capture_writer.h"
#include "host/capture.h"
#include "host/command_line.h"
#include "tests/host/host_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/failing_files.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace veld::host {
namespace {

using namespace veld::host::testing;
using test::FailingFiles;
using test::FileCall;
using test::Streams;
namespace fs = std::filesystem;

// A call to fail: of the files read (open, read), of the files written (the rest),
// unless the row names the streams.
struct Failure {
    FileCall call;
    int error;
    std::optional<Streams> on{};
    Streams streams() const {
        if (on) return *on;
        return call == FileCall::open || call == FileCall::read ? Streams::inputs
                                                                : Streams::outputs;
    }
};

struct Outcome {
    int status = -1;
    std::string err;
    std::array<std::array<int, test::kFileCallKinds>, test::kStreamKinds> calls{};
    bool failed = false;       // the chosen call came
    int descriptors_left = 0;  // open after the command that were not before it
};

// veld-host `args` in a child process, standard input from `input` (or none), with
// `failure` (or none: every call counted) in place.
Outcome run(const std::vector<std::string>& args, const std::string& input,
            const std::optional<Failure>& failure, int nth) {
    const test::TempDir io("host-io-run");
    const std::string in = input.empty() ? "/dev/null" : input, out = io.file("stdout"),
                      err = io.file("stderr"), counts = io.file("counts");
    test::ChildProcess child([&] {
        std::freopen(in.c_str(), "rb", stdin);
        std::freopen(out.c_str(), "wb", stdout);
        std::freopen(err.c_str(), "wb", stderr);
        // Settings that cannot go beside a plug-in would go to the user's folder: this
        // run's own.
        setenv("XDG_CONFIG_HOME", io.file("config").c_str(), 1);
        setenv("VELD_DRIVE_ROOT", io.file("drives").c_str(), 1);  // rsp00's microcode listing
        std::vector<std::string> words = {"veld-host"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        Outcome o;
        const int descriptors = test::open_descriptors();
        {
            std::optional<FailingFiles> files;
            if (failure)
                files.emplace(failure->call, nth, failure->error, failure->streams());
            else
                files.emplace();
            o.status = run_veld_host(static_cast<int>(words.size()), argv.data());
            for (const Streams s : {Streams::inputs, Streams::outputs, Streams::standard})
                for (std::size_t k = 0; k < test::kFileCallKinds; ++k)
                    o.calls[static_cast<std::size_t>(s)][k] =
                        files->calls(static_cast<FileCall>(k), s);
            o.failed = files->failed();
        }
        o.descriptors_left = test::open_descriptors() - descriptors;
        std::fflush(stdout);
        std::fflush(stderr);
        const int fd = ::open(counts.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool written = fd >= 0 && ::write(fd, &o.calls, sizeof o.calls) == sizeof o.calls &&
                             ::write(fd, &o.failed, sizeof o.failed) == sizeof o.failed &&
                             ::write(fd, &o.descriptors_left, sizeof o.descriptors_left) ==
                                 sizeof o.descriptors_left;
        ::_exit(written ? o.status : 125);
    });
    Outcome o;
    const std::optional<int> status = child.wait();
    if (!status) return o;
    o.status = test::exit_code(*status);
    o.err = test::read_whole_file(err);
    const std::string c = test::read_whole_file(counts);
    if (c.size() == sizeof o.calls + sizeof o.failed + sizeof o.descriptors_left) {
        std::memcpy(&o.calls, c.data(), sizeof o.calls);
        std::memcpy(&o.failed, c.data() + sizeof o.calls, sizeof o.failed);
        std::memcpy(&o.descriptors_left, c.data() + sizeof o.calls + sizeof o.failed,
                    sizeof o.descriptors_left);
    }
    return o;
}

void put(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class HostFileFailures : public ::testing::Test {
  protected:
    void SetUp() override {
        put(tasks, serialize_capture(two_task_capture("rsp00"), {.compress = false}));
        // Audio interface buffers alone, rendered without a plug-in, in several writes.
        std::string error;
        auto writer = capture::StreamWriter::create(buffers, {.compress = false}, error);
        ASSERT_TRUE(writer) << error;
        capture::AiRegisters registers{};
        registers.dac_rate = 1520;
        const Bytes samples(64 * 1024, 0x11);
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(writer->ai_event(capture::AiEvent::length_changed, registers, samples));
        ASSERT_TRUE(writer->close());
        put(words, Bytes(64, 0));
        put(library, {});  // config reads no byte of it: its settings go beside it
    }

    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            out.push_back(fs::relative(e.path(), dir.path()).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    test::TempDir dir{"host-io"};
    const std::string tasks = dir.file("tasks.vcap"), buffers = dir.file("buffers.vcap"),
                      words = dir.file("words.bin"), wav = dir.file("out.wav"),
                      copy = dir.file("copy.vcap"), rom = dir.file("out.z64"),
                      library = dir.file("veld_audio_rsp00.so");
};

struct Row {
    std::vector<std::string> args;
    std::string input;  // standard input's file, or none
    Failure failure;
    std::string says;  // the line on standard error, with the reason
    // Only the last call of the kind fails the work (the ones before are another
    // file's whose failure does not matter), so only it is failed.
    bool last_only = false;
    // When the last call is another file's than the others: what it says then.
    std::string last_says{};
};

TEST_F(HostFileFailures, EveryReaderAndWriterSaysWhichFileFailedAndWhy) {
    const std::string eio = ": input/output error", full = ": no space left on device",
                      denied = ": permission denied", fds = ": too many open files";
    const std::string plugin = VELD_RSP00_PLUGIN;
    std::vector<Row> rows = {
        // Captures read from a file, and standard output's last flush.
        {{"trace", tasks},
         "",
         {FileCall::open, EACCES},
         "trace: cannot open capture " + tasks + denied},
        {{"trace", tasks}, "", {FileCall::read, EIO}, "trace: cannot read capture " + tasks + eio},
        {{"trace", tasks},
         "",
         {FileCall::flush, ENOSPC, Streams::standard},
         "trace: cannot write standard output" + full},
        // (named as the plug-in it may be until its first bytes are read)
        {{"info", tasks}, "", {FileCall::read, EIO}, tasks + eio},
        {{"info", tasks}, "", {FileCall::open, EACCES}, tasks + denied},
        // Standard input: read as it comes, or kept in a copy for a second reading.
        {{"trace", "-"},
         tasks,
         {FileCall::read, EIO, Streams::standard},
         "trace: cannot read capture standard input" + eio},
        {{"info", "-"},
         tasks,
         {FileCall::read, EIO, Streams::standard},
         "info: cannot read standard input" + eio},
        {{"info", "-"},
         tasks,
         {FileCall::temporary, EMFILE},
         "info: cannot make a temporary file for standard input" + fds},
        {{"info", "-"},
         tasks,
         {FileCall::write, ENOSPC},
         "info: cannot keep a copy of standard input" + full},
        {{"info", "-"},
         tasks,
         {FileCall::write, EIO},
         "info: cannot keep a copy of standard input" + eio},
        {{"info", "-"},
         tasks,
         {FileCall::flush, ENOSPC},
         "info: cannot keep a copy of standard input" + full},
        {{"info", "-"},
         tasks,
         {FileCall::read, EIO, Streams::outputs},  // the copy, read back
         "info: cannot read capture standard input" + eio},
        // Word files and plug-ins' first bytes.
        {{"disasm", "--file", words, "--format", "bin"},
         "",
         {FileCall::open, EACCES},
         "disasm: cannot open word file " + words + denied},
        {{"disasm", "--file", words, "--format", "bin"},
         "",
         {FileCall::read, EIO},
         "disasm: cannot read word file " + words + eio},
        {{"info", plugin},
         "",
         {FileCall::open, EACCES},
         "info: cannot open plug-in " + plugin + denied},
        {{"info", plugin}, "", {FileCall::read, EIO}, "info: cannot read plug-in " + plugin + eio},
    };
    // The writers: each made beside its target, written, put on the disk and renamed
    // (OutputFile), each after reading its capture.
    const struct {
        std::vector<std::string> args;
        std::string capture, output;  // the capture read, the output as messages name it
    } writers[] = {
        {{"render", buffers, "-o", wav, "-q"}, buffers, "WAV " + wav},
        {{"convert", tasks, copy}, tasks, "capture " + copy},
        {{"rom", tasks, "-o", rom, "-q"}, tasks, "cartridge image " + rom},
    };
    const struct {
        Failure failure;
        const char* verb;
        std::string reason;
    } output_failures[] = {
        {{FileCall::create_new, EACCES}, "create", denied},
        {{FileCall::adopt, EMFILE}, "create", fds},
        {{FileCall::write, EIO}, "write", eio},
        {{FileCall::write, ENOSPC}, "write", full},
        {{FileCall::flush, ENOSPC}, "write", full},
        {{FileCall::sync, EIO}, "write", eio},
        {{FileCall::close, ENOSPC}, "write", full},
    };
    for (const auto& w : writers) {
        const std::string command = w.args[0] + ": ";
        rows.push_back({w.args,
                        "",
                        {FileCall::read, EIO},
                        command + "cannot read capture " + w.capture + eio});
        for (const auto& f : output_failures)
            rows.push_back(
                {w.args, "", f.failure, command + "cannot " + f.verb + " " + w.output + f.reason});
    }
    // Replayed through a plug-in: the capture read, then what the plug-in played (the
    // stand-in's recording of its sound buffer, read back last).
    rows.push_back({{"render", plugin, tasks, "-o", wav, "-q"},
                    "",
                    {FileCall::read, EIO},
                    "render: cannot read capture " + tasks + eio,
                    false,
                    "render: cannot read the plug-in's stream "});
    // Saved settings: a new file beside the old, put on the disk, renamed over it. The
    // first close is of the empty file that shows the folder can be written.
    const std::string ini = dir.file("veld_audio.ini.new");
    for (const auto& f : output_failures)
        if (f.failure.call == FileCall::write || f.failure.call == FileCall::flush ||
            f.failure.call == FileCall::sync || f.failure.call == FileCall::close)
            rows.push_back({{"config", library, "timing=in-step"},
                            "",
                            f.failure,
                            "config: The settings were not saved: cannot write " + ini + ": " +
                                std::strerror(f.failure.error) + ".",
                            f.failure.call == FileCall::close});
    const std::vector<std::string> before = files();
    for (const Row& row : rows) {
        std::string name;
        for (const std::string& a : row.args) name += a + " ";
        SCOPED_TRACE(name + (row.input.empty() ? "" : "< " + row.input + " ") +
                     (row.failure.on ? "on the row's streams " : "") +
                     file_call_name(row.failure.call) + " " + std::strerror(row.failure.error));
        const Outcome clean = run(row.args, row.input, std::nullopt, 0);
        if (clean.status != 0) {
            ADD_FAILURE() << "fails with no failure made: " << clean.err;
            continue;
        }
        const int calls = clean.calls[static_cast<std::size_t>(row.failure.streams())]
                                     [static_cast<std::size_t>(row.failure.call)];
        if (calls == 0) {
            ADD_FAILURE() << "the row's call is never made";
            continue;
        }
        const auto clear = [&] {
            for (const std::string& f : files())
                if (std::find(before.begin(), before.end(), f) == before.end())
                    fs::remove(dir.file(f));
        };
        clear();
        for (const int nth :
             row.last_only ? std::vector<int>{calls} : test::first_middle_last(calls)) {
            SCOPED_TRACE(std::to_string(nth) + " of " + std::to_string(calls));
            const Outcome o = run(row.args, row.input, row.failure, nth);
            EXPECT_TRUE(o.failed) << "the failure never came";
            EXPECT_EQ(o.status, 1) << o.err;
            const std::string& says =
                nth == calls && !row.last_says.empty() ? row.last_says : row.says;
            EXPECT_NE(o.err.find(says), std::string::npos) << o.err;
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
            for (const char* wrong : {"damaged", "empty", "was cut", "not a Linux"})
                EXPECT_EQ(o.err.find(wrong), std::string::npos) << o.err;
            EXPECT_EQ(files(), before);
            EXPECT_EQ(o.descriptors_left, 0) << "descriptors left open";
            clear();
        }
    }
}

}  // namespace
}  // namespace veld::host
