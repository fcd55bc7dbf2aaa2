// The built rsp00 plug-in, driven through its exports as a host would: the Linux
// stand-in's capture mode records exactly the bytes the plug-in streams.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "abi/host_records.h"
#include "rsp00/rsp00_commands.h"
#include "tests/kernels/test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace veld {
namespace {

using GetDllInfoFn = void (*)(PluginInfo*);
using InitiateAudioFn = std::int32_t (*)(AudioHostInfo);
using VoidFn = void (*)();

struct Plugin {
    void* handle = nullptr;
    template <typename F>
    F get(const char* name) {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    ~Plugin() {
        if (handle != nullptr) dlclose(handle);
    }
};

void put_list(test::GuardedBytes& rdram, std::uint32_t at, const std::vector<AudioCommand>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        test::put_word(rdram, at + 8 * static_cast<std::uint32_t>(i), list[i].w0);
        test::put_word(rdram, at + 8 * static_cast<std::uint32_t>(i) + 4, list[i].w1);
    }
}

TEST(Rsp00Plugin, StreamsInterleavedFramesAndGoesSilentAfterARefusedList) {
    const test::TempDir scratch("rsp00-plugin");
    const auto dir = scratch.path();
    const auto capture = dir / "stream.raw";
    const test::ScopedEnv capture_env("VELD_SOUND_CAPTURE", capture.c_str());
    const test::ScopedEnv drives_env("VELD_DRIVE_ROOT", (dir / "drives").c_str());
    const test::ScopedEnv no_display("DISPLAY", nullptr);  // message boxes go to stderr

    Plugin plugin;
    plugin.handle = dlopen(VELD_RSP00_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    auto get_dll_info = plugin.get<GetDllInfoFn>("GetDllInfo");
    auto initiate = plugin.get<InitiateAudioFn>("InitiateAudio");
    auto process = plugin.get<VoidFn>("ProcessAList");
    auto close_dll = plugin.get<VoidFn>("CloseDLL");
    ASSERT_TRUE(get_dll_info && initiate && process && close_dll);

    PluginInfo info{};
    get_dll_info(&info);
    EXPECT_EQ(info.type, 3);  // audio

    test::GuardedBytes rdram = test::make_rdram();
    test::GuardedBytes dmem(4096);
    const std::int16_t left[4] = {-32768, 1000, -2, 32767};
    const std::int16_t right[4] = {7, -32768, 300, -4000};
    for (unsigned k = 0; k < 4; ++k) {
        test::put_console_half(rdram, 0x10000 + 2 * k, left[k]);
        test::put_console_half(rdram, 0x10100 + 2 * k, right[k]);
    }
    const std::uint32_t kList = 0x20000, kRefused = 0x21000;
    put_list(rdram, kList,
             {rsp00::encode::setbuff(0, 0, 8), rsp00::encode::loadbuff(0x10000),
              rsp00::encode::setbuff(0x40, 0, 8), rsp00::encode::loadbuff(0x10100),
              rsp00::encode::setbuff(0, 0x100, 8), rsp00::encode::interleave(0, 0x40)});
    put_list(rdram, kRefused, {AudioCommand::pack(0x20, 0, 0, 0)});

    AudioHostInfo host{};
    host.rdram = rdram.data();
    host.dmem = dmem.data();
    ASSERT_EQ(initiate(host), 1);
    auto task = [&](std::uint32_t list, std::uint32_t size) {
        test::put_word(dmem, 0xFF0, list);
        test::put_word(dmem, 0xFF4, size);
        process();
    };
    task(kList, 6 * 8);
    task(kRefused, 8);
    task(kList, 6 * 8);  // blocked: nothing more reaches the stream
    close_dll();

    std::ifstream in(capture, std::ios::binary);
    const std::vector<std::uint8_t> got((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> expected;
    for (unsigned k = 0; k < 4; ++k) {
        for (std::int16_t v : {left[k], right[k]}) {
            const auto u = static_cast<std::uint16_t>(v == -32768 ? -32767 : v);
            expected.push_back(static_cast<std::uint8_t>(u & 0xff));
            expected.push_back(static_cast<std::uint8_t>(u >> 8));
        }
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(rdram.untouched()) << "RDRAM: " << rdram.damage();
    EXPECT_TRUE(dmem.untouched()) << "DMEM: " << dmem.damage();
}

}  // namespace
}  // namespace veld
