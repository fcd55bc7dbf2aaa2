// An rsp00 engine with its own state, an exactly sized RDRAM image, a host DMEM with
// the task header, and a recording double of the engine services.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "rsp00/rsp00_commands.h"
#include "rsp00/rsp00_engine.h"
#include "tests/kernels/test_support.h"

namespace veld::test {

using rsp00::Rsp00State;
using Id = rsp00::CommandId;

// w0 of a command, built by its id's name through the set's own packer.
constexpr std::uint32_t op(Id id, std::uint32_t flags, std::uint32_t low) {
    return rsp00::encode::word(id, flags, low, 0).w0;
}
// The same for id sweeps, refused ids among them.
constexpr std::uint32_t op(std::uint32_t id, std::uint32_t flags, std::uint32_t low) {
    return AudioCommand::pack(id, flags, low, 0).w0;
}

struct Rsp00Engine : ::testing::Test {
    // Heap-allocated, value-initialised (zero, as at load) and between guard regions,
    // like RDRAM and the host's DMEM: Rsp00Dmem is the record's last member, so a
    // stray write past it lands in the guard, and TearDown says so in a plain run.
    GuardedRecord<rsp00::Rsp00State> state;
    GuardedBytes rdram = make_rdram();
    GuardedBytes host_dmem{4096};
    RecordingServices services;
    int window_token = 0;
    std::uint32_t list_address = 0x100000;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> list;

    void SetUp() override {
        rsp00::initiate(*state, rdram.data());
        state->ucode_dumped = true;  // the dump has its own tests
        // Opens nothing: a dump that is offered a task stops at its first open.
        services.file_opener = [](const char*, const char*) -> std::FILE* { return nullptr; };
    }
    void TearDown() override {
        EXPECT_TRUE(rdram.untouched()) << "RDRAM: " << rdram.damage();
        EXPECT_TRUE(host_dmem.untouched()) << "host DMEM: " << host_dmem.damage();
        EXPECT_TRUE(state.untouched()) << "engine state: " << state.damage();
    }
    HostMemory host() { return {rdram.data(), host_dmem.data(), &window_token}; }
    void cmd(std::uint32_t w0, std::uint32_t w1 = 0) { list.emplace_back(w0, w1); }
    void cmd(AudioCommand c) { cmd(c.w0, c.w1); }
    // Writes the list at list_address and runs it as one task; the list is emptied.
    TaskOutcome run(std::uint32_t list_size = ~0u) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::uint32_t at = list_address + 8 * static_cast<std::uint32_t>(i);
            put_word(rdram, wrap_rdram(at), list[i].first);
            put_word(rdram, wrap_rdram(at + 4), list[i].second);
        }
        if (list_size == ~0u) list_size = 8 * static_cast<std::uint32_t>(list.size());
        put_word(host_dmem, 0xFF0, list_address);
        put_word(host_dmem, 0xFF4, list_size);
        list.clear();
        return rsp00::run_task(*state, host(), services);
    }
    std::uint8_t* dbytes() { return reinterpret_cast<std::uint8_t*>(state->dmem.cells.data()); }
    std::int16_t& cell(std::uint32_t byte_offset) {
        return state->dmem.cells[(byte_offset / 2) % 2048];
    }
    void setbuff(std::uint32_t in, std::uint32_t out, std::uint32_t count) {
        cmd(rsp00::encode::setbuff(in, out, count));
    }
};

}  // namespace veld::test
