// The recorder's behaviour around an inner plug-in given in-process: every call
// forwarded in the host's order with the host's arguments, its name, and the errors
// a user sees (one box each, with the reason and the path).
#include "recorder/recorder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "capture/capture_format.h"
#include "capture/capture_reader.h"
#include "tests/support/failing_files.h"
#include "tests/support/fake_platform.h"
#include "tests/support/host_memories.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace veld::recorder {
namespace {

// The inner plug-in: every call written down with its arguments.
std::vector<std::string> g_calls;

std::string hex(const void* p) {
    char text[24];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}
void log(const std::string& line) {
    g_calls.push_back(line);
}

void inner_get_dll_info(PluginInfo* info) {
    log("GetDllInfo");
    info->version = 0x0102;
    info->type = kPluginTypeAudio;
    std::snprintf(info->name, sizeof info->name, "inner");
    info->plain_memory = 1;
    info->swapped_memory = 0;
}
std::int32_t inner_initiate(FullAudioHostInfo r) {
    log("InitiateAudio " + hex(r.window) + " " + hex(r.instance) + " " +
        std::to_string(r.memory_swapped) + " " + hex(r.rom_header) + " " + hex(r.rdram) + " " +
        hex(r.dmem) + " " + hex(r.imem) + " " + hex(r.mi_intr_reg) + " " + hex(r.ai_dram_addr_reg) +
        " " + hex(r.ai_len_reg) + " " + hex(r.ai_control_reg) + " " + hex(r.ai_status_reg) + " " +
        hex(r.ai_dacrate_reg) + " " + hex(r.ai_bitrate_reg) + " " +
        hex(reinterpret_cast<const void*>(r.check_interrupts)));
    return 7;
}
void inner_process_alist() {
    log("ProcessAList");
}
void inner_ai_update(std::int32_t wait) {
    log("AiUpdate " + std::to_string(wait));
}
std::uint32_t inner_ai_read_length() {
    log("AiReadLength");
    return 0x1234;
}
void inner_close_dll() {
    log("CloseDLL");
}
void inner_dacrate(std::int32_t system) {
    log("AiDacrateChanged " + std::to_string(system));
}
void inner_len_changed() {
    log("AiLenChanged");
}
void inner_about(void* w) {
    log("DllAbout " + hex(w));
}
void inner_config(void* w) {
    log("DllConfig " + hex(w));
}
void inner_test(void* w) {
    log("DllTest " + hex(w));
}
void inner_rom_closed() {
    log("RomClosed");
}

constexpr InnerExports kInner = {
    inner_get_dll_info,   inner_initiate,  inner_process_alist, inner_ai_update,
    inner_ai_read_length, inner_close_dll, inner_dacrate,       inner_len_changed,
    inner_about,          inner_config,    inner_test,          inner_rom_closed,
};

using testing::host_check_interrupts;

class RecorderCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        g_calls.clear();
        state.library_path = dir.file("veld_recorder.so");
    }
    // The inner plug-in above, as if the settings had named it.
    void use_inner(CommandSet set = CommandSet::pages) {
        auto inner = std::make_unique<InnerPlugin>();
        inner->exports = kInner;
        inner->path = "inner.so";
        std::string error;
        ASSERT_TRUE(check_inner_plugin(*inner, nullptr, error)) << error;
        g_calls.clear();
        state.inner = std::move(inner);
        state.settings.captures = dir.file("captures");
        state.command_set = set;
        state.loaded = true;
    }
    std::vector<std::string> captures() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir.file("captures"), ec))
            out.push_back(e.path().string());
        return out;
    }

    test::TempDir dir{"recorder"};
    test::FakeBackend fake;
    test::ScopedBackend use_fake{fake};
    test::ScopedEnv no_plugin{kEnvPlugin, nullptr};
    test::ScopedEnv no_captures{kEnvCaptures, dir.file("captures").c_str()};
    testing::HostMemories host;
    int& window = host.window;
    int& instance = host.instance;
    std::uint8_t (&rom_header)[64] = host.rom_header;
    std::vector<std::uint8_t>& rdram = host.rdram;
    std::vector<std::uint8_t>& dmem = host.dmem;
    std::vector<std::uint8_t>& imem = host.imem;
    std::uint32_t (&regs)[7] = host.regs;
    FullAudioHostInfo& record = host.record;
    RecorderState state;
};

TEST_F(RecorderCalls, EveryCallReachesTheInnerPluginInTheHostsOrderWithItsArguments) {
    use_inner();
    EXPECT_EQ(initiate_audio(state, record), 7);
    ai_dacrate_changed(state, 2);
    process_alist(state);
    ai_len_changed(state);
    ai_update(state, 1);
    EXPECT_EQ(ai_read_length(state), 0x1234u);
    process_alist(state);
    dll_config(state, &window);
    dll_test(state, &instance);
    rom_closed(state);
    close_dll(state);

    const std::string words = hex(&window) + " " + hex(&instance) + " 1 " + hex(rom_header) + " " +
                              hex(rdram.data()) + " " + hex(dmem.data()) + " " + hex(imem.data()) +
                              " " + hex(&regs[0]) + " " + hex(&regs[1]) + " " + hex(&regs[2]) +
                              " " + hex(&regs[3]) + " " + hex(&regs[4]) + " " + hex(&regs[5]) +
                              " " + hex(&regs[6]) + " " +
                              hex(reinterpret_cast<const void*>(host_check_interrupts));
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"InitiateAudio " + words, "AiDacrateChanged 2",
                                        "ProcessAList", "AiLenChanged", "AiUpdate 1",
                                        "AiReadLength", "ProcessAList", "DllConfig " + hex(&window),
                                        "DllTest " + hex(&instance), "RomClosed", "CloseDLL"}));
    EXPECT_TRUE(fake.message_boxes.empty());
    EXPECT_EQ(captures().size(), 1u);
}

TEST_F(RecorderCalls, GetDllInfoNamesTheRecorderAfterTheInnerPluginWithItsMemoryFlags) {
    use_inner();
    PluginInfo info{};
    get_dll_info(state, &info);
    EXPECT_EQ(g_calls, std::vector<std::string>{"GetDllInfo"});
    EXPECT_STREQ(info.name, "Veld Recorder - inner");
    EXPECT_EQ(info.type, kPluginTypeAudio);
    EXPECT_EQ(info.version, 0x0102);
    EXPECT_EQ(info.plain_memory, 1);
    EXPECT_EQ(info.swapped_memory, 0);
}

TEST_F(RecorderCalls, DllAboutShowsTheSettingsTheInnerPluginAndTheCapture) {
    use_inner();
    initiate_audio(state, record);
    dll_about(state, &window);
    ASSERT_EQ(fake.message_boxes.size(), 1u);
    const std::string& text = fake.message_boxes[0].text;
    EXPECT_EQ(fake.message_boxes[0].caption, "Veld Recorder");
    EXPECT_EQ(fake.message_boxes[0].owner, &window);
    EXPECT_NE(text.find("\"inner.so\" (\"inner\")"), std::string::npos) << text;
    EXPECT_NE(text.find("Command set: pages"), std::string::npos) << text;
    EXPECT_NE(text.find(capture::zstd_available() ? "Compression: zstd" : "Compression: none"),
              std::string::npos)
        << text;
    ASSERT_EQ(captures().size(), 1u);
    EXPECT_NE(text.find("Current capture: \"" + captures()[0] + "\""), std::string::npos) << text;
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "DllAbout " + hex(&window)), 0);
    close_dll(state);
}

TEST_F(RecorderCalls, AudioInterfaceCallsAreRecordedWithTheirRegistersAndTheBuffer) {
    use_inner(CommandSet::extended);
    initiate_audio(state, record);
    regs[5] = 1234;  // the DAC rate
    ai_dacrate_changed(state, 0);
    regs[1] = 0x80100004;  // 24 bits name RDRAM; no alignment is assumed
    regs[2] = 0x2007;      // whole 8-byte units
    for (std::uint32_t k = 0; k < 0x2010; ++k)
        rdram[0x100004 + k] = static_cast<std::uint8_t>(k * 7 + 1);
    ai_len_changed(state);
    set_host_word(dmem.data(), kTaskHeaderOffset + 0x30, 0x20000);  // an empty list
    process_alist(state);
    close_dll(state);

    ASSERT_EQ(captures().size(), 1u);
    const auto reader = capture::StreamReader::open(captures()[0]);
    EXPECT_EQ(reader->header().command_set, "extended");
    EXPECT_TRUE(reader->header().every_ai_call);  // a replay adds no call of its own
    capture::RecordView r;
    ASSERT_TRUE(reader->next(r));
    ASSERT_EQ(r.kind, capture::RecordKind::ai_event);
    EXPECT_EQ(r.event, capture::AiEvent::dac_rate_changed);
    EXPECT_EQ(r.registers.dac_rate, 1234u);
    EXPECT_TRUE(r.buffer.empty());
    ASSERT_TRUE(reader->next(r));
    ASSERT_EQ(r.kind, capture::RecordKind::ai_event);
    EXPECT_EQ(r.event, capture::AiEvent::length_changed);
    EXPECT_EQ(r.registers.dram_address, 0x80100004u);
    EXPECT_EQ(r.registers.length, 0x2007u);
    EXPECT_EQ(r.registers.bit_rate, 15u);
    EXPECT_TRUE(std::equal(r.buffer.begin(), r.buffer.end(), rdram.begin() + 0x100004,
                           rdram.begin() + 0x102004));
    EXPECT_EQ(r.buffer.size(), 0x2000u);
    ASSERT_TRUE(reader->next(r));
    EXPECT_EQ(r.kind, capture::RecordKind::task);
    EXPECT_EQ(r.header.list_address, 0x20000u);
    EXPECT_FALSE(reader->next(r));
    EXPECT_FALSE(reader->cut().has_value());
}

TEST_F(RecorderCalls, EachInitiateAudioStartsANewCaptureAndNoneIsOverwritten) {
    use_inner();
    initiate_audio(state, record);
    process_alist(state);
    initiate_audio(state, record);
    process_alist(state);
    initiate_audio(state, record);
    close_dll(state);
    const std::vector<std::string> files = captures();
    EXPECT_EQ(files.size(), 3u);
    for (const std::string& f : files) EXPECT_GT(std::filesystem::file_size(f), 40u) << f;
}

TEST_F(RecorderCalls, WithoutAnInnerPluginOneBoxSaysWhereToNameItAndNothingRuns) {
    PluginInfo info{};
    get_dll_info(state, &info);
    EXPECT_STREQ(info.name, "Veld Recorder (no plug-in)");
    EXPECT_EQ(info.type, kPluginTypeAudio);
    EXPECT_EQ(initiate_audio(state, record), 0);
    process_alist(state);
    EXPECT_EQ(ai_read_length(state), 0u);
    EXPECT_EQ(initiate_audio(state, record), 0);
    close_dll(state);
    ASSERT_EQ(fake.message_boxes.size(), 1u);
    EXPECT_NE(fake.message_boxes[0].text.find(dir.file("veld_recorder.ini")), std::string::npos)
        << fake.message_boxes[0].text;
    EXPECT_EQ(fake.message_boxes[0].owner, &window);
    EXPECT_TRUE(captures().empty());
}

TEST_F(RecorderCalls, AFolderThatCannotBeWrittenIsToldOnceAndTheSoundGoesOn) {
    use_inner();
    std::ofstream(dir.file("file")) << "x";
    state.settings.captures = dir.file("file/captures");
    EXPECT_EQ(initiate_audio(state, record), 7);
    process_alist(state);
    EXPECT_EQ(initiate_audio(state, record), 7);
    close_dll(state);
    ASSERT_EQ(fake.message_boxes.size(), 1u);
    EXPECT_NE(fake.message_boxes[0].text.find("Cannot write captures to \"" +
                                              dir.file("file/captures") + "\""),
              std::string::npos)
        << fake.message_boxes[0].text;
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "ProcessAList"), 1);
}

TEST_F(RecorderCalls, TheRecorderRefusesToWrapItself) {
    auto inner = std::make_unique<InnerPlugin>();
    inner->exports = kInner;
    inner->path = "veld_recorder.so";
    std::string error;
    EXPECT_FALSE(
        check_inner_plugin(*inner, reinterpret_cast<const void*>(inner_get_dll_info), error));
    EXPECT_NE(error.find("cannot record itself: \"veld_recorder.so\""), std::string::npos) << error;
    EXPECT_TRUE(g_calls.empty());  // not even asked its name
}

// The disk refuses the capture midway (here: the process may write no file larger
// than a limit): one box says recording stopped and where the capture is, and every
// task still reaches the inner plug-in.
TEST_F(RecorderCalls, ADiskThatFailsStopsTheRecordingWithOneMessageAndTheSoundGoesOn) {
    use_inner(CommandSet::pages);
    state.settings.compress = false;
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto old_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1 << 20;  // the initial image alone is 8 MB
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    initiate_audio(state, record);
    process_alist(state);
    // However long the writer takes to meet the limit: waited for, never raced.
    state.capture->wait_stopped();
    ASSERT_TRUE(state.capture->failure().has_value());
    for (int i = 0; i < 11; ++i) {
        rdram[0x1000] = static_cast<std::uint8_t>(i);
        process_alist(state);
    }
    close_dll(state);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_signal);

    ASSERT_EQ(fake.message_boxes.size(), 1u);
    const std::string& text = fake.message_boxes[0].text;
    EXPECT_EQ(text.rfind("Recording stopped: ", 0), 0u) << text;
    ASSERT_EQ(captures().size(), 1u);
    EXPECT_NE(text.find(captures()[0]), std::string::npos) << text;
    const auto tasks = std::count(g_calls.begin(), g_calls.end(), "ProcessAList");
    EXPECT_GE(tasks, 11);
    EXPECT_EQ(g_calls.back(), "CloseDLL");
}

// The disk refuses a call of the capture's: its creation, its fdopen, a write (EIO,
// ENOSPC), a flush, a sync or its close, the first, one in the middle and the last of
// each, plain and compressed. One box says so with the system's reason (that the
// captures cannot be written, or that the recording stopped and the capture keeps
// what was written before), every call still reaches the inner plug-in, and what is
// on the disk reads back as the tasks handed over before the failure, cut or whole.
TEST_F(RecorderCalls, EachFailedFileCallOfTheCaptureIsToldOnceAndWhatWasWrittenReadsBack) {
    use_inner(CommandSet::extended);
    // A clock that stands still: no flush comes by time, so every run makes the same calls.
    state.clock = [] { return std::chrono::steady_clock::time_point{}; };
    constexpr int kTasks = 6;
    const auto record_some = [&] {
        initiate_audio(state, record);
        regs[5] = 1520;  // the DAC rate
        regs[1] = 0x80100000;
        regs[2] = 0x4000;
        set_host_word(dmem.data(), kTaskHeaderOffset + 0x30, 0x20000);  // an empty list
        for (int i = 0; i < kTasks; ++i) {
            rdram[0x100000] = static_cast<std::uint8_t>(i);
            ai_dacrate_changed(state, 0);
            ai_len_changed(state);
            process_alist(state);
        }
        close_dll(state);
    };
    const struct {
        test::FileCall call;
        int error;
    } kFailures[] = {
        {test::FileCall::create_new, EACCES}, {test::FileCall::adopt, EMFILE},
        {test::FileCall::write, EIO},         {test::FileCall::write, ENOSPC},
        {test::FileCall::flush, ENOSPC},      {test::FileCall::sync, EIO},
        {test::FileCall::close, ENOSPC},
    };
    const std::string folder = dir.file("captures");
    for (const bool compress : {false, true}) {
        state.settings.compress = compress;
        std::array<int, test::kFileCallKinds> total{};
        fake.message_boxes.clear();
        {
            test::FailingFiles counting;
            record_some();
            for (std::size_t k = 0; k < test::kFileCallKinds; ++k)
                total[k] = counting.calls(static_cast<test::FileCall>(k), test::Streams::outputs);
        }
        ASSERT_TRUE(fake.message_boxes.empty()) << fake.message_boxes[0].text;
        for (const std::string& f : captures()) std::filesystem::remove(f);
        for (const auto& f : kFailures) {
            const int calls = total[static_cast<std::size_t>(f.call)];
            ASSERT_GT(calls, 0) << test::file_call_name(f.call);
            for (const int nth : test::first_middle_last(calls)) {
                SCOPED_TRACE(std::string(compress ? "compressed, " : "plain, ") +
                             test::file_call_name(f.call) + " " + std::to_string(nth) + " of " +
                             std::to_string(calls) + ", " + std::strerror(f.error));
                fake.message_boxes.clear();
                state.shown.clear();  // a capture path may come again: each run is told anew
                g_calls.clear();
                const int descriptors = test::open_descriptors();
                {
                    test::FailingFiles failing(f.call, nth, f.error, test::Streams::outputs);
                    record_some();
                    EXPECT_TRUE(failing.failed());
                }
                EXPECT_EQ(test::open_descriptors(), descriptors) << "a descriptor left open";
                EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "ProcessAList"), kTasks);
                ASSERT_EQ(fake.message_boxes.size(), 1u);
                const std::string& text = fake.message_boxes[0].text;
                const std::string reason = capture::format::system_reason(f.error);
                const std::vector<std::string> files = captures();
                if (files.empty()) {
                    // Refused as it began: nothing of it is left.
                    EXPECT_EQ(text.rfind("Cannot write captures to \"" + folder + "\": cannot ", 0),
                              0u)
                        << text;
                    EXPECT_NE(text.find(" capture " + folder), std::string::npos) << text;
                    EXPECT_NE(text.find(": " + reason), std::string::npos) << text;
                    continue;
                }
                ASSERT_EQ(files.size(), 1u);
                EXPECT_EQ(text.rfind("Recording stopped: cannot write capture " + files[0] + ": " +
                                         reason + ".\n",
                                     0),
                          0u)
                    << text;
                EXPECT_NE(text.find("\"" + files[0] + "\" keeps what was written before"),
                          std::string::npos)
                    << text;
                std::uint32_t tasks = 0;
                try {
                    const auto reader = capture::StreamReader::open(files[0]);
                    capture::RecordView r;
                    while (reader->next(r)) tasks += r.kind == capture::RecordKind::task;
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "the capture does not read back: " << e.what();
                }
                EXPECT_LE(tasks, static_cast<std::uint32_t>(kTasks));
                std::filesystem::remove(files[0]);
            }
        }
    }
}

// Libraries named in the settings that cannot be wrapped: one box each, with the
// reason and the path, however often the host initiates.
TEST_F(RecorderCalls, InnerPluginsThatCannotBeUsedAreNamedWithTheReason) {
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {VELD_ADAPTOID_PLUGIN, "is not an audio plug-in: its GetDllInfo gives type 4"},
        {VELD_RECORDER_PLUGIN, "cannot record itself"},
        {dir.file("missing.so"), "Cannot load the audio plug-in"},
    };
    for (const auto& c : cases) {
        test::ScopedEnv plugin(kEnvPlugin, c.path.c_str());
        test::FakeBackend boxes;
        test::ScopedBackend use(boxes);
        RecorderState fresh;
        fresh.library_path = state.library_path;
        PluginInfo info{};
        get_dll_info(fresh, &info);
        EXPECT_STREQ(info.name, "Veld Recorder (no plug-in)") << c.path;
        EXPECT_EQ(initiate_audio(fresh, record), 0) << c.path;
        process_alist(fresh);
        EXPECT_EQ(initiate_audio(fresh, record), 0) << c.path;
        close_dll(fresh);
        ASSERT_EQ(boxes.message_boxes.size(), 1u) << c.path;
        const std::string& text = boxes.message_boxes[0].text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_NE(text.find(c.path), std::string::npos) << text;
        EXPECT_EQ(boxes.message_boxes[0].caption, "Veld Recorder");
    }
    EXPECT_TRUE(captures().empty());
}

// A command_set that names another set than the inner Veld build plays is warned of;
// one that fits, auto, pages, or a plug-in not of ours is not.
TEST(CommandSetWarning, NamesASetOtherThanTheInnerVeldBuildsOnly) {
    const auto inner = [](const char* name, const char* path) {
        InnerPlugin p;
        std::strcpy(p.info.name, name);
        p.path = path;
        return p;
    };
    const InnerPlugin rsp00 = inner("VELD HLE Audio Plugin v0.1", "/p/veld_audio_rsp00.so");
    const InnerPlugin extended = inner("VELD HLE Audio Plugin v0.1", "/p/veld_audio_extended.dll");
    const InnerPlugin foreign = inner("foreign", "/p/veld_audio_rsp00.so");
    const struct {
        CommandSet setting;
        const InnerPlugin* plugin;
        const char* warning;  // its start, or nullptr for none
    } cases[] = {
        {CommandSet::extended, &rsp00,
         "command_set = extended, but the audio plug-in \"/p/veld_audio_rsp00.so\" plays rsp00"},
        {CommandSet::rsp00, &extended, "command_set = rsp00, but the audio plug-in"},
        {CommandSet::rsp00, &rsp00, nullptr},
        {CommandSet::extended, &extended, nullptr},
        {CommandSet::automatic, &rsp00, nullptr},
        {CommandSet::pages, &extended, nullptr},
        {CommandSet::extended, &foreign, nullptr},
        {CommandSet::extended, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> w = command_set_warning(c.setting, c.plugin);
        if (c.warning == nullptr) {
            EXPECT_FALSE(w) << *w;
        } else {
            ASSERT_TRUE(w) << c.warning;
            EXPECT_EQ(w->rfind(c.warning, 0), 0u) << *w;
        }
    }
}

// Over the real rsp00 build, command_set = extended: the one settings box says so,
// once however often the host initiates, and DllAbout lists it.
TEST_F(RecorderCalls, AWrongCommandSetIsWarnedOnceInTheSettingsBox) {
    test::ScopedEnv plugin(kEnvPlugin, VELD_RSP00_PLUGIN);
    test::ScopedEnv set(kEnvCommandSet, "extended");
    RecorderState fresh;
    fresh.library_path = state.library_path;
    PluginInfo info{};
    get_dll_info(fresh, &info);
    ensure_loaded(fresh);
    ASSERT_TRUE(fresh.inner);
    fresh.settings.captures = dir.file("captures");
    initiate_audio(fresh, record);
    initiate_audio(fresh, record);
    ASSERT_EQ(fake.message_boxes.size(), 1u);
    const std::string& text = fake.message_boxes[0].text;
    EXPECT_EQ(text.rfind("Some settings were not understood", 0), 0u) << text;
    EXPECT_NE(text.find("command_set = extended, but the audio plug-in"), std::string::npos)
        << text;
    EXPECT_NE(text.find("plays rsp00"), std::string::npos) << text;
    EXPECT_NE(about_text(fresh).find("plays rsp00"), std::string::npos);
    close_dll(fresh);
}

}  // namespace
}  // namespace veld::recorder
