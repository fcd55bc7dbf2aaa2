// The built extended plug-in, driven by its exports as a host drives it: the sound
// stand-in records what is streamed (VELD_SOUND_CAPTURE) and drive-letter paths land
// in a scratch folder (VELD_DRIVE_ROOT).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "abi/host_records.h"
#include "extended/extended_commands.h"
#include "tests/support/guarded.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ExtendedPlugin, TasksThroughTheExports) {
    const veld::test::TempDir scratch("extended-so");
    const fs::path dir = scratch.path();
    const fs::path capture = dir / "stream.raw";
    const veld::test::ScopedEnv capture_env("VELD_SOUND_CAPTURE", capture.c_str());
    const veld::test::ScopedEnv drives_env("VELD_DRIVE_ROOT", (dir / "drives").c_str());
    // Notice boxes go to stderr, never to a window that waits.
    const veld::test::ScopedEnv no_display("DISPLAY", nullptr);
    const veld::test::ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);

    void* so = dlopen(VELD_EXTENDED_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(so, nullptr) << dlerror();
    auto get_info = reinterpret_cast<void (*)(veld::PluginInfo*)>(dlsym(so, "GetDllInfo"));
    auto initiate =
        reinterpret_cast<std::int32_t (*)(veld::AudioHostInfo)>(dlsym(so, "InitiateAudio"));
    auto process = reinterpret_cast<void (*)()>(dlsym(so, "ProcessAList"));
    auto close_dll = reinterpret_cast<void (*)()>(dlsym(so, "CloseDLL"));
    ASSERT_TRUE(get_info && initiate && process && close_dll);

    veld::PluginInfo info{};
    get_info(&info);
    EXPECT_EQ(info.type, 3);  // audio

    // The host's memories between guard regions: the plug-in stays inside them.
    veld::test::GuardedBytes rdram(veld::kRdramSize), dmem(4096), imem(4096);
    std::uint32_t mi_intr = 0;
    veld::AudioHostInfo host{};
    host.rdram = rdram.data();
    host.dmem = dmem.data();
    host.imem = imem.data();
    host.mi_intr_reg = &mi_intr;
    ASSERT_NE(initiate(host), 0);

    // Eight left samples at 0x1000 and eight right at 0x1100, as console halfwords.
    const int left[8] = {1, -2, 300, -32768, 32767, 0, -1, 12345};
    const int right[8] = {-7, 8, -900, 1000, -32768, 5, 4, -3};
    for (std::uint32_t i = 0; i < 4; ++i) {
        auto pair = [](int hi, int lo) {
            return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(hi)) << 16) |
                   static_cast<std::uint16_t>(lo);
        };
        veld::set_host_word(rdram.data(), 0x1000 + 4 * i, pair(left[2 * i], left[2 * i + 1]));
        veld::set_host_word(rdram.data(), 0x1100 + 4 * i, pair(right[2 * i], right[2 * i + 1]));
    }
    auto put_list = [&](std::uint32_t at, const std::vector<veld::AudioCommand>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            veld::set_host_word(rdram.data(), at + 8 * static_cast<std::uint32_t>(i), list[i].w0);
            veld::set_host_word(rdram.data(), at + 8 * static_cast<std::uint32_t>(i) + 4,
                                list[i].w1);
        }
        veld::set_host_word(dmem.data(), 0xFF0, 0x80000000u | at);
        veld::set_host_word(dmem.data(), 0xFF4, static_cast<std::uint32_t>(8 * list.size()));
    };
    namespace encode = veld::extended::encode;
    // Task 1: load both, set buffer_count 16, interleave 16 bytes (F = 1), one notice.
    put_list(0x20000, {encode::load_buffer(0x000, 0x80001000, 16),
                       encode::load_buffer(0x100, 0x80001100, 16), encode::set_buffers(0, 0, 16),
                       encode::interleave(0x400, 0x000, 0x100, 16), encode::mixer2_notice()});
    process();
    // Task 2: F = 0 takes buffer_count from task 1: the same 8 frames again, swapped.
    put_list(0x20100, {encode::interleave(0x600, 0x100, 0x000)});
    process();
    close_dll();
    dlclose(so);

    std::vector<std::uint8_t> expected;
    auto frame = [&expected](int a, int b) {
        for (int v : {a, b}) {
            const int bounded = v == -32768 ? -32767 : v;
            const auto u = static_cast<std::uint16_t>(bounded);
            expected.push_back(static_cast<std::uint8_t>(u & 0xFF));
            expected.push_back(static_cast<std::uint8_t>(u >> 8));
        }
    };
    for (int k = 0; k < 8; ++k) frame(left[k], right[k]);
    for (int k = 0; k < 8; ++k) frame(right[k], left[k]);
    EXPECT_EQ(read_all(capture), expected);

    // The notice created the log file and wrote nothing into it.
    const fs::path log = dir / "drives" / "d" / "RSPAUDIO.LOG.txt";
    EXPECT_TRUE(fs::exists(log));
    EXPECT_TRUE(read_all(log).empty());
    EXPECT_TRUE(rdram.untouched()) << "RDRAM: " << rdram.damage();
    EXPECT_TRUE(dmem.untouched()) << "DMEM: " << dmem.damage();
    EXPECT_TRUE(imem.untouched()) << "IMEM: " << imem.damage();
}

}  // namespace
