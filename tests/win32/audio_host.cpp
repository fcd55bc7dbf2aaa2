// A small emulator host for the audio plug-in DLLs, run under Wine against its real
// DirectSound. It loads one DLL, resolves its twelve exports, hands it the console
// memories the way a host does and drives it through one scenario:
//
//   audio_host <dll> open                 identity, InitiateAudio with a sound server
//   audio_host <dll> blocked              InitiateAudio with no sound device at all
//   audio_host <dll> tone rsp00|extended <hz> [seconds]
//                                         a steady tone at 60 tasks a second, real time
//   audio_host <dll> mixer2               the extended build's "mixer 2" notice
//   audio_host <dll> refuse               the rsp00 build refusing an unknown id
//   audio_host <dll> dump                 the rsp00 build's microcode listing
//   audio_host <dll> unwrapped            the recorder with no plug-in named beside it
//
// The host's RDRAM, DMEM and IMEM sit between no-access pages, and the DMEM is
// read-only while a task runs, so a stray access by the plug-in faults the test.
#include <windows.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abi/audio_command.h"
#include "abi/export_names.h"
#include "extended/extended_commands.h"
#include "rsp00/rsp00_commands.h"
#include "tests/win32/win32_check.h"

namespace {

using namespace veld::win32test;
namespace extended = veld::extended;
namespace rsp00 = veld::rsp00;

constexpr std::uint32_t kRdramSize = 0x800000;
constexpr std::uint32_t kDmemSize = 0x1000;
constexpr std::uint32_t kTaskHeader = 0xFC0;
constexpr std::uint32_t kMicrocodeAddress = 0xFD0;
constexpr std::uint32_t kMicrocodeDataAddress = 0xFD8;
constexpr std::uint32_t kMicrocodeDataSize = 0xFDC;
constexpr std::uint32_t kListAddress = 0xFF0;
constexpr std::uint32_t kListSize = 0xFF4;

// Where this host keeps things in RDRAM.
constexpr std::uint32_t kListAt = 0x1000;
constexpr std::uint32_t kToneTableAt = 0x100000;
constexpr std::uint32_t kMicrocodeAt = 0x200000;
constexpr std::uint32_t kDataAt = 0x300000;

const char* const kSoundCaption = "Audio.dll - HLE_SOUND";
const char* const kNoDeviceText = "Cant Init DSound\n - so Sound is blocked";

struct AudioApi {
    void(__cdecl* GetDllInfo)(PluginInfo*);
    BOOL(__cdecl* InitiateAudio)(HostAudioRecord);
    void(__cdecl* ProcessAList)();
    void(__cdecl* AiUpdate)(BOOL);
    DWORD(__cdecl* AiReadLength)();
    void(__cdecl* CloseDLL)();
    void(__cdecl* AiDacrateChanged)(int);
    void(__cdecl* AiLenChanged)();
    void(__cdecl* DllAbout)(HWND);
    void(__cdecl* DllConfig)(HWND);
    void(__cdecl* DllTest)(HWND);
    void(__cdecl* RomClosed)();
};

template <typename Fn>
bool bind(Checks& checks, HMODULE dll, veld::AudioExport which, Fn& slot) {
    const char* const name = veld::export_name(which);
    slot = resolve<Fn>(dll, name);
    return checks.check(slot != nullptr, std::string("export ") + name + " resolves");
}

bool bind_all(Checks& checks, HMODULE dll, AudioApi& api) {
    bool ok = true;
    // Each export into the member of its name, from the one list of them.
#define VELD_EXPORT_NAME(name) ok &= bind(checks, dll, veld::AudioExport::name, api.name);
#include "abi/audio_exports.inc"
#undef VELD_EXPORT_NAME
    return ok;
}

// The console memories and the window this host hands over.
struct Host {
    GuardedBlock rdram{kRdramSize};
    GuardedBlock dmem{kDmemSize};
    GuardedBlock imem{kDmemSize};
    std::uint32_t mi_intr = 0;
    HWND window = make_host_window();

    HostAudioRecord record() {
        HostAudioRecord r = {};
        r.window = window;
        r.instance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x11111111});
        r.memory_swapped = 0x22222222;
        r.rom_header = reinterpret_cast<std::uint8_t*>(std::uintptr_t{0x33333333});
        r.rdram = rdram.data();
        r.dmem = dmem.data();
        r.imem = imem.data();
        r.mi_intr_reg = &mi_intr;
        for (std::uintptr_t& w : r.more) w = 0xDEADBEEF;
        return r;
    }
    void header(std::uint32_t offset, std::uint32_t value) { put_word(dmem.data(), offset, value); }
    // Writes a command list at kListAt and points the task header at it.
    void list(const std::vector<std::uint32_t>& words, std::uint32_t size_bytes) {
        for (std::size_t i = 0; i < words.size(); ++i)
            put_word(rdram.data(), kListAt + 4 * static_cast<std::uint32_t>(i), words[i]);
        header(kTaskHeader, 2);  // an audio task
        header(kListAddress, kListAt);
        header(kListSize, size_bytes);
    }
    void list(const std::vector<std::uint32_t>& words) {
        list(words, 4 * static_cast<std::uint32_t>(words.size()));
    }
    void commands(const std::vector<veld::AudioCommand>& list_commands) {
        std::vector<std::uint32_t> words;
        for (const veld::AudioCommand& c : list_commands) words.insert(words.end(), {c.w0, c.w1});
        list(words);
    }
    // One task, with the host's DMEM write-protected while the plug-in runs it.
    void run(const AudioApi& api) {
        dmem.set_read_only(true);
        api.ProcessAList();
        dmem.set_read_only(false);
    }
};

bool file_exists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

std::string read_file(const char* path) {
    std::string out;
    if (std::FILE* f = std::fopen(path, "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

std::string format(const char* fmt, unsigned a, unsigned b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

bool boxes_are(const std::vector<CaughtBox>& boxes, const std::vector<CaughtBox>& expected) {
    if (boxes.size() != expected.size()) return false;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].caption != expected[i].caption || boxes[i].text != expected[i].text)
            return false;
    return true;
}

// Identity, the do-nothing exports and a sound output that opens.
void scenario_open(Checks& checks, const AudioApi& api, Host& host) {
    PluginInfo info;
    std::memset(&info, 0xFF, sizeof info);
    api.GetDllInfo(&info);
    checks.check(info.version == 0x0101, "GetDllInfo version 0x0101");
    checks.check(info.type == 3, "GetDllInfo type 3 (audio)");
    checks.check(std::memcmp(info.name, "VELD HLE Audio Plugin v0.1", 27) == 0,
                 "GetDllInfo name \"VELD HLE Audio Plugin v0.1\" with its terminator");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);
    bool untouched = true;
    for (int i = 31; i <= 103; ++i) untouched &= bytes[i] == 0xFF;
    checks.check(untouched, "GetDllInfo leaves bytes 31..103 as the host gave them");
    checks.check(info.plain_memory == 0 && info.swapped_memory == 1,
                 "GetDllInfo memory flags plain 0, swapped 1");

    checks.check(api.AiReadLength() == 0, "AiReadLength is 0 before InitiateAudio");
    const BOOL opened = api.InitiateAudio(host.record());
    checks.check(opened == 1, "InitiateAudio returns 1 with a sound server running");
    std::vector<CaughtBox> boxes = take_caught_boxes();
    checks.check(boxes.empty(), "InitiateAudio shows no box: " + describe(boxes));
    checks.check(api.AiReadLength() == 0, "AiReadLength is 0 after InitiateAudio");

    api.AiUpdate(FALSE);
    api.AiDacrateChanged(0);
    api.AiLenChanged();
    api.DllAbout(host.window);
    boxes = take_caught_boxes();
    checks.check(boxes.size() == 1 && boxes[0].caption == "About Veld Audio",
                 "DllAbout shows its one box: " + describe(boxes));
    // The settings dialog, left as a player who changes nothing leaves it: nothing is
    // saved beside the build's DLL (tests/win32/config_host.cpp tests the dialog).
    drive_dialog("Veld Audio Settings",
                 [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    api.DllConfig(host.window);
    api.DllTest(host.window);
    api.RomClosed();
    boxes = take_caught_boxes();
    checks.check(boxes.empty(), "DllConfig's Cancel and DllTest show nothing: " + describe(boxes));

    // An empty task (list_size below one command) runs nothing and shows nothing.
    host.list({0, 0}, 7);
    host.header(kMicrocodeAddress, kMicrocodeAt);
    host.run(api);
    boxes = take_caught_boxes();
    checks.check(boxes.empty(), "a task of 7 bytes runs without a box: " + describe(boxes));
    api.CloseDLL();
}

// No sound server and no sound device: one box, and the plug-in stays silent.
void scenario_blocked(Checks& checks, const AudioApi& api, Host& host) {
    DeleteFileA("c:\\rsp_dump");
    const BOOL opened = api.InitiateAudio(host.record());
    checks.check(opened == 0, "InitiateAudio returns 0 without a sound device");
    std::vector<CaughtBox> boxes = take_caught_boxes();
    checks.check(boxes_are(boxes, {{kSoundCaption, kNoDeviceText}}),
                 "exactly one \"Cant Init DSound\" box, caption \"Audio.dll - HLE_SOUND\": " +
                     describe(boxes));
    // A task that would show the "mixer 2" notice (extended) or write the microcode
    // dump (rsp00) if it ran: blocked, it does neither.
    host.header(kMicrocodeAddress, kMicrocodeAt);
    host.commands({extended::encode::mixer2_notice(), extended::encode::mixer2_notice()});
    host.run(api);
    boxes = take_caught_boxes();
    checks.check(boxes.empty(), "ProcessAList while blocked shows nothing: " + describe(boxes));
    checks.check(!file_exists("c:\\rsp_dump"), "ProcessAList while blocked writes no dump");
    api.CloseDLL();
}

// The recorder with no veld_recorder.ini beside it: it names itself as having no
// plug-in, says once why it records nothing, and every other call does nothing.
void scenario_unwrapped(Checks& checks, const AudioApi& api, Host& host) {
    PluginInfo info{};
    api.GetDllInfo(&info);
    checks.check(std::strcmp(info.name, "Veld Recorder (no plug-in)") == 0 && info.type == 3,
                 std::string("GetDllInfo names an audio plug-in \"Veld Recorder (no plug-in)\": ") +
                     info.name);
    checks.check(take_caught_boxes().empty(), "GetDllInfo shows nothing");
    for (int call = 1; call <= 2; ++call) {
        const BOOL opened = api.InitiateAudio(host.record());
        checks.check(opened == 0, "InitiateAudio " + std::to_string(call) + " returns 0");
    }
    const std::vector<CaughtBox> boxes = take_caught_boxes();
    checks.check(
        boxes.size() == 1 && boxes[0].caption == "Veld Recorder" &&
            boxes[0].text.find("veld_recorder.ini") != std::string::npos,
        "one \"Veld Recorder\" box naming veld_recorder.ini, however often: " + describe(boxes));
    host.commands({extended::encode::mixer2_notice()});
    host.run(api);
    checks.check(take_caught_boxes().empty(), "ProcessAList with no plug-in does nothing");
    api.CloseDLL();
}

// Two "mixer 2" notices, one after the other. Each notice also opens the log file
// on drive D: for appending and writes nothing to it, so where the prefix has a
// drive D: (run_scenario.sh --drive-d) the file is there afterwards, empty.
void scenario_mixer2(Checks& checks, const AudioApi& api, Host& host) {
    const char* const log = "d:\\RSPAUDIO.LOG.txt";
    const bool have_d = GetDriveTypeA("d:\\") != DRIVE_NO_ROOT_DIR;
    if (have_d) DeleteFileA(log);
    checks.check(api.InitiateAudio(host.record()) == 1, "InitiateAudio returns 1");
    take_caught_boxes();
    host.commands(
        {extended::encode::mixer2_notice(), veld::AudioCommand{},
         extended::encode::word(extended::CommandId::mixer2_notice, 0xFF, 0xFFFF, 0xFFFFFFFF)});
    host.run(api);
    const std::vector<CaughtBox> boxes = take_caught_boxes();
    checks.check(boxes_are(boxes, {{"HLE", "mixer 2"}, {"HLE", "mixer 2"}}),
                 "two id-14 commands show the \"mixer 2\" box twice: " + describe(boxes));
    if (have_d) {
        checks.check(file_exists(log) && read_file(log).empty(),
                     "the notices leave d:/RSPAUDIO.LOG.txt, empty");
    }
    api.CloseDLL();
}

// The rsp00 engine refuses a list with an id of 16 or more: one box, owned by the
// host's window, and the plug-in stays silent from then on.
void scenario_refuse(Checks& checks, const AudioApi& api, Host& host) {
    checks.check(api.InitiateAudio(host.record()) == 1, "InitiateAudio returns 1");
    take_caught_boxes();
    host.header(kMicrocodeAddress, kMicrocodeAt);
    host.commands({rsp00::encode::setloop(0x1234), rsp00::encode::none(rsp00::CommandId::none_0),
                   veld::AudioCommand::pack(rsp00::kCommandCount, 0, 0, 0),
                   veld::AudioCommand::pack(rsp00::kCommandCount, 0, 0, 0)});
    host.run(api);
    std::vector<CaughtBox> boxes = take_caught_boxes();
    checks.check(
        boxes_are(boxes, {{"Sound - HLE", "Wrong UCODE ... hmm ... Sound blocked"}}),
        "id 16 shows one \"Wrong UCODE\" box, caption \"Sound - HLE\": " + describe(boxes));
    host.run(api);
    boxes = take_caught_boxes();
    checks.check(boxes.empty(), "the next task returns at once, no box: " + describe(boxes));
    api.CloseDLL();
}

// The first task's microcode listing in c:/rsp_dump, and no rewrite by a later task.
void scenario_dump(Checks& checks, const AudioApi& api, Host& host) {
    DeleteFileA("c:\\rsp_dump");
    std::uint8_t* rdram = host.rdram.data();
    std::vector<std::uint32_t> words(992);
    for (std::uint32_t i = 0; i < 992; ++i) {
        words[i] = i == 0 ? 0 : 0x9E3779B9u * i;
        put_word(rdram, kMicrocodeAt + 4 * i, words[i]);
    }
    for (std::uint32_t j = 0; j < 8; ++j) put_word(rdram, kDataAt + 4 * j, 0x11111111u * (j + 1));
    host.header(kMicrocodeAddress, kMicrocodeAt);
    host.header(kMicrocodeDataAddress, kDataAt);
    host.header(kMicrocodeDataSize, 20);
    host.list({0x00000000, 0}, 5);  // no whole command: the dump is still written

    checks.check(api.InitiateAudio(host.record()) == 1, "InitiateAudio returns 1");
    host.run(api);
    const std::string file = read_file("c:\\rsp_dump");
    checks.check(!file.empty(), "c:/rsp_dump exists after the first ProcessAList");

    // Split on CR LF; a bare LF or CR anywhere is a fault of text mode.
    std::vector<std::string> lines;
    bool crlf = file.size() >= 2 && file.compare(file.size() - 2, 2, "\r\n") == 0;
    std::size_t at = 0;
    while (at < file.size()) {
        const std::size_t end = file.find("\r\n", at);
        if (end == std::string::npos) {
            crlf = false;
            break;
        }
        const std::string line = file.substr(at, end - at);
        if (line.find_first_of("\r\n") != std::string::npos) crlf = false;
        lines.push_back(line);
        at = end + 2;
    }
    checks.check(crlf, "every line of the dump ends in CR LF");
    checks.check(lines.size() == 997,
                 "the dump has 997 lines (header, 992, empty, RSP data, 2), got " +
                     std::to_string(lines.size()));
    if (lines.size() != 997) return;
    checks.check(lines[0] == "RSP microcode", "first line \"RSP microcode\"");
    checks.check(lines[1] == "1080: <00000000>  NOP       ",
                 "an all-zero first word lists as \"1080: <00000000>  NOP       \"");
    int wrong_prefix = 0;
    for (std::uint32_t i = 0; i < 992; ++i) {
        const std::string prefix = format("%x: <%08x>  ", 0x1080 + 4 * i, words[i]);
        if (lines[1 + i].compare(0, prefix.size(), prefix) != 0) ++wrong_prefix;
    }
    checks.check(wrong_prefix == 0, "992 instruction lines 1080..1ffc with their words, " +
                                        std::to_string(wrong_prefix) + " wrong");
    checks.check(lines[992].compare(0, 7, "1ffc: <") == 0, "the last instruction line is 1ffc");
    checks.check(lines[993].empty() && lines[994] == "RSP data",
                 "an empty line, then \"RSP data\"");
    checks.check(lines[995] == "0000: 11111111 22222222 33333333 44444444" &&
                     lines[996] == "0010: 55555555 66666666 77777777 88888888",
                 "20 data bytes give two whole lines of four words");

    // A later task naming other microcode leaves the file as it is.
    host.header(kMicrocodeAddress, kDataAt);
    host.run(api);
    checks.check(read_file("c:\\rsp_dump") == file, "a second task leaves c:/rsp_dump unchanged");
    api.CloseDLL();
}

// A steady tone at 60 tasks a second, as fast as a listener hears it: each task
// loads the next stretch of a sine table from RDRAM into both channels and
// interleaves it into the stream. Frames per task run 532, 534, 534 (1600 every
// three tasks, 32000 a second), all even so every load starts on a whole word.
void scenario_tone(Checks& checks, const AudioApi& api, Host& host, bool extended, int hz,
                   double seconds) {
    const int period = hz > 0 ? 32000 / hz : 0;
    if (!checks.check(period >= 4 && period % 2 == 0 && period * hz == 32000,
                      "tone of " + std::to_string(hz) + " Hz has an even period in frames"))
        return;
    std::uint8_t* rdram = host.rdram.data();
    const int table_samples = 534 + period;
    for (int k = 0; k < table_samples; ++k) {
        const double v = 16000.0 * std::sin(2.0 * 3.14159265358979323846 * k / period);
        put_console_half(rdram, kToneTableAt + 2u * static_cast<std::uint32_t>(k),
                         static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v))));
    }
    host.header(kMicrocodeAddress, kMicrocodeAt);

    if (!checks.check(api.InitiateAudio(host.record()) == 1, "InitiateAudio returns 1")) return;
    take_caught_boxes();

    constexpr std::uint32_t kIn = 0;       // both channels read the same samples
    constexpr std::uint32_t kOut = 0x440;  // frames land above them
    constexpr double kLead = 0.1;          // how far ahead of the listener to stay
    const int frames_of[3] = {532, 534, 534};
    const int tasks = static_cast<int>(seconds * 60.0);
    LARGE_INTEGER freq, start, now;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    int phase = 0;
    long long produced = 0;
    for (int t = 0; t < tasks; ++t) {
        const auto frames = static_cast<std::uint32_t>(frames_of[t % 3]);
        const std::uint32_t bytes = 2 * frames;
        const std::uint32_t source = kToneTableAt + 2u * static_cast<std::uint32_t>(phase);
        if (extended) {
            host.commands({extended::encode::set_buffers(kIn, kOut, bytes),
                           extended::encode::load_buffer(kIn, source, bytes),
                           extended::encode::interleave(kOut, kIn, kIn)});  // buffer_count long
        } else {
            host.commands({rsp00::encode::setbuff(kIn, kOut, bytes),
                           rsp00::encode::loadbuff(source), rsp00::encode::interleave(kIn, kIn)});
        }
        host.run(api);
        phase = (phase + static_cast<int>(frames)) % period;
        produced += frames;
        QueryPerformanceCounter(&now);
        const double elapsed =
            static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart);
        const double ahead = static_cast<double>(produced) / 32000.0 - elapsed;
        if (ahead > kLead) Sleep(static_cast<DWORD>((ahead - kLead) * 1000.0));
    }
    QueryPerformanceCounter(&now);
    std::printf(
        "info: %d tasks in %.3f s\n", tasks,
        static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart));
    const std::vector<CaughtBox> boxes = take_caught_boxes();
    checks.check(boxes.empty(), "the tone's tasks show no box: " + describe(boxes));
    Sleep(400);  // let the listener hear the last frames before the ring is released
    api.CloseDLL();
}

int usage() {
    std::fprintf(stderr,
                 "usage: audio_host <dll> open|blocked|mixer2|refuse|dump|unwrapped\n"
                 "       audio_host <dll> tone rsp00|extended <hz> [seconds]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[2];
    Checks checks;
    if (!checks.check(start_catching_boxes(), "message box hook installed")) return checks.finish();
    const std::string path = windows_path(argv[1]);
    HMODULE dll = LoadLibraryA(path.c_str());
    if (!checks.check(dll != nullptr, "LoadLibraryA " + path)) return checks.finish();
    AudioApi api = {};
    if (!bind_all(checks, dll, api)) return checks.finish();
    Host host;
    if (!checks.check(host.rdram.data() && host.dmem.data() && host.window,
                      "host memories and window"))
        return checks.finish();

    if (mode == "open") {
        scenario_open(checks, api, host);
    } else if (mode == "blocked") {
        scenario_blocked(checks, api, host);
    } else if (mode == "mixer2") {
        scenario_mixer2(checks, api, host);
    } else if (mode == "refuse") {
        scenario_refuse(checks, api, host);
    } else if (mode == "dump") {
        scenario_dump(checks, api, host);
    } else if (mode == "unwrapped") {
        scenario_unwrapped(checks, api, host);
    } else if (mode == "tone" && argc >= 5) {
        const std::string set = argv[3];
        if (set != "rsp00" && set != "extended") return usage();
        scenario_tone(checks, api, host, set == "extended", std::atoi(argv[4]),
                      argc >= 6 ? std::atof(argv[5]) : 3.0);
    } else {
        return usage();
    }
    FreeLibrary(dll);
    return checks.finish();
}
