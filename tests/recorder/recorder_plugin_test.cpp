// The built recorder library as a host loads it: wrapping the probe plug-in of the
// host tests, it must hand the probe exactly the calls a host makes to the probe
// directly, in the same order with the same arguments, and leave a capture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "abi/host_records.h"
#include "platform/platform.h"
#include "recorder/recorder_records.h"
#include "recorder/recorder_settings.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace veld::recorder {
namespace {

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void check_interrupts() {}

// The memories and registers of a host, and the record that names them.
struct Host {
    Host() {
        set_host_word(rdram.data(), 0x3000, 0x0A0B0C0D);
        set_host_word(dmem.data(), 0xFC0, 2);       // audio task
        set_host_word(dmem.data(), 0xFF0, 0x3000);  // list address
        set_host_word(dmem.data(), 0xFF4, 16);      // list size
        record.window = &window;
        record.instance = &window;
        record.memory_swapped = 1;
        record.rom_header = rom_header;
        record.rdram = rdram.data();
        record.dmem = dmem.data();
        record.imem = imem.data();
        record.mi_intr_reg = &regs[0];
        record.ai_dram_addr_reg = &regs[1];
        record.ai_len_reg = &regs[2];
        record.ai_control_reg = &regs[3];
        record.ai_status_reg = &regs[4];
        record.ai_dacrate_reg = &regs[5];
        record.ai_bitrate_reg = &regs[6];
        record.check_interrupts = check_interrupts;
    }
    int window = 0;
    std::uint8_t rom_header[64] = {};
    std::vector<std::uint8_t> rdram = std::vector<std::uint8_t>(kRdramSize);
    std::vector<std::uint8_t> dmem = std::vector<std::uint8_t>(0x1000);
    std::vector<std::uint8_t> imem = std::vector<std::uint8_t>(0x1000);
    std::uint32_t regs[7] = {0, 0x4000, 0x100, 1, 0, 1520, 15};
    AudioHostRecord record{};
};

// A session as an emulator drives an audio plug-in, every export once or more.
// Returns what AiReadLength gave and the name GetDllInfo filled in.
std::pair<std::uint32_t, std::string> drive(const std::string& library, Host& host) {
    std::string error;
    const std::unique_ptr<platform::Library> lib = platform::Library::open(library, error);
    if (!lib) throw std::runtime_error(error);
    auto fn = [&lib](const char* name) {
        void* f = lib->find(name);
        if (f == nullptr) throw std::runtime_error(std::string("no export ") + name);
        return f;
    };
    PluginInfo info{};
    reinterpret_cast<void (*)(PluginInfo*)>(fn("GetDllInfo"))(&info);
    reinterpret_cast<std::int32_t (*)(AudioHostRecord)>(fn("InitiateAudio"))(host.record);
    reinterpret_cast<void (*)(std::int32_t)>(fn("AiDacrateChanged"))(0);
    reinterpret_cast<void (*)()>(fn("ProcessAList"))();
    host.regs[2] = 0x200;
    reinterpret_cast<void (*)()>(fn("AiLenChanged"))();
    reinterpret_cast<void (*)(std::int32_t)>(fn("AiUpdate"))(1);
    const std::uint32_t length = reinterpret_cast<std::uint32_t (*)()>(fn("AiReadLength"))();
    set_host_word(host.rdram.data(), 0x3000, 0x01020304);
    reinterpret_cast<void (*)()>(fn("ProcessAList"))();
    reinterpret_cast<void (*)(void*)>(fn("DllConfig"))(&host.window);
    reinterpret_cast<void (*)(void*)>(fn("DllTest"))(&host.rom_header);
    reinterpret_cast<void (*)()>(fn("RomClosed"))();
    reinterpret_cast<void (*)()>(fn("CloseDLL"))();
    info.name[sizeof info.name - 1] = '\0';
    return {length, info.name};
}

TEST(RecorderPlugin, TheInnerPluginSeesTheHostsCallsOrderAndArguments) {
    test::TempDir dir("recorder-plugin");
    const std::string direct_log = dir.file("direct.log"), wrapped_log = dir.file("wrapped.log");
    test::ScopedEnv words("VELD_PROBE_WORDS", "1");
    test::ScopedEnv plugin(kEnvPlugin, VELD_PROBE_PLUGIN);
    test::ScopedEnv captures(kEnvCaptures, dir.file("captures").c_str());
    test::ScopedEnv set(kEnvCommandSet, nullptr);
    Host host;

    std::pair<std::uint32_t, std::string> direct, wrapped;
    {
        test::ScopedEnv log("VELD_PROBE_LOG", direct_log.c_str());
        direct = drive(VELD_PROBE_PLUGIN, host);
    }
    {
        test::ScopedEnv log("VELD_PROBE_LOG", wrapped_log.c_str());
        set_host_word(host.rdram.data(), 0x3000, 0x0A0B0C0D);
        wrapped = drive(VELD_RECORDER_PLUGIN, host);
    }
    const std::vector<std::string> calls = read_lines(direct_log);
    ASSERT_EQ(calls.size(), 13u);  // every export but DllAbout, and the record's words
    EXPECT_EQ(read_lines(wrapped_log), calls);
    EXPECT_EQ(wrapped.first, direct.first);
    EXPECT_EQ(direct.second, "probe");
    EXPECT_EQ(wrapped.second, "Veld Recorder - probe");

    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("captures")))
        files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".vcap");
    EXPECT_GT(std::filesystem::file_size(files[0]), 40u);
}

}  // namespace
}  // namespace veld::recorder
