// The task entry: list length and address rules, the dispatch table, page_map
// windows, registers across tasks and the notice box.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/extended/extended_fixture.h"

namespace veld::extended::test {
namespace {

using Dispatch = ExtendedBench;

// set_loop stores w1 whole, so each command that ran leaves its index in loop_address.
TEST_F(Dispatch, ListSizeRunsWholeCommandsOnly) {
    struct Case {
        std::uint32_t size;
        std::uint32_t commands_run;
    };
    for (const Case c :
         {Case{0, 0}, Case{7, 0}, Case{8, 1}, Case{15, 1}, Case{16, 2}, Case{8 * 5 + 3, 5}}) {
        for (std::uint32_t i = 0; i < 6; ++i) {
            poke(kListAt + 8 * i, op(Id::set_loop, 0, 0));
            poke(kListAt + 8 * i + 4, 100 + i);
        }
        state->registers.loop_address = 0xDEAD;
        set_header(kListAt, c.size);
        extended::run_task(*state, host(), services);
        EXPECT_EQ(state->registers.loop_address, c.commands_run == 0 ? 0xDEAD : 99 + c.commands_run)
            << "list_size " << c.size;
    }
}

TEST_F(Dispatch, ListAddressUsesFourMegabyteMask) {
    struct Case {
        std::uint32_t list_address;
        std::uint32_t image_offset;
    };
    for (const Case c : {Case{0x80100000, 0x100000}, Case{0x00500000, 0x100000},
                         Case{0xA0200008, 0x200008}, Case{0x7F300010, 0x300010}}) {
        poke(c.image_offset, op(Id::set_loop, 0, 0));
        poke(c.image_offset + 4, c.list_address);
        set_header(c.list_address, 8);
        extended::run_task(*state, host(), services);
        EXPECT_EQ(state->registers.loop_address, c.list_address);
        poke(c.image_offset, 0);
    }
}

// The walk reads the commands below the top of the 4 MB in one piece each and the
// rest word by word from offset 0 on: four commands with four separate effects, their
// list at, across and past the top of the 4 MB, folded down from above it, and at an
// offset that is no multiple of 8.
TEST_F(Dispatch, ListsAcrossTheTopOfTheFourMegabytesRunEveryCommandInOrder) {
    const std::vector<Cmd> list = {encode::set_buffers(0x11, 0x22, 0x33), encode::set_loop(0x44),
                                   encode::env_setup_volume(0x55, 0x66),
                                   encode::clear_buffer(0x100, 16)};
    for (const std::uint32_t at :
         {0x100003u, 0x100004u, 0x3FFFE0u, 0x3FFFE8u, 0x3FFFF0u, 0x3FFFF8u, 0x7FFFE8u, 0xBFFFF0u}) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::uint32_t a = at + 8 * static_cast<std::uint32_t>(i);
            for (std::uint32_t b = 0; b < 8; ++b) {
                const std::uint32_t word = b < 4 ? list[i].w0 : list[i].w1;
                rdram.data()[(a + b) & 0x3FFFFF] = static_cast<std::uint8_t>(word >> (8 * (b % 4)));
            }
        }
        set_samples(0x80, {1, 2, 3, 4, 5, 6, 7, 8});
        state->registers = {};
        set_header(at, static_cast<std::uint32_t>(8 * list.size()));
        run_task();
        EXPECT_EQ(state->registers.in_buffer, 0x11u) << std::hex << at;
        EXPECT_EQ(state->registers.buffer_count, 0x33u) << std::hex << at;
        EXPECT_EQ(state->registers.loop_address, 0x44u) << std::hex << at;
        EXPECT_EQ(state->registers.env_volume_0, 0x55) << std::hex << at;
        EXPECT_EQ(state->registers.env_volume_1, 0x66) << std::hex << at;
        EXPECT_EQ(samples(0x80, 8), std::vector<int>(8, 0)) << std::hex << at;
    }
}

// load_buffer from 0x00500000 is not folded like the list is: it reads offset 0x500000.
TEST_F(Dispatch, TransfersUseEightMegabyteMaskUnlikeTheList) {
    poke(0x100000, 0x11112222);
    poke(0x500000, 0x33334444);
    run({encode::load_buffer(0x20, 0x00500000, 4)});
    EXPECT_EQ(cell(0x10), 0x3333);
    EXPECT_EQ(cell(0x11), 0x4444);
}

TEST_F(Dispatch, ListPastTheMaskWrapsWordByWord) {
    // Command at 0x3FFFF8..0x3FFFFF, then the next one at offset 0.
    poke(0x3FFFF8, op(Id::set_loop, 0, 0));
    poke(0x3FFFFC, 0x1234);
    poke(0x000000, op(Id::set_buffers, 0, 0x40));
    poke(0x000004, AudioCommand::halves(0x80, 0x60));
    set_header(0x803FFFF8, 16);
    extended::run_task(*state, host(), services);
    EXPECT_EQ(state->registers.loop_address, 0x1234u);
    EXPECT_EQ(state->registers.in_buffer, 0x40u);
    EXPECT_EQ(state->registers.out_buffer, 0x80u);
    EXPECT_EQ(state->registers.buffer_count, 0x60u);
}

// Ids without a handler, probe_state among them, change nothing at all, envelope
// registers included, even with busy fields.
TEST_F(Dispatch, SkippedIdsChangeNothing) {
    fill_pattern();
    state->registers = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const ExtendedRegisters before = state->registers;
    auto dmem_before = std::make_unique<ExtendedDmem>(state->dmem);
    for (std::uint32_t id : {0u, 3u, 6u, 7u, 16u, 23u, 200u, 255u}) {
        for (std::uint32_t w1 : {0u, 0xFFFFFFFFu, 0x00000400u}) {
            place({{op(id, 0xFF, 0xFFFF), w1}});
            const std::vector<std::uint8_t> rdram_before = rdram;
            run_task();
            EXPECT_EQ(std::memcmp(&state->registers, &before, sizeof before), 0) << "id " << id;
            EXPECT_TRUE(dmem_equals(*dmem_before)) << "id " << id;
            EXPECT_EQ(first_change(rdram_before), -1) << "id " << id;
        }
    }
    run({{0, 0}});
    EXPECT_EQ(std::memcmp(&state->registers, &before, sizeof before), 0);
    EXPECT_TRUE(services.chunks.empty());
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_TRUE(services.files.empty());
}

TEST_F(Dispatch, MixGainUnderBothIds) {
    for (std::uint32_t id : {4u, 12u}) {
        set_samples(0x100, {1000, 1000});
        set_samples(0x200, {2000, -2000});
        // F = 1: 16 bytes; gain 0x4000 = one half; destination w1 low, source w1 high.
        run({{op(id, 1, 0x4000), AudioCommand::halves(0x400, 0x200)}});
        EXPECT_EQ(samples(0x100, 2), (std::vector<int>{2000, 0})) << "id " << id;
    }
}

TEST_F(Dispatch, RegistersCarryOverTasks) {
    run({{op(Id::set_buffers, 0, 0x120), AudioCommand::halves(0x340, 0x160)},
         {op(Id::set_loop, 0, 0), 0x80001230}});
    run({{op(Id::clear_buffer, 0, 0), 0}});  // an unrelated task in between
    EXPECT_EQ(state->registers.in_buffer, 0x120u);
    EXPECT_EQ(state->registers.out_buffer, 0x340u);
    EXPECT_EQ(state->registers.buffer_count, 0x160u);
    EXPECT_EQ(state->registers.loop_address, 0x80001230u);
}

TEST_F(Dispatch, PageMapWindowsAfterATask) {
    const auto base = reinterpret_cast<std::uintptr_t>(rdram.data());
    EXPECT_EQ(state->page_map.entries[0x80123], 0u);  // before the first task
    run({});
    struct Case {
        std::uint32_t entry;
        std::uintptr_t expected;
    };
    for (const Case c :
         {Case{0x00000, base}, Case{0x007FF, base}, Case{0x00800, base}, Case{0x0FFFE, base},
          Case{0x0FFFF, 0}, Case{0x80000, base - 0x80000000u}, Case{0x80123, base - 0x80000000u},
          Case{0x807FF, base - 0x80000000u}, Case{0x80800, 0}, Case{0xA0000, base - 0xA0000000u},
          Case{0xA07FF, base - 0xA0000000u}, Case{0xA0800, 0}, Case{0x90000, 0},
          Case{0xFFFFE, 0}}) {
        EXPECT_EQ(state->page_map.entries[c.entry], c.expected) << std::hex << c.entry;
    }
}

// The windows are written again only when they do not hold the task's image already:
// a task on another image, and InitiateAudio (which overwrites window 0 with its own
// image), must each make the next task refill them.
TEST_F(Dispatch, PageMapWindowsFollowTheImage) {
    std::vector<std::uint8_t> other(kRdramSize);
    const auto a = reinterpret_cast<std::uintptr_t>(rdram.data());
    const auto b = reinterpret_cast<std::uintptr_t>(other.data());
    set_header(0, 0);  // empty lists: only the windows change
    const auto task_on = [&](std::uintptr_t image) {
        extended::run_task(*state,
                           HostMemory{reinterpret_cast<std::uint8_t*>(image), dmem.data(), nullptr},
                           services);
    };
    struct Step {
        const char* what;
        std::uintptr_t initiate_with;  // 0: a task on task_image instead
        std::uintptr_t task_image;
        std::uintptr_t window_base;     // what every window entry then maps
        std::uintptr_t initiated_base;  // entry 0x00800 (InitiateAudio's, outside the windows)
    };
    for (const Step s : {Step{"task on A", 0, a, a, a}, Step{"task on B", 0, b, b, a},
                         Step{"task on B again", 0, b, b, a}, Step{"initiate on A", a, 0, 0, a},
                         Step{"task on B after initiate", 0, b, b, a},
                         Step{"initiate on B", b, 0, 0, b}, Step{"task on B", 0, b, b, b}}) {
        if (s.initiate_with != 0) {
            initiate(*state, reinterpret_cast<std::uint8_t*>(s.initiate_with));
            EXPECT_EQ(state->page_map.entries[0x007FF], s.initiate_with) << s.what;
            continue;
        }
        task_on(s.task_image);
        EXPECT_EQ(state->page_map.entries[0x00000], s.window_base) << s.what;
        EXPECT_EQ(state->page_map.entries[0x007FF], s.window_base) << s.what;
        EXPECT_EQ(state->page_map.entries[0x00800], s.initiated_base) << s.what;
        EXPECT_EQ(state->page_map.entries[0x80400], s.window_base - 0x80000000u) << s.what;
        EXPECT_EQ(state->page_map.entries[0xA07FF], s.window_base - 0xA0000000u) << s.what;
    }
    initiate(*state, rdram.data());
}

TEST_F(Dispatch, InitiateFillsFirst65535Entries) {
    auto fresh = std::make_unique<ExtendedState>();
    initiate(*fresh, rdram.data());
    const auto base = reinterpret_cast<std::uintptr_t>(rdram.data());
    EXPECT_EQ(fresh->page_map.entries[0], base);
    EXPECT_EQ(fresh->page_map.entries[65534], base);
    EXPECT_EQ(fresh->page_map.entries[65535], 0u);
}

// A log file whose writes and close the test can see.
struct WatchedFile {
    std::string written;
    bool closed = false;
};

TEST_F(Dispatch, Mixer2NoticeEveryTime) {
    std::vector<std::unique_ptr<WatchedFile>> logs;
    services.file_opener = [&logs](const char*, const char* mode) {
        logs.push_back(std::make_unique<WatchedFile>());
        cookie_io_functions_t io{};
        io.write = [](void* c, const char* buf, size_t size) -> ssize_t {
            static_cast<WatchedFile*>(c)->written.append(buf, size);
            return static_cast<ssize_t>(size);
        };
        io.close = [](void* c) {
            static_cast<WatchedFile*>(c)->closed = true;
            return 0;
        };
        return fopencookie(logs.back().get(), mode, io);
    };
    run({{op(Id::mixer2_notice, 0xFF, 0xFFFF), 0xFFFFFFFF},
         {op(Id::set_buffers, 0, 0x10), 0},
         {op(Id::mixer2_notice, 0, 0), 0}});
    ASSERT_EQ(services.boxes.size(), 2u);
    for (const auto& box : services.boxes) {
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.text, "mixer 2");
        EXPECT_EQ(box.caption, "HLE");
    }
    ASSERT_EQ(services.files.size(), 2u);
    for (const auto& [path, mode] : services.files) {
        EXPECT_EQ(path, "d:/RSPAUDIO.LOG.txt");
        EXPECT_EQ(mode, "at");
    }
    for (const auto& f : logs) {
        EXPECT_TRUE(f->closed);
        EXPECT_TRUE(f->written.empty());
    }
    EXPECT_EQ(state->registers.in_buffer, 0x10u);  // the list went on after the box
}

TEST_F(Dispatch, NoticeWithoutLogFileStillShowsBox) {
    services.file_opener = [](const char*, const char*) -> std::FILE* {
        return nullptr;
    };  // no drive
    run({{op(Id::mixer2_notice, 0, 0), 0}});
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, "mixer 2");
    EXPECT_EQ(services.files.size(), 1u);
}

TEST_F(Dispatch, NoticeTextIsBoundedTo1023Characters) {
    const std::string longer(3000, 'x');
    hle_notice(services, "%s-%d", longer.c_str(), 7);
    hle_notice(services, "voice %d of %s", 3, "eight");
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_EQ(services.boxes[0].text, std::string(1023, 'x'));
    EXPECT_EQ(services.boxes[1].text, "voice 3 of eight");
}

// A host that hands over only one of its two memories gets no task run: nothing is
// read through the missing one.
TEST_F(Dispatch, ATaskWithOnlyOneMemoryDoesNothing) {
    place({encode::set_buffers(0x100, 0x200, 0x300)});
    const ExtendedRegisters before = state->registers;
    extended::run_task(*state, HostMemory{rdram.data(), nullptr, nullptr}, services);
    extended::run_task(*state, HostMemory{nullptr, dmem.data(), nullptr}, services);
    EXPECT_EQ(std::memcmp(&state->registers, &before, sizeof before), 0);
    EXPECT_TRUE(services.chunks.empty());
}

}  // namespace
}  // namespace veld::extended::test
