// The test front-end's refusals (a core that is missing, of another major version, or
// no core at all), and the audio plug-in's core export set driven directly: identity,
// start-up rules, volume, boxes through the core's debug callback, and the ROM header
// fetched from the core as a classic host hands it over.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "abi/core_records.h"
#include "abi/host_records.h"
#include "audio_out/in_step.h"
#include "core_link/core_link.h"
#include "rsp00/rsp00_commands.h"
#include "tests/core/core_frontend.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace veld::core_test {
namespace {

using core::Error;
using core::PluginType;

std::string refusal(const std::string& core) {
    try {
        check_core(core);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(CoreFrontend, RefusesWhatIsNotACoreOfItsMajorVersion) {
    struct Case {
        std::string file;
        std::string expected;
    } const cases[] = {
        {"/nonexistent/libmupen64plus.so.2",
         "cannot load the emulator core /nonexistent/libmupen64plus.so.2"},
        {VELD_FAKE_CORE,
         "is an emulator core of front-end API version 3.0.0; this front-end speaks 2.x"},
        {VELD_CORE_AUDIO_RSP00, "is not an emulator core: it reports plug-in type 3"},
    };
    for (const Case& c : cases) {
        const std::string why = refusal(c.file);
        EXPECT_NE(why.find(c.expected), std::string::npos) << c.file << ": " << why;
    }
}

// The core's side of a plug-in's start-up: the callback's lines, as a front-end has them.
std::vector<std::pair<int, std::string>> g_lines;
void on_debug(void*, int level, const char* message) {
    g_lines.emplace_back(level, message);
}

template <typename F>
F symbol(void* library, const char* name) {
    void* f = dlsym(library, name);
    EXPECT_NE(f, nullptr) << name;
    return reinterpret_cast<F>(f);
}

class CoreAudioPlugin : public ::testing::Test {
  protected:
    void SetUp() override {
        plugin_ = dlopen(VELD_CORE_AUDIO_RSP00, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(plugin_, nullptr) << dlerror();
        fake_core_ = dlopen(VELD_FAKE_CORE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(fake_core_, nullptr) << dlerror();
        g_lines.clear();
    }
    void TearDown() override {
        if (plugin_ != nullptr) dlclose(plugin_);
        if (fake_core_ != nullptr) dlclose(fake_core_);
    }
    void* plugin_ = nullptr;
    void* fake_core_ = nullptr;
};

TEST_F(CoreAudioPlugin, IdentifiesItselfAndStartsOnce) {
    auto version =
        symbol<Error (*)(PluginType*, int*, int*, const char**, int*)>(plugin_, "PluginGetVersion");
    auto startup = symbol<Error (*)(void*, void*, core::DebugCallback)>(plugin_, "PluginStartup");
    auto shutdown = symbol<Error (*)()>(plugin_, "PluginShutdown");
    PluginType type = PluginType::null;
    int plugin_version = 0, api = 0;
    const char* name = nullptr;
    ASSERT_EQ(version(&type, &plugin_version, &api, &name, nullptr), Error::success);
    EXPECT_EQ(type, PluginType::audio);
    EXPECT_EQ(core::api_major(api), 2);
    EXPECT_STREQ(name, "VELD HLE Audio Plugin v0.1");
    EXPECT_EQ(version(nullptr, nullptr, nullptr, nullptr, nullptr), Error::success);

    EXPECT_EQ(shutdown(), Error::not_init);
    EXPECT_EQ(startup(nullptr, nullptr, on_debug), Error::input_assert);
    EXPECT_EQ(startup(fake_core_, nullptr, on_debug), Error::success);
    EXPECT_EQ(startup(fake_core_, nullptr, on_debug), Error::already_init);
    EXPECT_EQ(shutdown(), Error::success);
    EXPECT_EQ(shutdown(), Error::not_init);
}

TEST_F(CoreAudioPlugin, VolumeCallsKeepAndReportALevel) {
    auto up = symbol<void (*)()>(plugin_, "VolumeUp");
    auto down = symbol<void (*)()>(plugin_, "VolumeDown");
    auto get = symbol<int (*)()>(plugin_, "VolumeGetLevel");
    auto set = symbol<void (*)(int)>(plugin_, "VolumeSetLevel");
    auto mute = symbol<void (*)()>(plugin_, "VolumeMute");
    auto text = symbol<const char* (*)()>(plugin_, "VolumeGetString");
    set(100);
    up();
    EXPECT_EQ(get(), 100);  // clamped
    down();
    down();
    EXPECT_EQ(get(), 80);
    EXPECT_STREQ(text(), "80%");
    mute();
    EXPECT_STREQ(text(), "Mute");
    EXPECT_EQ(get(), 80);  // the level stays under the mute
    mute();
    EXPECT_STREQ(text(), "80%");
    set(-5);
    EXPECT_EQ(get(), 0);
    set(55);
    EXPECT_STREQ(text(), "55%");
}

// The core copies the header in the cartridge's own byte order; the classic record
// holds it as RDRAM, in host-order words. The fake core's cartridge is PAL: read as
// NTSC, a PAL game's DAC rate would play 2 % flat in step.
TEST_F(CoreAudioPlugin, FetchesTheRomHeaderAsAClassicHostHoldsIt) {
    core::Link link;
    std::uint8_t header[core::kRomHeaderSize];
    EXPECT_FALSE(link.rom_header(header));  // no core yet
    ASSERT_EQ(link.startup(fake_core_, nullptr, on_debug), Error::success);
    ASSERT_TRUE(link.rom_header(header));
    EXPECT_EQ(host_word(header, 0), 0x80371240u);     // the first word as the console reads it
    EXPECT_EQ(host_word(header, 0x20), 0x46414B45u);  // "FAKE"
    EXPECT_EQ(audio_out::video_clock_of_header(header), audio_out::kClockPal);
    EXPECT_EQ(link.shutdown(), Error::success);
}

// A refused list's box reaches the core's debug callback, not the screen or stderr;
// after PluginShutdown the boxes are the system's again.
TEST_F(CoreAudioPlugin, BoxesGoThroughTheDebugCallback) {
    test::TempDir dir;
    test::ScopedEnv sound("VELD_SOUND_CAPTURE", dir.file("stream.raw").c_str());
    test::ScopedEnv drives("VELD_DRIVE_ROOT", dir.file("drives").c_str());
    auto startup = symbol<Error (*)(void*, void*, core::DebugCallback)>(plugin_, "PluginStartup");
    auto shutdown = symbol<Error (*)()>(plugin_, "PluginShutdown");
    auto initiate = symbol<int (*)(core::AudioInfo)>(plugin_, "InitiateAudio");
    auto process = symbol<void (*)()>(plugin_, "ProcessAList");
    ASSERT_EQ(startup(fake_core_, nullptr, on_debug), Error::success);

    std::vector<std::uint8_t> rdram(kRdramSize), dmem(0x1000), imem(0x1000);
    std::uint32_t mi = 0, ai[6] = {};
    const core::AudioInfo info{rdram.data(), dmem.data(), imem.data(), &mi,    &ai[0], &ai[1],
                               &ai[2],       &ai[3],      &ai[4],      &ai[5], nullptr};
    ASSERT_EQ(initiate(info), 1);
    // A task whose list holds one command of an id the rsp00 set does not have.
    AudioTask task{};
    task.task_type = 2;
    task.list_address = 0x1000;
    task.list_size = 8;
    std::memcpy(dmem.data() + kTaskHeaderOffset, &task, sizeof(task));
    set_host_word(rdram.data(), 0x1000, 0x1F000000);
    process();
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].first, static_cast<int>(core::MessageLevel::warning));
    EXPECT_NE(g_lines[0].second.find("Sound blocked"), std::string::npos) << g_lines[0].second;
    EXPECT_EQ(shutdown(), Error::success);
}

}  // namespace
}  // namespace veld::core_test
