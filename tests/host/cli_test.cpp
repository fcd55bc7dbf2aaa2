// The veld-host command line, run as a user runs it: output lines and exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench/markers.h"
#include "host/capture.h"
#include "host/replay.h"
#include "tests/host/host_fixture.h"
#include "tests/support/read_file.h"
#include "workloads/task_lists.h"

namespace veld::host {
namespace {

using namespace veld::host::testing;

// What a run left behind. The exit code is -1 if the pipe could not be opened or the command did
// not end by exiting, which matches none of the codes expected below.
struct HostRun {
    int exit_code;
    std::string out;
};

// Runs veld-host with `args` (already quoted as needed); stdout captured,
// stderr merged in when `with_stderr`.
HostRun veld_host(const std::string& args, bool with_stderr = false) {
    // The shell splits and interprets `args` as they stand, so callers quote their own paths and
    // may add redirections. Standard error is either merged into the captured text or dropped,
    // which keeps exact comparisons of standard output free of notes.
    const std::string command =
        std::string("'") + VELD_HOST_EXE + "' " + args + (with_stderr ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string out;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    // The output is read to its end before waiting; the other way round, a command that prints
    // more than the pipe holds would block and the wait would not return.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Splits at newlines without adding an empty entry for the last one: "a\nb\n" gives two lines, and
// so does "a\nb". An empty line in the middle is kept, so counts and positions match the printed
// output.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Without a further newline `end` is npos; the length is then far too large and substr
        // cuts it to the rest of the text.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Each row breaks one rule of the command line and keeps every other (a plug-in whose
// file name names its set, values inside their ranges, every required argument), so
// that only the rule under test can give its message; a row inside a range reaches
// the missing file instead. Every command's option and argument rules have a row.
TEST(Cli, EachUsageRowBreaksOneRuleAndSaysWhich) {
    struct Case {
        const char* args;
        int exit_code;
        const char* says;  // in the output, standard error merged in
    };
// A macro, because the rows join it to their options as adjacent string literals. The name
// contains rsp00, so bench can tell the set from it, and the file does not exist, so a row that
// passes the option checks ends at opening it.
#define RSP00 "/nonexistent/veld_audio_rsp00.so"
    // Exit code 0 is a request that succeeds, 2 a command line that is refused and 1 a correct one
    // that fails when it runs. Ranges are probed on both sides of their ends: --voices 0 and 65
    // give 2, while 1 and 64 get as far as the missing plug-in and give 1.
    const Case cases[] = {
        {"", 2, "usage: veld-host COMMAND"},
        {"--help", 0, "usage: veld-host COMMAND"},
        {"frobnicate", 2, "unknown command \"frobnicate\""},
        {"help frobnicate", 2, "help: no command \"frobnicate\""},
        {"help render", 0, "usage: veld-host render"},
        {"info", 2, "info: expected one PLUGIN or CAPTURE"},
        {"info a.so b.so", 2, "info: expected one PLUGIN or CAPTURE"},
        {"info --frob a.so", 2, "info: unknown option \"--frob\""},
        {"info --help", 0, "usage: veld-host info"},
        {"info /nonexistent/plugin.so", 1,
         "info: cannot open plug-in /nonexistent/plugin.so: no such file or directory"},
        {"render --help", 0, "usage: veld-host render"},
        {"render -o x.wav", 2,
         "render: expected PLUGIN and CAPTURE (or a CAPTURE of buffers alone)"},
        {"render a.so b.vcap c.vcap -o x.wav", 2, "render: expected PLUGIN and CAPTURE"},
        {"render a.so b.vcap", 2, "render: -o OUT.wav is required"},
        {"render a.so b.vcap -o x.wav --frob", 2, "render: unknown option \"--frob\""},
        {"render /nonexistent/a.so /nonexistent/b.vcap -o /dev/null", 1,
         "render: cannot open capture /nonexistent/b.vcap: no such file or directory"},
        {"trace --help", 0, "usage: veld-host trace"},
        {"trace", 2, "trace: expected one CAPTURE"},
        {"trace x.vcap y.vcap", 2, "trace: expected one CAPTURE"},
        {"trace x.vcap --set rsp01", 2, "trace: --set must be rsp00 or extended, not \"rsp01\""},
        {"trace x.vcap --tasks x", 2, "trace: --tasks: \"x\" is not a number"},
        {"trace x.vcap --tasks 5-3", 2, "trace: --tasks: \"5-3\" ends before it begins"},
        {"trace x.vcap --tasks=-5", 2, "trace: --tasks: \"-5\" needs a first task (A-B, A- or A)"},
        {"trace /nonexistent/x.vcap --tasks 3-3", 1,
         "trace: cannot open capture /nonexistent/x.vcap"},
        {"trace /nonexistent/x.vcap --set rsp00", 1,
         "trace: cannot open capture /nonexistent/x.vcap: no such file or directory"},
        {"disasm", 2, "disasm: expected WORDs or --file"},
        {"disasm zz", 2, "disasm: WORD: \"zz\" is not a hex number (with or without 0x)"},
        // Eight hex digits at most, with or without 0x.
        {"disasm 12345678", 0, "1080: <12345678>"},
        {"disasm 123456789", 2, "disasm: WORD: \"123456789\" has more than 8 hex digits"},
        {"disasm 012345678", 2, "\"012345678\" has more than 8 hex digits"},  // even one that fits
        {"disasm 0xffffffff", 0, "1080: <ffffffff>"},
        {"disasm 0x123456789", 2, "\"0x123456789\" has more than 8 hex digits"},
        // The largest 32-bit address, and one past it.
        {"disasm --address fffffffc 0", 0, "fffffffc: <00000000>  NOP"},
        {"disasm --address 100000000 0", 2, "--address: \"100000000\" has more than 8 hex digits"},
        {"disasm --address 0xfffffffc 0", 0, "fffffffc: <00000000>  NOP"},
        {"disasm --address 0x100000000 0", 2, "--address: \"0x100000000\" has more than 8 hex"},
        {"disasm --address zz 0", 2, "--address: \"zz\" is not a hex number"},
        {"disasm --address 0x1082 0", 2, "disasm: --address must be a multiple of 4"},
        {"disasm --file x", 2, "disasm: --file needs --format bin or --format hex"},
        {"disasm --file x --format txt", 2, "disasm: --file needs --format bin or --format hex"},
        {"disasm --format hex 0", 2, "disasm: --format goes with --file"},
        {"disasm --file /nonexistent/x --format bin", 1,
         "disasm: cannot open word file /nonexistent/x: no such file or directory"},
        {"convert --help", 0, "usage: veld-host convert"},
        {"convert a", 2, "convert: expected IN and OUT"},
        {"convert a b c", 2, "convert: expected IN and OUT"},
        {"convert a b --version 0", 2, "convert: --version must be 1 or 2, not \"0\""},
        {"convert a b --version 3", 2, "convert: --version must be 1 or 2, not \"3\""},
        {"convert a b --frob", 2, "convert: unknown option \"--frob\""},
        {"convert /nonexistent/a /dev/null --version 1", 1,
         "convert: cannot open capture /nonexistent/a"},
        {"play --help", 0, "usage: veld-host play"},
        {"play a.so", 2, "play: expected PLUGIN and CAPTURE"},
        {"play a.so b.vcap --rate 0", 2, "play: --rate must be 1 to 10000 tasks a second"},
        {"play a.so b.vcap --rate=-1", 2, "play: --rate: \"-1\" is not a number"},
        // In range: the file fails.
        {"play /nonexistent/a.so /nonexistent/b.vcap --rate 1", 1,
         "play: cannot open capture /nonexistent/b.vcap"},
        {"play /nonexistent/a.so /nonexistent/b.vcap --rate 10000", 1,
         "play: cannot open capture /nonexistent/b.vcap"},
        {"play a.so b.vcap --rate 10001", 2, "play: --rate must be 1 to 10000 tasks a second"},
        {"play a.so b.vcap --frob", 2, "play: unknown option \"--frob\""},
        {"rom --help", 0, "usage: veld-host rom"},
        {"rom", 2, "rom: expected one CAPTURE"},
        {"rom x.vcap", 2, "rom: -o FILE.z64 is required"},
        {"rom x.vcap -o y.z64 --country X", 2, "rom: --country must be E or P, not \"X\""},
        {"rom /nonexistent/x.vcap -o /dev/null --country P", 1,
         "rom: cannot open capture /nonexistent/x.vcap"},
        {"bench --help", 0, "usage: veld-host bench"},
        {"bench", 2, "bench: expected one PLUGIN"},
        {"bench a.so b.so", 2, "bench: expected one PLUGIN"},
        {"bench " RSP00 " --voices 0", 2, "bench: --voices must be 1 to 64"},
        {"bench " RSP00 " --voices 65", 2, "bench: --voices must be 1 to 64"},
        {"bench " RSP00 " --voices=-1", 2, "bench: --voices: \"-1\" is not a number"},
        {"bench " RSP00 " --set rsp01", 2, "bench: --set must be rsp00 or extended, not \"rsp01\""},
        {"bench " RSP00 " --tasks 0", 2, "bench: --tasks must be 1 to 100000"},
        {"bench " RSP00 " --tasks 100001", 2, "bench: --tasks must be 1 to 100000"},
        {"bench " RSP00 " --frob", 2, "bench: unknown option \"--frob\""},
        // A file name that names no command set, unless --set does.
        {"bench a.so --tasks 5", 2, "bench: the file name names neither rsp00 nor extended"},
        {"bench /nonexistent/a.so --set extended --tasks 5", 1,
         "bench: cannot open plug-in /nonexistent/a.so"},
        // Each count at its edge: the missing file fails.
        {"bench " RSP00 " --voices 64 --tasks 100000", 1, "bench: cannot open plug-in " RSP00},
        {"bench " RSP00 " --voices 1 --tasks 1", 1, "bench: cannot open plug-in " RSP00},
        {"demo --set x", 2, "demo: --set takes rsp00, extended or both"},
        {"demo extra", 2, "demo: demo takes no positional arguments"},
        {"demo --frob", 2, "demo: unknown option \"--frob\""},
        {"config", 2, "config: expected PLUGIN"},
        {"config a.so --frob", 2, "config: unknown option \"--frob\""},
    };
#undef RSP00
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Refusals are printed on standard error, so it has to be merged in for the search below.
        const HostRun run = veld_host(c.args, true);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
}

// The version the build was configured with, and it begins with the project's.
TEST(Cli, VersionIsTheBuildsOwn) {
    const HostRun run = veld_host("--version");
    EXPECT_EQ(run.exit_code, 0);
    // An exact comparison: one line and nothing around it.
    EXPECT_EQ(run.out, std::string("veld-host ") + VELD_VERSION_EXPECTED + "\n");
    // rfind with position 0 can match only at the very start, so this asks whether the version
    // begins with the project's.
    EXPECT_EQ(std::string(VELD_VERSION_EXPECTED).rfind(VELD_PROJECT_VERSION, 0), 0u);
}

TEST(Cli, InfoOnTheAudioPlugins) {
    for (const auto& [plugin, set] :
         {std::pair{VELD_RSP00_PLUGIN, "rsp00"}, std::pair{VELD_EXTENDED_PLUGIN, "extended"}}) {
        const HostRun run = veld_host(std::string("info '") + plugin + "'");
        ASSERT_EQ(run.exit_code, 0) << plugin;
        const auto got = lines(run.out);
        // The whole output in its order. The controller lines come from looking up the other
        // plug-in kind's exports in the same file: the five names found there are among the audio
        // exports as well, and the rest must be reported missing.
        const std::vector<std::string> expected = {
            std::string("plugin: ") + plugin,
            "version: 0x0101",
            "type: 3 (audio)",
            "name: VELD HLE Audio Plugin v0.1",
            "plain_memory: 0",
            "swapped_memory: 1",
            "audio exports found: GetDllInfo InitiateAudio ProcessAList AiUpdate AiReadLength "
            "CloseDLL AiDacrateChanged AiLenChanged DllAbout DllConfig DllTest RomClosed",
            "audio exports missing: (none)",
            "controller exports found: GetDllInfo RomClosed CloseDLL DllAbout DllConfig",
            "controller exports missing: InitiateControllers ControllerCommand ReadController "
            "GetKeys WM_KeyDown WM_KeyUp RomOpen",
            std::string("command set: ") + set + " (by the file name)",
        };
        EXPECT_EQ(got, expected) << plugin;
    }
}

TEST(Cli, InfoOnTheInputPlugin) {
    const HostRun run = veld_host(std::string("info '") + VELD_ADAPTOID_PLUGIN + "'");
    ASSERT_EQ(run.exit_code, 0);
    const auto got = lines(run.out);
    ASSERT_GE(got.size(), 10u);
    EXPECT_EQ(got[1], "version: 0x0100");
    EXPECT_EQ(got[2], "type: 4 (controller)");
    EXPECT_EQ(got[3], "name: VELD LLE Adaptoid");
    EXPECT_EQ(got[9], "controller exports missing: (none)");
}

TEST(Cli, DisasmLinesFromWordsAndFiles) {
    const veld::test::TempDir dir("cli");
    struct Case {
        std::string args;
        std::vector<std::string> expected;
    };
    const std::string hex_file = dir.file("words.txt");
    // One file with the forms the hex format takes: a comment after #, words with and without 0x,
    // and a comma or a newline between them. The unnamed stream is closed at the end of the
    // statement, so the file is complete before veld-host opens it.
    std::ofstream(hex_file) << "00000000  # NOP\n0x00200000,016C5020\n";
    const std::string bin_file = dir.file("words.bin");
    {
        // Words in a binary file are big-endian: 8C 88 00 10 is read as 8c880010, whatever the
        // machine's own order.
        const unsigned char words[] = {0x8C, 0x88, 0x00, 0x10, 0xAC, 0x88, 0x00, 0x10};
        std::ofstream(bin_file, std::ios::binary).write(reinterpret_cast<const char*>(words), 8);
    }
    // Addresses start at 0x1080 unless --address is given and advance by 4. 00200000 is printed as
    // a shift, not as NOP, because only the all-zero word is NOP, though both do nothing. The
    // jump's low 26 bits, 0x420, count words, so its target is 0x420 * 4 = 0x1080.
    const Case cases[] = {
        {"00000000 0x00200000 016C5020",
         {"1080: <00000000>  NOP       ", "1084: <00200000>  SLL       R0 = R0<<0",
          "1088: <016c5020>  ADD       T2 = T3+T4"}},
        {"--address 0x1100 08000420", {"1100: <08000420>  J         00001080"}},
        {"--file '" + hex_file + "' --format hex",
         {"1080: <00000000>  NOP       ", "1084: <00200000>  SLL       R0 = R0<<0",
          "1088: <016c5020>  ADD       T2 = T3+T4"}},
        {"--file '" + bin_file + "' --format bin --address 0x1408",
         {"1408: <8c880010>  LW        T0 = [A0+0010]",
          "140c: <ac880010>  SW        [A0+0010] = T0"}},
    };
    for (const Case& c : cases) {
        const HostRun run = veld_host("disasm " + c.args);
        EXPECT_EQ(run.exit_code, 0) << c.args;
        EXPECT_EQ(lines(run.out), c.expected) << c.args;
    }
    // A binary file must hold whole words.
    std::ofstream(bin_file, std::ios::binary) << "abc";
    // Three bytes do not make a word. The command line itself is correct, so the exit code is 1
    // and not 2.
    EXPECT_EQ(veld_host("disasm --format bin --file '" + bin_file + "'").exit_code, 1);
}

// Traces of one small list per set; the expected fields are read off the words by hand.
TEST(Cli, TraceLinesOfEachSet) {
    const veld::test::TempDir dir("cli");
    struct Case {
        const char* set;
        std::vector<Command> list;
        // Commands are 8 bytes long, so from 0x1000 on the printed addresses go up by 8 and both
        // raw words are shown before the decoded fields.
        std::vector<std::string> expected;
    };
    // The fields show how the sets read the same kind of word. In rsp00, loadbuff cuts 0x80412340
    // to 4 MB and prints 0x012340, while savebuff keeps 0x412340. Id 16 ends the list, so the
    // tenth command has no line. In extended, the meaningless id 3 is only skipped and the
    // set_loop after it still appears. The interleave length is the flags times 16, so 0x20 is
    // stored as 02, and 0 stands for the count register.
    const Case cases[] = {
        {"rsp00",
         {rsp00::encode::setbuff(0, 0x170, 0x170), rsp00::encode::setbuff_aux(0x10, 0x20, 0x30),
          rsp00::encode::loadbuff(0x80412340), rsp00::encode::savebuff(0x80412340),
          rsp00::encode::interleave(0x4C0, 0x600),
          rsp00::encode::word(rsp00::CommandId::setloop, 0xFF, 0xFFFF, 0x00123456),
          rsp00::encode::loadadpcm(0x20, 0xFFC01000),  // bits above the 4 MB mask
          rsp00::encode::word(rsp00::CommandId::none_7, 0x12, 0x3456, 0x9ABCDEF0),
          AudioCommand::pack(rsp00::kCommandCount, 0, 0, 0), rsp00::encode::setbuff(0, 0, 0)},
         {"task 0 cmd 0 @001000 08000000 01700170 rsp00_setbuff in=0x0000 out=0x0170 count=0x0170",
          "task 0 cmd 1 @001008 08010010 00200030 rsp00_setbuff flags=0x01 aux_a=0x0010 "
          "aux_b=0x0020 aux_c=0x0030",
          "task 0 cmd 2 @001010 04000000 80412340 rsp00_loadbuff rdram=0x012340",
          "task 0 cmd 3 @001018 06000000 80412340 rsp00_savebuff rdram=0x412340",
          "task 0 cmd 4 @001020 0d000000 04c00600 rsp00_interleave left=0x04c0 right=0x0600",
          "task 0 cmd 5 @001028 0fffffff 00123456 rsp00_setloop loop=0x3456",
          "task 0 cmd 6 @001030 0b000020 ffc01000 rsp00_loadadpcm count=0x0020 rdram=0x001000",
          "task 0 cmd 7 @001038 07123456 9abcdef0 none",
          "task 0 cmd 8 @001040 10000000 00000000 refused id=16: list refused here"}},
        {"extended",
         {extended::encode::set_buffers(0, 0x170, 0x170), extended::encode::set_buffers(1, 2, 3, 8),
          extended::encode::load_buffer(0x123, 0x80012340, 0x170),
          extended::encode::save_buffer(0x000, 0xA0000100, 0x040),
          extended::encode::interleave(0x800, 0x4C0, 0x600, 0x20),
          extended::encode::interleave(0x800, 0x4C0, 0x600),
          extended::encode::env_setup_ramp(0x12, 0, 0x7FFF, -0x8000),
          extended::encode::env_mixer(0x100, 0x10, 0x20, 0x30, 0x40, 5),
          extended::encode::mix_gain(0x40, 0x20, 0x100, 0xFFFF),
          extended::encode::word(static_cast<extended::CommandId>(3), 0, 0, 0),
          extended::encode::set_loop(0x80123456)},
         {"task 0 cmd 0 @001000 08000000 01700170 set_buffers in=0x0000 out=0x0170 count=0x0170",
          "task 0 cmd 1 @001008 08080001 00020003 set_buffers flags=0x08 "
          "ignored=0x0001,0x0002,0x0003",
          "task 0 cmd 2 @001010 14170123 80012340 load_buffer dmem=0x123 length=0x170 "
          "rdram=0x012340",
          "task 0 cmd 3 @001018 15040000 a0000100 save_buffer dmem=0x000 length=0x040 "
          "rdram=0x000100",
          "task 0 cmd 4 @001020 0d020800 04c00600 interleave out=0x0800 left=0x04c0 "
          "right=0x0600 length=0x0020",
          "task 0 cmd 5 @001028 0d000800 04c00600 interleave out=0x0800 left=0x04c0 "
          "right=0x0600 length=count",
          "task 0 cmd 6 @001030 12120000 7fff8000 env_setup_ramp gain_0=0x1200 gain_1=4608 "
          "step_0=32767 step_1=-32768",
          "task 0 cmd 7 @001038 13100500 01020304 env_mixer in=0x0100 "
          "out=0x0010,0x0020,0x0030,0x0040 count=5",
          "task 0 cmd 8 @001040 0410ffff 00200040 mix_gain dest=0x0040 source=0x0020 "
          "length=0x0100 gain=-1",
          "task 0 cmd 9 @001048 03000000 00000000 skipped",
          "task 0 cmd 10 @001050 0f000000 80123456 set_loop loop=0x80123456"}},
    };
    const std::string path = dir.file("trace.vcap");
    for (const Case& c : cases) {
        Capture capture;
        // The capture gives no hint about its set, so the option alone decides how the words are
        // decoded.
        capture.tasks.push_back(task_with_list(0x1000, c.list));
        write_capture(path, capture, {.compress = false});
        const HostRun run = veld_host(std::string("trace '") + path + "' --set " + c.set);
        EXPECT_EQ(run.exit_code, 0) << c.set;
        EXPECT_EQ(lines(run.out), c.expected) << c.set;
    }
}

TEST(Cli, TraceFollowsTheSetsListAddressRules) {
    const veld::test::TempDir dir("cli");
    // rsp00 reads the list at its whole address; extended drops bits 24-31 and
    // then masks each word with 4 MB. One list at 0x00500000 + 8, traced twice.
    Capture capture;
    // Needed by the first trace below, which gives no --set; the second one overrides it.
    capture.command_set = "extended";  // the hint is the default set
    CaptureTask task = task_with_list(0x00100000, {rsp00::encode::none(rsp00::CommandId::none_7)});
    // A copy of the list's change moved 4 MB up and given another command, so that the printed
    // word tells which of the two places was read.
    RdramChange other = task.changes[0];
    other.offset = 0x00500000;
    // The word 0x0E000000 as it lies in host-order memory, lowest byte first, followed by an empty
    // second word.
    other.bytes = {0, 0, 0, 0x0E, 0, 0, 0, 0};  // mixer2_notice
    task.changes.push_back(other);
    // Without its top byte this is 0x500000, where rsp00 finds the word 0e000000. The extended set
    // also cuts it to 4 MB, and 0x500000 & 0x3FFFFF is 0x100000, where 07000000 lies.
    task.header.list_address = 0xFF500000;
    capture.tasks.push_back(task);
    const std::string path = dir.file("trace-rules.vcap");
    write_capture(path, capture, {.compress = false});
    const HostRun ext = veld_host("trace '" + path + "'");
    EXPECT_EQ(lines(ext.out),
              (std::vector<std::string>{"task 0 cmd 0 @100000 07000000 00000000 probe_state"}));
    const HostRun rsp = veld_host("trace '" + path + "' --set rsp00");
    EXPECT_EQ(lines(rsp.out),
              (std::vector<std::string>{"task 0 cmd 0 @500000 0e000000 00000000 none"}));
}

TEST(Cli, RenderWritesTheWavOfTheReplay) {
    const veld::test::TempDir dir("cli");
    const ScratchDrives drives;
    Capture capture;
    capture.command_set = "extended";
    // Two loads of 0x40 bytes, from 0x4000 to buffer offset 0 and from 0x4100 to offset 0x100,
    // then an interleave of those two offsets into 0x800. Its flags 04 mean 4 * 16 = 0x40 bytes a
    // channel, which is the 32 samples made below.
    CaptureTask task = task_with_list(
        0x2000, {{0x14040000, 0x4000}, {0x14040100, 0x4100}, {0x0D040800, 0x00000100}});
    std::vector<std::int16_t> left, right;
    // The channels follow different lines, -40 up to 53 and 0 down to -31000, so swapped or
    // repeated samples would show. All of them fit into 16 bits.
    for (int k = 0; k < 32; ++k) {
        left.push_back(static_cast<std::int16_t>(k * 3 - 40));
        right.push_back(static_cast<std::int16_t>(-1000 * k));
    }
    task.changes.push_back(samples_at(0x4000, left));
    task.changes.push_back(samples_at(0x4100, right));
    capture.tasks.push_back(task);
    const std::string in = dir.file("render.vcap"), out = dir.file("render.wav");
    write_capture(in, capture);
    const HostRun run = veld_host("render '" + std::string(VELD_EXTENDED_PLUGIN) + "' '" + in +
                                  "' -o '" + out + "' --quiet");
    ASSERT_EQ(run.exit_code, 0);
    std::ifstream file(out, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes wav((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Compares the whole file, header included, so a wrong rate or length field fails as well as a
    // wrong sample.
    EXPECT_EQ(wav, wav_file_bytes(expected_frames(left, right)));
}

TEST(Cli, ConvertChangesOnlyTheCompression) {
    const veld::test::TempDir dir("cli");
    Capture capture;
    capture.command_set = "rsp00";
    capture.initial_rdram.assign(4096, 0x5A);
    capture.tasks.push_back(task_with_list(0x1000, {rsp00::encode::setbuff(0, 0x170, 0x170)}));
    const std::string a = dir.file("conv-a.vcap"), b = dir.file("conv-b.vcap");
    write_capture(a, capture, {.compress = true});
    ASSERT_EQ(veld_host("convert '" + a + "' '" + b + "' --no-compress").exit_code, 0);
    std::ifstream file(b, std::ios::binary);
    const Bytes plain((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The converted file must equal the one the writer makes directly from the same capture. That
    // shows the tasks, image and hint came through the compressed form unchanged.
    EXPECT_EQ(plain, serialize_capture(capture, {.compress = false}));
}

// Targets that are not plain files: a pipe (a player reading the output) takes the
// bytes as they come and stays a pipe; a link stays a link, and the file it names
// gets the output. Renaming a finished file over either would replace it.
TEST(Cli, ConvertWritesThroughAPipeAndALink) {
    const veld::test::TempDir dir("cli");
    Capture capture;
    capture.command_set = "rsp00";
    capture.tasks.push_back(task_with_list(0x1000, {rsp00::encode::setbuff(0, 0x170, 0x170)}));
    const std::string in = dir.file("in.vcap");
    write_capture(in, capture, {.compress = false});
    const Bytes expected = serialize_capture(capture, {.compress = false});

    const std::string fifo = dir.file("player.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is open before veld-host runs, so its open for writing does not
    // wait; the capture is far smaller than the pipe holds.
    const int player = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(player, 0);
    // The call returns after veld-host has exited, so the bytes are already waiting in the pipe
    // and no writer is left. The reads below then end with 0 at the end of the data.
    EXPECT_EQ(veld_host("convert '" + in + "' '" + fifo + "' --no-compress").exit_code, 0);
    std::string heard;
    char buffer[4096];
    for (ssize_t n; (n = read(player, buffer, sizeof buffer)) > 0;)
        heard.append(buffer, static_cast<std::size_t>(n));
    close(player);
    EXPECT_EQ(heard, std::string(expected.begin(), expected.end()));
    // A file renamed over the pipe would have turned this path into a regular file.
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);

    const std::string real = dir.file("real.vcap"), link = dir.file("link.vcap");
    // Old content of another length, so that the comparison below also shows that nothing of it
    // was left or appended to.
    std::ofstream(real) << "old";
    std::filesystem::create_symlink(real, link);
    EXPECT_EQ(veld_host("convert '" + in + "' '" + link + "' --no-compress").exit_code, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(veld::test::read_whole_file(real), std::string(expected.begin(), expected.end()));
    // The four entries are in.vcap, player.fifo, real.vcap and link.vcap. A temporary file left by
    // either conversion would make it five.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              4);  // nothing left beside them
}

// Standard output on a device that takes no byte: the write falls short, and the
// command says so with exit code 1 instead of reporting a whole capture written.
TEST(Cli, AShortWriteToStandardOutputIsAnError) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const veld::test::TempDir dir("cli");
    Capture capture;
    capture.initial_rdram.assign(4096, 0x5A);
    const std::string in = dir.file("short.vcap");
    write_capture(in, capture, {.compress = false});
    // The redirection inside the arguments takes standard output away from the test's pipe, so
    // only the exit code can be checked.
    EXPECT_EQ(veld_host("convert '" + in + "' - --no-compress >/dev/full").exit_code, 1);
    // The same command with a device that takes everything must succeed, which ties the failure
    // above to the short write.
    EXPECT_EQ(veld_host("convert '" + in + "' - --no-compress >/dev/null").exit_code, 0);
}

TEST(Cli, DamagedCaptureIsRefusedWithItsOffset) {
    const veld::test::TempDir dir("cli");
    const std::string path = dir.file("damaged.vcap");
    // Seven bytes, one short of the eight-byte magic, so the refusal names offset 7, where the
    // file ends.
    std::ofstream(path, std::ios::binary) << "VELDCAP";
    const HostRun run = veld_host("trace '" + path + "' --set rsp00", true);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("offset 7"), std::string::npos) << run.out;
}

TEST(Cli, RomRefusesADamagedCaptureAndWritesNothing) {
    const veld::test::TempDir dir("cli");
    const std::string path = dir.file("damaged.vcap");
    std::ofstream(path, std::ios::binary) << "VELDCAP";
    const HostRun run = veld_host("rom '" + path + "' -o '" + dir.file("out.z64") + "'", true);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("offset 7"), std::string::npos) << run.out;
    // The capture has to be refused before the output is created, or an unusable ROM file would be
    // left under the name the user asked for.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.z64")));
}

// bench drives both builds with the lists of their own set and reports the task's
// shape as composed; the figures themselves are the machine's and only checked for
// being figures.
TEST(Cli, BenchReportsTheTaskAndItsFigures) {
    const ScratchDrives drives;
    struct Case {
        const char* plugin;
        const char* set_option;
        bench::CommandSet set;
        const char* set_name;
        std::uint32_t voices;
    };
    const Case cases[] = {
        {VELD_RSP00_PLUGIN, "", bench::CommandSet::rsp00, "rsp00", 3},
        {VELD_EXTENDED_PLUGIN, "", bench::CommandSet::extended, "extended", 24},
        {VELD_EXTENDED_PLUGIN, "--set extended", bench::CommandSet::extended, "extended", 1},
    };
    for (const Case& c : cases) {
        // Three tasks are enough, since the text is checked for its form and not for its speed.
        const HostRun run = veld_host(std::string("bench '") + c.plugin + "' --tasks 3 --voices " +
                                      std::to_string(c.voices) + " " + c.set_option);
        ASSERT_EQ(run.exit_code, 0) << c.plugin;
        std::vector<std::uint8_t> rdram(kRdramSize);
        AudioTask header{};
        // Composes the same task inside the test, so the expected counts come from the composer
        // and not from the printed line. Image and header are only scratch space for it here.
        const bench::TaskShape shape =
            bench::compose_task(c.set, rdram.data(), header, 0, c.voices);
        const auto got = lines(run.out);
        // All seven lines are indexed below, so another number of lines has to stop the test
        // before that.
        ASSERT_EQ(got.size(), 7u) << run.out;
        EXPECT_EQ(got[0], std::string("plugin: ") + c.plugin);
        EXPECT_EQ(got[1], std::string("set: ") + c.set_name + ", " + std::to_string(c.voices) +
                              " voices, 533 output frames per task in 3 chunks");
        EXPECT_EQ(got[2], "per task: " + std::to_string(shape.decoded) + " samples decoded, " +
                              std::to_string(shape.resampled) + " resampled, " +
                              std::to_string(shape.mixed) + " mixed");
        // Checks the composer itself. Each voice is mixed into 533 frames and resampled for 16
        // more in each of the 3 chunks: with 3 voices that is 1599 mixed and 581 * 3 = 1743
        // resampled.
        EXPECT_EQ(shape.mixed, 533 * c.voices);
        EXPECT_EQ(shape.resampled, (533 + 3 * 16) * c.voices);
        for (std::size_t k : {3u, 4u, 5u, 6u}) {
            const std::size_t colon = got[k].find(": ");
            ASSERT_NE(colon, std::string::npos) << got[k];
            // strtod reads the number after the colon and ignores a unit behind it. Text that is
            // not a number gives 0 and fails the comparison.
            EXPECT_GT(std::strtod(got[k].c_str() + colon + 2, nullptr), 0.0) << got[k];
        }
        EXPECT_EQ(got[6].rfind("ratio to floor: ", 0), 0u) << got[6];
    }
}

// bench --shape times a frame of another shape: the set line names its chunks and
// loads, the counts are the composed task's; a shape it does not know is a usage
// error that names the ones it does.
TEST(Cli, BenchTimesFramesOfOtherShapes) {
    const ScratchDrives drives;
    for (const bench::FrameShape& frame : bench::kFrameShapes) {
        if (frame.adpcm_frames == 0) continue;  // the bench's own frame: the test above
        const HostRun run = veld_host(std::string("bench '") + VELD_EXTENDED_PLUGIN +
                                      "' --tasks 3 --shape " + frame.name);
        ASSERT_EQ(run.exit_code, 0) << frame.name;
        std::vector<std::uint8_t> rdram(kRdramSize);
        AudioTask header{};
        // The overload that takes a frame shape, which supplies the voices and chunks that the
        // line above this test's checks would otherwise have to name.
        const bench::TaskShape shape =
            bench::compose_task(bench::CommandSet::extended, rdram.data(), header, frame);
        // An ADPCM frame decodes to 16 samples, so 2 frames in each of 3 chunks for 24 voices
        // would be 16 * 2 * 3 * 24 = 2304.
        EXPECT_EQ(shape.decoded, 16 * frame.adpcm_frames * frame.chunks * frame.voices);
        const auto got = lines(run.out);
        ASSERT_EQ(got.size(), 7u) << run.out;
        EXPECT_EQ(got[1], "set: extended, " + std::to_string(frame.voices) +
                              " voices, 533 output frames per task in " +
                              std::to_string(frame.chunks) + " chunks, " +
                              std::to_string(frame.adpcm_frames) +
                              " ADPCM frames a voice per chunk");
        EXPECT_EQ(got[2], "per task: " + std::to_string(shape.decoded) + " samples decoded, " +
                              std::to_string(shape.resampled) + " resampled, " +
                              std::to_string(shape.mixed) + " mixed");
    }
    // "round" is none of the shapes in the table. The exit code has to be 2, and the message has
    // to list the names in the table's order.
    const HostRun bad = veld_host(
        std::string("bench '") + VELD_EXTENDED_PLUGIN + "' --tasks 3 --shape round", true);
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.out.find("even, game, dense, sparse"), std::string::npos) << bad.out;
}

// pace drives a plug-in on the host's own frame clock (here on SDL's dummy device,
// which plays in real time and is heard by no one) and writes each marker's place in
// the sound and its handing over, in the form veld-markers reads; a rate, length or
// DAC rate out of range is a usage error.
TEST(Cli, PaceDrivesAPluginAndWritesItsMarkers) {
    const veld::test::TempDir dir("pace");
    const char* before = std::getenv("SDL_AUDIODRIVER");
    // A copy is kept because the pointer from getenv may stop being valid once setenv changes the
    // same variable.
    const std::string kept = before != nullptr ? before : "";
    // Set in the test's own environment because the command started through the shell inherits it.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string sent = (dir.path() / "sent.txt").string();
    const HostRun run = veld_host(std::string("pace '") + VELD_RSP00_PLUGIN +
                                  "' --seconds 1 --rate 60 --dac 22050 --markers '" + sent + "'");
    // Restored before the first assertion, as a failing one returns at once and would leave the
    // dummy driver set for later tests. A variable that was not there before is removed, not set
    // to an empty string.
    if (before != nullptr) {
        setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const auto got = lines(run.out);
    ASSERT_EQ(got.size(), 3u) << run.out;
    // The 22050 Hz asked for becomes the 22048 that a whole register value gives. One second at 60
    // Hz is 60 frames; a marker every sixth frame from frame 6 to 54 makes 9, as frame 60 would
    // fall on the end.
    EXPECT_EQ(got[1], "host 60.00 Hz, +-4 ms; DAC 22048 Hz (register 2207); 60 frames, 9 markers");
    EXPECT_EQ(got[2].rfind("latency: median ", 0), 0u) << got[2];
    const auto bytes = veld::test::read_whole_file_bytes(sent);
    const std::string text(bytes.begin(), bytes.end());
    std::vector<markers::Sent> markers;
    std::string why;
    ASSERT_TRUE(markers::read_sent(text, markers, why)) << why;
    ASSERT_EQ(markers.size(), 9u);
    // The places expected are 0.1, 0.2 and so on up to 0.9 seconds, and the tolerance is one
    // sample at the DAC's actual rate.
    for (std::size_t m = 0; m < markers.size(); ++m) {
        // Every sixth frame from the sixth on, to the sample.
        EXPECT_NEAR(markers[m].place, static_cast<double>(6 * (m + 1)) / 60.0, 1.0 / 22048) << m;
        EXPECT_GT(markers[m].handed, markers[m].place) << m;  // the host starts 0.1 s in
    }
    // One option out of range or unknown in each run, with the plug-in itself valid, so that the
    // exit code 2 can only come from that option.
    for (const char* bad : {" --rate 5", " --seconds 0", " --dac 3000", " --set other"})
        EXPECT_EQ(veld_host(std::string("pace '") + VELD_RSP00_PLUGIN + "'" + bad).exit_code, 2)
            << bad;
    EXPECT_EQ(veld_host("pace").exit_code, 2);
}

Bytes file_bytes(const std::string& path) {
    return veld::test::read_whole_file_bytes(path);
}
// Writes the bytes as they are, so a test can store a cut capture, which write_capture would not
// produce.
void put_file(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(Cli, InfoTellsWhatACaptureHolds) {
    const veld::test::TempDir dir("cli");
    Capture c = two_task_capture("rsp00");
    // A buffer event whose data is as long as its length field says, 8 bytes, followed by a change
    // of the DAC rate. The buffer belongs to rate 1103 and not to the later 1520, which the audio
    // span line has to respect.
    c.events.push_back(
        {1, capture::AiEvent::length_changed, {0x1000, 8, 1, 0, 1103, 15}, Bytes(8)});
    c.events.push_back({2, capture::AiEvent::dac_rate_changed, {0, 0, 0, 0, 1520, 15}, {}});
    Capture v1 = two_task_capture("extended");
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> expect;  // lines info must print
    };
    const Bytes v2z = serialize_capture(c, {.compress = true});
    const Bytes v2 = serialize_capture(c, {.compress = false});
    // Expected lines are only those that tell the cases apart. Cutting 10 bytes off the plain file
    // reaches only the 24-byte end record, so both tasks and both events are still counted. The
    // buffer's 8 bytes are two stereo frames, about 0.00005 s at 44096 Hz, hence the span of 0.000
    // s.
    const Case cases[] = {
        {"v2z.vcap",
         v2z,
         {"version: 2", "compressed: yes (zstd)", "command set hint: rsp00", "tasks: 2",
          "audio interface events: 2 (1 DAC rate changes, 1 buffers of 8 bytes)",
          "state: closed by its writer"}},
        {"v1.vcap",
         serialize_capture(v1, {.compress = false, .version = 1}),
         {"version: 1", "compressed: no", "command set hint: extended", "tasks: 2",
          "audio span: unknown without a replay (no buffer events; render measures it)",
          "state: complete"}},
        {"cut.vcap",
         Bytes(v2.begin(), v2.end() - 10),
         {"tasks: 2", "audio interface events: 2 (1 DAC rate changes, 1 buffers of 8 bytes)",
          "audio span: 0.000 s in the buffers (DAC rate 1103: 44096 Hz)"}},
    };
    for (const Case& k : cases) {
        const std::string path = dir.file(k.name);
        put_file(path, k.file);
        const HostRun run = veld_host("info '" + path + "'");
        EXPECT_EQ(run.exit_code, 0) << k.name;
        const std::vector<std::string> got = lines(run.out);
        // at() throws when nothing was printed, so an empty output fails the test and is not read
        // past its end.
        EXPECT_EQ(got.at(0), "capture: " + path);
        for (const std::string& line : k.expect)
            EXPECT_NE(std::find(got.begin(), got.end(), line), got.end())
                << k.name << ": no line \"" << line << "\" in\n"
                << run.out;
    }
    // The position reported is the length of the cut file, as that is where the data stops.
    const HostRun cut = veld_host("info '" + dir.file("cut.vcap") + "'");
    EXPECT_NE(cut.out.find("state: cut at byte " + std::to_string(v2.size() - 10) +
                           " (inside the end record"),
              std::string::npos)
        << cut.out;
}

TEST(Cli, TraceListsTheTasksAsked) {
    const veld::test::TempDir dir("cli");
    Capture c = two_task_capture("rsp00");
    // The third task repeats the first, but its lines still differ because they begin with the
    // task's number.
    c.tasks.push_back(c.tasks[0]);
    const std::string path = dir.file("three.vcap");
    write_capture(path, c);
    const std::vector<std::string> all = lines(veld_host("trace '" + path + "'").out);
    ASSERT_EQ(all.size(), 15u);
    auto task_lines = [&](std::size_t first, std::size_t last) {
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(5 * first),
                                        all.begin() + static_cast<std::ptrdiff_t>(5 * last + 5));
    };
    struct Case {
        const char* range;
        std::size_t first, last;
    };
    // Both ends of a range are included and a missing end means the last task. Hex numbers are
    // taken, and an end past the capture is cut: 0x1-0x7 lists tasks 1 and 2.
    for (const Case& k : {Case{"1", 1, 1}, Case{"1-2", 1, 2}, Case{"0-0", 0, 0}, Case{"2-", 2, 2},
                          Case{"0x1-0x7", 1, 2}})
        EXPECT_EQ(lines(veld_host("trace '" + path + "' --tasks " + k.range).out),
                  task_lines(k.first, k.last))
            << k.range;
    // A missing first task, a range that runs backwards and text on either side are usage errors.
    // A range that lies past the last task is not, as the next check shows.
    for (const char* bad : {"-2", "2-1", "x", "1-y"})
        EXPECT_EQ(veld_host("trace '" + path + "' --tasks " + bad).exit_code, 2) << bad;
    // Past the end: nothing, and a note.
    const HostRun none = veld_host("trace '" + path + "' --tasks 7-9", true);
    EXPECT_EQ(none.exit_code, 0);
    EXPECT_NE(none.out.find("the capture has 3 tasks"), std::string::npos) << none.out;
}

TEST(Cli, ACutCaptureReplaysItsWholeTasksAndSaysWhereItWasCut) {
    const veld::test::TempDir dir("cli");
    const ScratchDrives drives;
    const Capture c = two_task_capture("extended");
    const Bytes file = serialize_capture(c, {.compress = false});
    Capture first = c;
    first.tasks.pop_back();
    const Bytes one = serialize_capture(first, {.compress = false});
    // Cut inside the second task's record: where the first capture's end record starts.
    const std::size_t cut_at = one.size() - 24 + 30;
    const std::string in = dir.file("cut.vcap"), out = dir.file("cut.wav");
    put_file(in, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut_at)));
    const HostRun run = veld_host(
        "render '" + std::string(VELD_EXTENDED_PLUGIN) + "' '" + in + "' -o '" + out + "' --quiet",
        true);
    // A cut capture is not a failure: the whole tasks are rendered and the cut is only reported.
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_NE(run.out.find("was cut at byte " + std::to_string(cut_at) + " (inside a task record"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("the 1 whole tasks"), std::string::npos) << run.out;
    const Bytes stream = two_task_stream();
    // The first half of the stream is what the first task appends. Nothing of the second may be in
    // the file, and the WAV header has to give the shorter length.
    EXPECT_EQ(file_bytes(out), wav_file_bytes(std::span(stream).first(stream.size() / 2)));
}

TEST(Cli, RenderOfBuffersAloneWritesTheirSamplesAtTheDacRate) {
    const veld::test::TempDir dir("cli");
    Capture c;
    // Host-order words: the left sample in the high half.
    Bytes a, b;
    auto frame = [](Bytes& to, std::int16_t left, std::int16_t right) {
        // Going through uint16_t keeps the sign of a negative sample out of the other half. For
        // -300 and 0 the word is 0xFED40000, stored as 00 00 D4 FE.
        const std::uint32_t w = std::uint32_t{static_cast<std::uint16_t>(left)} << 16 |
                                static_cast<std::uint16_t>(right);
        for (int i = 0; i < 4; ++i) to.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    };
    Bytes expected;
    // Builds the WAV side of the same frame: left before right, low byte first. For -300 and 0
    // that is D4 FE 00 00, so the renderer has to swap the halves of the stored word.
    auto expect = [&](std::int16_t left, std::int16_t right) {
        for (std::int16_t v : {left, right}) {
            expected.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v)));
            expected.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        }
    };
    // The first three frames go into one buffer and the next three into the other, while the
    // expected samples run on without a break, so the buffers must be joined in event order.
    for (std::int16_t k = 0; k < 6; ++k) {
        frame(k < 3 ? a : b, static_cast<std::int16_t>(100 * k - 300),
              static_cast<std::int16_t>(-7 * k));
        expect(static_cast<std::int16_t>(100 * k - 300), static_cast<std::int16_t>(-7 * k));
    }
    a.push_back(0x99);  // a part frame is left out
    c.events.push_back({0, capture::AiEvent::dac_rate_changed, {0, 0, 0, 0, 1103, 15}, {}});
    // The length of 13 counts the stray byte added above; only 12 of them, three frames, may reach
    // the output.
    c.events.push_back({0, capture::AiEvent::length_changed, {0x1000, 13, 1, 0, 1103, 15}, a});
    c.events.push_back({0, capture::AiEvent::length_changed, {0x2000, 12, 1, 0, 1103, 15}, b});
    const std::string in = dir.file("buffers.vcap");
    write_capture(in, c);
    // DAC rate value 1103 gives 44096 Hz. The data size is that of the six whole frames, 24 bytes,
    // without the stray byte.
    Bytes wav = wav_header(44096, static_cast<std::uint32_t>(expected.size()));
    wav.insert(wav.end(), expected.begin(), expected.end());
    const std::string alone = dir.file("alone.wav"), with = dir.file("with.wav");
    ASSERT_EQ(veld_host("render '" + in + "' -o '" + alone + "' --quiet").exit_code, 0);
    EXPECT_EQ(file_bytes(alone), wav);
    // A plug-in named as well is not needed, and not loaded.
    const HostRun run =
        veld_host("render /nonexistent/plugin.so '" + in + "' -o '" + with + "'", true);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_NE(run.out.find("is not loaded"), std::string::npos) << run.out;
    EXPECT_EQ(file_bytes(with), wav);
    // A capture of tasks needs its plug-in.
    const std::string tasks = dir.file("tasks.vcap");
    write_capture(tasks, two_task_capture("rsp00"));
    // Without buffer events the samples can come only from running the tasks, so leaving out the
    // plug-in is a usage error.
    EXPECT_EQ(veld_host("render '" + tasks + "' -o '" + dir.file("x.wav") + "'").exit_code, 2);
}

TEST(Cli, ConvertRewritesEitherVersion) {
    const veld::test::TempDir dir("cli");
    const Capture c = two_task_capture("rsp00");
    const std::string v2 = dir.file("v2.vcap"), v1 = dir.file("v1.vcap"),
                      back = dir.file("back.vcap");
    write_capture(v2, c, {.compress = true});
    ASSERT_EQ(veld_host("convert '" + v2 + "' '" + v1 + "' --version 1").exit_code, 0);
    // Byte 8 of the header holds the version; the comparison below shows that the content survived
    // the change of format.
    EXPECT_EQ(file_bytes(v1)[8], 1);
    EXPECT_EQ(read_capture(v1), c);
    ASSERT_EQ(veld_host("convert '" + v1 + "' '" + back + "' --no-compress").exit_code, 0);
    // Without --version the output is in the writer's default version, so going down to version 1
    // and back gives the bytes of a file written directly.
    EXPECT_EQ(file_bytes(back), serialize_capture(c, {.compress = false}));
    // Events do not fit version 1: refused, and nothing left behind.
    Capture events = c;
    events.events.push_back({1, capture::AiEvent::dac_rate_changed, {0, 0, 0, 0, 1520, 15}, {}});
    const std::string e = dir.file("events.vcap"), e1 = dir.file("events1.vcap");
    write_capture(e, events);
    const HostRun run = veld_host("convert '" + e + "' '" + e1 + "' --version 1", true);
    // The options are correct and only this capture's events make the conversion impossible, so
    // the exit code is 1. The last check, with a version that does not exist, gives 2.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("version 1 cannot hold"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(e1));
    EXPECT_EQ(veld_host("convert '" + v2 + "' '" + back + "' --version 3").exit_code, 2);
}

}  // namespace
}  // namespace veld::host
