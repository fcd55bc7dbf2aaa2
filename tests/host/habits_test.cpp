// veld-host under a user's habits and mistakes: every failure says what is wrong in
// words the user can act on, the usual command-line conventions hold, and a failed
// command leaves no file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>

#include "host/capture.h"
#include "host/replay.h"
#include "tests/host/host_fixture.h"
#include "tests/host/host_process.h"

namespace veld::host {
namespace {

using namespace veld::host::testing;
namespace fs = std::filesystem;

void put(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A word said twice in a row ("offset offset") is a message put together wrongly.
std::string repeated_word(const std::string& text) {
    static const std::regex twice(R"(\b([A-Za-z]{2,})\s+\1\b)");
    std::smatch m;
    return std::regex_search(text, m, twice) ? m.str(0) : std::string();
}

// The files a test laid out, with a name for each, and the argument lists that use
// them: "{dir}" and the other placeholders are replaced before the run.
class Habits : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_.path() / "folder");
        fs::create_directories(dir_.path() / "drives");
        put(dir_.file("rsp00.vcap"),
            serialize_capture(two_task_capture("rsp00"), {.compress = false}));
        put(dir_.file("extended.vcap"),
            serialize_capture(two_task_capture("extended"), {.compress = false}));
        Capture odd = two_task_capture("rsp00");
        odd.command_set = "rsp99";
        put(dir_.file("odd-hint.vcap"), serialize_capture(odd, {.compress = false}));
        // A change that passes the 8 MB image, in an otherwise sound capture (of the
        // first version, whose records carry no checks that would catch it first).
        Bytes bad = serialize_capture(two_task_capture("rsp00"), {.compress = false, .version = 1});
        const std::size_t change = 48 + 4 + 0x30000 + 4 + 4;  // first task's first change
        bad[change + 0] = 0x00;
        bad[change + 1] = 0x00;
        bad[change + 2] = 0x80;
        bad[change + 3] = 0x00;
        put(dir_.file("beyond.vcap"), bad);
        // Libraries of the wrong kind: a DLL's, a 32-bit ELF's and a text file's first bytes.
        Bytes dll(512, 0);
        dll[0] = 'M';
        dll[1] = 'Z';
        put(dir_.file("plugin.dll"), dll);
        Bytes elf32(512, 0);
        const std::uint8_t head[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
        std::copy(std::begin(head), std::end(head), elf32.begin());
        put(dir_.file("plugin32.so"), elf32);
        put(dir_.file("notes.so"), Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
        put(dir_.file("a-file"), Bytes{'x'});
        put(dir_.file("words.txt"), Bytes{'0', '8', '0', '0', '0', '4', '2', '0', '\n'});
    }

    std::string expand(std::string s) const {
        const std::pair<const char*, std::string> names[] = {
            {"{dir}", dir_.path().string()},
            {"{rsp00}", VELD_RSP00_PLUGIN},
            {"{extended}", VELD_EXTENDED_PLUGIN},
        };
        for (const auto& [key, value] : names)
            for (std::size_t at; (at = s.find(key)) != std::string::npos;)
                s.replace(at, std::string(key).size(), value);
        return s;
    }

    Finished run(const std::vector<std::string>& args, const std::string& input = {}) const {
        std::vector<std::string> expanded;
        for (const std::string& a : args) expanded.push_back(expand(a));
        return run_host(VELD_HOST_EXE, expanded, {"VELD_DRIVE_ROOT=" + dir_.file("drives")}, input);
    }

    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
            out.push_back(fs::relative(e.path(), dir_.path()).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    veld::test::TempDir dir_{"habits"};
};

struct MessageCase {
    std::vector<std::string> args;
    int status;
    const char* says;  // in stderr, after the placeholders are replaced
};

TEST_F(Habits, FailuresSayWhatIsWrong) {
    const MessageCase cases[] = {
        // Files that cannot be read, with the system's reason.
        {{"trace", "{dir}/none.vcap"},
         1,
         "cannot open capture {dir}/none.vcap: no such file or directory"},
        {{"trace", "{dir}/folder"}, 1, "cannot open capture {dir}/folder: is a folder"},
        {{"trace", "{dir}/a-file/x.vcap"},
         1,
         "cannot open capture {dir}/a-file/x.vcap: not a directory"},
        {{"disasm", "--file", "{dir}/none", "--format", "hex"},
         1,
         "cannot open word file {dir}/none: no such file or directory"},
        // Plug-ins that are not one, or not one for this build.
        {{"info", "{dir}/folder"}, 1, "cannot load plug-in {dir}/folder: is a folder"},
        {{"info", "{dir}/none.so"},
         1,
         "cannot open plug-in {dir}/none.so: no such file or directory"},
        {{"info", "{dir}/plugin.dll"},
         1,
         "{dir}/plugin.dll is a Windows DLL; this veld-host loads Linux plug-ins"},
        {{"info", "{dir}/plugin32.so"},
         1,
         "{dir}/plugin32.so is a 32-bit library; this veld-host loads 64-bit plug-ins"},
        {{"info", "{dir}/notes.so"}, 1, "{dir}/notes.so is not a Linux shared library"},
        {{"render", "{dir}/plugin.dll", "{dir}/rsp00.vcap", "-o", "{dir}/out.wav"},
         1,
         "is a Windows DLL"},
        // Outputs that cannot be made, found before any work.
        {{"render", "{rsp00}", "{dir}/rsp00.vcap", "-o", "{dir}/missing/out.wav"},
         1,
         "cannot create WAV {dir}/missing/out.wav: no such file or directory"},
        {{"render", "{rsp00}", "{dir}/rsp00.vcap", "-o", "{dir}/folder"},
         1,
         "cannot create WAV {dir}/folder: is a folder"},
        {{"render", "{rsp00}", "{dir}/rsp00.vcap", "-o", "{dir}/a-file/out.wav"},
         1,
         "cannot create WAV {dir}/a-file/out.wav: not a directory"},
        {{"convert", "{dir}/rsp00.vcap", "{dir}/missing/out.vcap"},
         1,
         "cannot create capture {dir}/missing/out.vcap: no such file or directory"},
        {{"demo", "--set", "rsp00", "--no-spectrogram", "-o", "{dir}/a-file/demo"},
         1,
         "cannot create the folder {dir}/a-file/demo"},
        // Options given twice, or without their value.
        {{"render", "{rsp00}", "{dir}/rsp00.vcap", "-o", "{dir}/a.wav", "--output", "{dir}/b.wav"},
         2,
         "-o (--output) given twice"},
        {{"render", "{rsp00}", "{dir}/rsp00.vcap", "-o"}, 2, "-o (--output) is missing its value"},
        {{"render", "{rsp00}", "{dir}/rsp00.vcap", "-o", "--quiet"},
         2,
         "-o (--output) is missing its value"},
        {{"render", "{rsp00}", "{dir}/rsp00.vcap", "-o", "{dir}/a.wav", "-q", "--quiet"},
         2,
         "-q (--quiet) given twice"},
        {{"trace", "{dir}/rsp00.vcap", "--set", "rsp00", "--set=extended"}, 2, "--set given twice"},
        {{"trace", "{dir}/rsp00.vcap", "--set"}, 2, "--set is missing its value"},
        {{"play", "{rsp00}", "{dir}/rsp00.vcap", "--rate", "3c"},
         2,
         "--rate: \"3c\" is not a number (decimal, or hex with 0x)"},
        {{"disasm", "--address", "0x1g"}, 2, "--address: \"0x1g\" is not a hex number"},
        {{"adaptoid-sim", "--controllers", "1", "--controllers", "2"},
         2,
         "--controllers given twice"},
        {{"help", "frobnicate"}, 2, "no command \"frobnicate\""},
        // Captures: a hint this tool does not know, and damage.
        {{"trace", "{dir}/odd-hint.vcap"},
         2,
         "the capture's command set \"rsp99\" is unknown to this tool"},
        {{"render", "{rsp00}", "{dir}/odd-hint.vcap", "-o", "{dir}/out.wav", "-q"},
         0,
         "warning: the capture names the command set \"rsp99\", which this tool does not know"},
        {{"trace", "{dir}/beyond.vcap"},
         1,
         "bytes at RDRAM offset 8388608 (0x800000) passes the 8 MB image"},
        // A capture for the other build: warned of, and the refused list stops the render.
        {{"render", "{rsp00}", "{dir}/extended.vcap", "-o", "{dir}/out.wav"},
         1,
         "task 0: the plug-in raised a message box over its list: [Sound - HLE] Wrong UCODE ... "
         "hmm ... Sound blocked (--keep-going replays the rest)"},
        {{"render", "{rsp00}", "{dir}/extended.vcap", "-o", "{dir}/out.wav"},
         1,
         "warning: the capture was recorded for the extended command set, and {rsp00} is the "
         "rsp00 build"},
    };
    for (const MessageCase& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const Finished done = run(c.args);
        EXPECT_EQ(done.status, c.status) << done.err;
        EXPECT_NE(done.err.find(expand(c.says)), std::string::npos) << done.err;
        EXPECT_EQ(repeated_word(done.err), "") << done.err;
        fs::remove(dir_.file("out.wav"));
    }
}

TEST_F(Habits, AFailedCommandLeavesNothingBehind) {
    const std::vector<std::string> before = files();
    const std::string dump = dir_.file("drives/c/rsp_dump");
    // Found out before any task runs: not even the rsp00 build's microcode dump is made.
    const std::vector<std::vector<std::string>> refused_early = {
        {"render", "{rsp00}", "{dir}/beyond.vcap", "-o", "{dir}/out.wav"},        // damaged
        {"render", "{dir}/notes.so", "{dir}/rsp00.vcap", "-o", "{dir}/out.wav"},  // no plug-in
        {"render", "{rsp00}", "{dir}/rsp00.vcap", "-o", "{dir}/missing/out.wav"},
        {"render", "{rsp00}", "{dir}/rsp00.vcap", "-o", "{dir}/a-file/out.wav"},
        {"convert", "{dir}/beyond.vcap", "{dir}/out.vcap"},
        {"convert", "{dir}/none.vcap", "{dir}/out.vcap"},
    };
    for (const auto& args : refused_early) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2] + " " + args.back());
        EXPECT_EQ(run(args).status, 1);
        EXPECT_EQ(files(), before);
        EXPECT_FALSE(fs::exists(dump));
    }
    // A list refused part-way: the task ran (the dump is the plug-in's), no WAV.
    EXPECT_EQ(run({"render", "{rsp00}", "{dir}/extended.vcap", "-o", "{dir}/out.wav"}).status, 1);
    EXPECT_TRUE(fs::exists(dump));
    fs::remove_all(dir_.file("drives/c"));
    EXPECT_EQ(files(), before);
    // A render that fails keeps the file that was there.
    put(dir_.file("kept.wav"), Bytes{'o', 'l', 'd'});
    EXPECT_EQ(run({"render", "{rsp00}", "{dir}/extended.vcap", "-o", "{dir}/kept.wav"}).status, 1);
    EXPECT_EQ(veld::test::read_whole_file(dir_.file("kept.wav")), "old");
}

// A disk that fills up part-way (a file size limit on the process): the write fails,
// the command says why, and neither the output nor a temporary file stays.
TEST_F(Habits, AFullDiskLeavesNoTruncatedFile) {
    Capture long_capture = two_task_capture("rsp00");
    for (int i = 0; i < 6; ++i)  // 128 tasks of 128 bytes: a WAV of 16 KB
        long_capture.tasks.insert(long_capture.tasks.end(), long_capture.tasks.begin(),
                                  long_capture.tasks.end());
    put(dir_.file("long.vcap"), serialize_capture(long_capture, {.compress = false}));
    const std::vector<std::string> before = files();
    const auto limited = [] {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    struct Writer {
        std::vector<std::string> args;
        const char* says;
    };
    const Writer writers[] = {
        // The plug-in's stream, recorded under TMPDIR, is what fills the disk first.
        {{"render", VELD_RSP00_PLUGIN, dir_.file("long.vcap"), "-o", dir_.file("out.wav")},
         "the plug-in's stream could not be recorded"},
        {{"convert", dir_.file("rsp00.vcap"), dir_.file("out.vcap"), "--no-compress"},
         "out.vcap: file too large"},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.args[0]);
        HostProcess host(
            VELD_HOST_EXE, w.args,
            {"VELD_DRIVE_ROOT=" + dir_.file("drives"), "TMPDIR=" + dir_.file("folder")}, {},
            limited);
        const Finished done = host.wait();
        EXPECT_EQ(done.status, 1) << done.err;
        EXPECT_NE(done.err.find(w.says), std::string::npos) << done.err;
        fs::remove_all(dir_.file("drives/c"));  // the plug-in's microcode dump
        EXPECT_EQ(files(), before);
    }
}

// Outputs the system refuses late: a socket where the WAV should go (it exists and is
// no regular file, so it is opened in place, and the open fails), and a TMPDIR that
// does not exist for the plug-in's recorded stream. Each says what and why.
TEST_F(Habits, OutputsTheSystemRefusesSayWhy) {
    const std::string socket_path = dir_.file("socket");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::vector<std::string> args;
        std::string tmpdir;
        std::string says;
    };
    const Case cases[] = {
        {{"render", VELD_RSP00_PLUGIN, dir_.file("rsp00.vcap"), "-o", socket_path},
         dir_.file("folder"),
         "cannot create WAV " + socket_path + ": no such device or address"},
        {{"render", VELD_RSP00_PLUGIN, dir_.file("rsp00.vcap"), "-o", dir_.file("out.wav")},
         dir_.file("missing"),
         "cannot create a temporary file " + dir_.file("missing") + "/veld-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        HostProcess host(VELD_HOST_EXE, c.args,
                         {"VELD_DRIVE_ROOT=" + dir_.file("drives"), "TMPDIR=" + c.tmpdir});
        const Finished done = host.wait();
        EXPECT_EQ(done.status, 1) << done.err;
        EXPECT_NE(done.err.find(c.says), std::string::npos) << done.err;
        EXPECT_FALSE(fs::exists(dir_.file("out.wav")));
    }
    ::close(sock);
}

// A read that fails part-way is a read error, never an empty or damaged input: every
// reader of a file argument and of standard input, the failure an input/output error
// (the test's own memory image at offset 0, which no page maps). Reading another
// process's memory needs root.
TEST_F(Habits, AReadErrorIsReportedAsOne) {
    if (geteuid() != 0) GTEST_SKIP() << "reading another process's memory needs root";
    const std::string mem = "/proc/" + std::to_string(getpid()) + "/mem";
    const auto mem_as_stdin = [mem] {
        const int fd = open(mem.c_str(), O_RDONLY);
        dup2(fd, STDIN_FILENO);
        close(fd);
    };
    struct Reader {
        std::vector<std::string> args;
        bool from_stdin;
        std::string says;
    };
    const std::string out = dir_.file("out.wav"), copy = dir_.file("out.vcap");
    const std::string eio = ": input/output error";
    const Reader readers[] = {
        {{"trace", mem}, false, "cannot read capture " + mem + eio},
        {{"render", VELD_RSP00_PLUGIN, mem, "-o", out}, false, "cannot read capture " + mem + eio},
        {{"convert", mem, copy}, false, "cannot read capture " + mem + eio},
        {{"info", mem}, false, "cannot read plug-in " + mem + eio},
        {{"disasm", "--file", mem, "--format", "bin"}, false, "cannot read word file " + mem + eio},
        {{"trace", "-"}, true, "cannot read capture standard input" + eio},
        {{"render", VELD_RSP00_PLUGIN, "-", "-o", out}, true, "cannot read standard input" + eio},
        {{"convert", "-", copy}, true, "cannot read standard input" + eio},
        {{"info", "-"}, true, "cannot read standard input" + eio},
        {{"disasm", "--file", "-", "--format", "bin"},
         true,
         "cannot read word file from standard input" + eio},
    };
    const std::vector<std::string> before = files();
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.args[0] + " " + r.args[1] + (r.from_stdin ? " from standard input" : ""));
        HostProcess host(VELD_HOST_EXE, r.args, {"VELD_DRIVE_ROOT=" + dir_.file("drives")}, {},
                         r.from_stdin ? std::function<void()>(mem_as_stdin) : nullptr);
        const Finished done = host.wait();
        EXPECT_EQ(done.status, 1) << done.err;
        EXPECT_NE(done.err.find(r.says), std::string::npos) << done.err;
        EXPECT_EQ(files(), before);
    }
}

// A full disk while standard input is kept for a second reading (the copy under
// TMPDIR, a file size limit on the process) is said as such, not as a damaged capture.
TEST_F(Habits, AFullDiskWhileKeepingStandardInputSaysSo) {
    Capture long_capture = two_task_capture("rsp00");
    for (int i = 0; i < 6; ++i)
        long_capture.tasks.insert(long_capture.tasks.end(), long_capture.tasks.begin(),
                                  long_capture.tasks.end());
    const Bytes bytes = serialize_capture(long_capture, {.compress = false});
    ASSERT_GT(bytes.size(), 8192u);
    const auto limited = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    for (const char* command : {"info", "render"}) {  // the two that read it twice
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command, "-"};
        if (std::string(command) == "render")
            args = {"render", VELD_RSP00_PLUGIN, "-", "-o", "-", "-q"};
        HostProcess host(
            VELD_HOST_EXE, args,
            {"VELD_DRIVE_ROOT=" + dir_.file("drives"), "TMPDIR=" + dir_.file("folder")},
            std::string(bytes.begin(), bytes.end()), limited);
        const Finished done = host.wait();
        EXPECT_EQ(done.status, 1) << done.err;
        EXPECT_NE(done.err.find("cannot keep a copy of standard input: file too large"),
                  std::string::npos)
            << done.err;
        EXPECT_EQ(done.err.find("damaged"), std::string::npos) << done.err;
    }
}

// Standard output that cannot take what a command prints (a full disk, /dev/full):
// the command fails and says so, for listings as for files.
TEST_F(Habits, AFullStandardOutputIsAFailure) {
    const auto full = [] { std::freopen("/dev/full", "wb", stdout); };
    const std::vector<std::vector<std::string>> printers = {
        {"trace", dir_.file("rsp00.vcap")},
        {"disasm", "0", "1", "2"},
        {"info", VELD_RSP00_PLUGIN},
        {"render", VELD_RSP00_PLUGIN, dir_.file("rsp00.vcap"), "-o", "-", "-q"},
    };
    for (const auto& args : printers) {
        SCOPED_TRACE(args[0]);
        HostProcess host(VELD_HOST_EXE, args, {"VELD_DRIVE_ROOT=" + dir_.file("drives")}, {}, full);
        const Finished done = host.wait();
        EXPECT_EQ(done.status, 1) << done.err;
        EXPECT_NE(done.err.find("cannot write standard output: no space left on device"),
                  std::string::npos)
            << done.err;
    }
}

TEST_F(Habits, CommandLineConventions) {
    const Bytes wav_bytes = wav_file_bytes(two_task_stream());
    const std::string wav(wav_bytes.begin(), wav_bytes.end());
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string out;  // the expected standard output, exactly
    };
    const std::string rsp00_capture = veld::test::read_whole_file(dir_.file("rsp00.vcap"));
    const Case cases[] = {
        // "-" for standard input and output.
        {{"render", "{rsp00}", "-", "-o", "-", "-q"}, rsp00_capture, wav},
        {{"render", "{rsp00}", "{dir}/rsp00.vcap", "--output", "-", "--quiet"}, "", wav},
        {{"convert", "-", "-", "--no-compress"}, rsp00_capture, rsp00_capture},
        {{"disasm", "--file", "-", "--format", "hex"},
         "08000420\n",
         "1080: <08000420>  J         00001080\n"},
        // Addresses in the words' bases; "--" ends the options.
        {{"disasm", "--address", "1100", "08000420"}, "", "1100: <08000420>  J         00001080\n"},
        {{"disasm", "--address=0x1100", "--", "08000420"},
         "",
         "1100: <08000420>  J         00001080\n"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const Finished done = run(c.args, c.input);
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_TRUE(done.out == c.out) << done.err;
    }
    // After "--", "-" is still standard input.
    const Finished traced = run({"trace", "--set=rsp00", "--", "-"}, rsp00_capture);
    EXPECT_EQ(traced.status, 0) << traced.err;
    EXPECT_EQ(traced.out.rfind("task 0 cmd 0 @020000", 0), 0u) << traced.out;
    // An empty standard input is no capture, and the message says where it came from.
    const Finished empty = run({"trace", "-"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("standard input: capture damaged at offset 0"), std::string::npos)
        << empty.err;
    // help and --help agree, and the top-level usage lists every command's options.
    EXPECT_EQ(run({"help", "render"}).out, run({"render", "--help"}).out);
    const std::string top = run({"help"}).out;
    for (const char* part :
         {"render [PLUGIN] CAPTURE -o|--output OUT.wav [-q|--quiet] [--keep-going]",
          "play PLUGIN CAPTURE [--rate TASKS_PER_SECOND]", "[--set rsp00|extended]",
          "adaptoid-sim [--controllers N] [--socket PATH] [--buttons HEX]",
          "hex, with or without 0x"})
        EXPECT_NE(top.find(part), std::string::npos) << part;
}

TEST_F(Habits, KeepGoingReplaysPastARefusedList) {
    const Finished done = run(
        {"render", "{rsp00}", "{dir}/extended.vcap", "-o", "{dir}/out.wav", "--keep-going", "-q"});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_NE(done.err.find("warning: task 0: the plug-in raised a message box over its list"),
              std::string::npos)
        << done.err;
    EXPECT_TRUE(fs::exists(dir_.file("out.wav")));
}

// Without --keep-going the refused list ends the render: its box is the error, said
// once, never also as a warning the replay went past.
TEST_F(Habits, WithoutKeepGoingARefusedListIsToldOnceAsTheError) {
    const Finished done =
        run({"render", "{rsp00}", "{dir}/extended.vcap", "-o", "{dir}/out.wav", "-q"});
    EXPECT_EQ(done.status, 1) << done.err;
    EXPECT_EQ(done.err.find("warning: task"), std::string::npos) << done.err;
    const std::string box = "the plug-in raised a message box over its list";
    const std::size_t first = done.err.find(box);
    ASSERT_NE(first, std::string::npos) << done.err;
    EXPECT_EQ(done.err.find(box, first + 1), std::string::npos) << done.err;
}

#ifdef VELD_CORE_RSP00_PLUGIN
// The same build for the emulator core's interface: info answers from its
// PluginGetVersion, as a front-end of the core would see it.
TEST_F(Habits, InfoReadsACorePluginsVersion) {
    const Finished done = run({"info", VELD_CORE_RSP00_PLUGIN});
    EXPECT_EQ(done.status, 0) << done.err;
    for (const char* line :
         {"interface: the emulator core's (PluginGetVersion)", "type: 3 (audio)", "API version: 2.",
          "core audio exports missing: (none)", "command set: rsp00 (by the file name)"})
        EXPECT_NE(done.out.find(line), std::string::npos) << line << "\n" << done.out;
}
#endif

TEST_F(Habits, InfoTellsTheAudioBuildsApart) {
    EXPECT_NE(run({"info", "{rsp00}"}).out.find("command set: rsp00 (by the file name)"),
              std::string::npos);
    EXPECT_NE(run({"info", "{extended}"}).out.find("command set: extended (by the file name)"),
              std::string::npos);
    fs::copy_file(VELD_RSP00_PLUGIN, dir_.file("audio.so"));
    EXPECT_NE(run({"info", "{dir}/audio.so"}).out.find("command set: unknown"), std::string::npos);
}

}  // namespace
}  // namespace veld::host
