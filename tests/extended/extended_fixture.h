// Test bench for the extended engine: an RDRAM image of exactly kRdramSize bytes, a
// host DMEM with the task header, a fresh ExtendedState and the recording double of
// EngineServices.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "extended/extended_commands.h"
#include "extended/extended_engine.h"
#include "tests/support/guarded.h"
#include "tests/support/recording_services.h"

namespace veld::extended::test {

using veld::test::RecordingServices;

using Cmd = AudioCommand;
using Id = CommandId;
namespace encode = extended::encode;

// w0 of a command, built by its id's name through the set's own packer.
constexpr std::uint32_t op(Id id, std::uint32_t flags, std::uint32_t low) {
    return encode::word(id, flags, low, 0).w0;
}
// The same for id sweeps, unnamed ids among them.
constexpr std::uint32_t op(std::uint32_t id, std::uint32_t flags, std::uint32_t low) {
    return AudioCommand::pack(id, flags, low, 0).w0;
}

class ExtendedBench : public ::testing::Test {
  protected:
    static constexpr std::uint32_t kListAt = 0x3F0000;  // where run() places its lists

    // RDRAM, the host's DMEM and the engine's state (its DmemImage last) between guard
    // regions: every test also shows that nothing outside them was written.
    veld::test::GuardedBytes rdram{kRdramSize};
    veld::test::GuardedBytes dmem{4096};
    veld::test::GuardedRecord<ExtendedState> state;
    RecordingServices services;

    void SetUp() override { initiate(*state, rdram.data()); }
    void TearDown() override {
        EXPECT_TRUE(rdram.untouched()) << "RDRAM: " << rdram.damage();
        EXPECT_TRUE(dmem.untouched()) << "host DMEM: " << dmem.damage();
        EXPECT_TRUE(state.untouched()) << "engine state: " << state.damage();
    }

    HostMemory host() { return HostMemory{rdram.data(), dmem.data(), nullptr}; }

    void set_header(std::uint32_t list_address, std::uint32_t list_size) {
        set_host_word(dmem.data(), 0xFF0, list_address);
        set_host_word(dmem.data(), 0xFF4, list_size);
    }
    // Console words of RDRAM (host order at aligned offsets).
    void poke(std::uint32_t offset, std::uint32_t v) { set_host_word(rdram.data(), offset, v); }
    std::uint32_t peek(std::uint32_t offset) const { return host_word(rdram.data(), offset); }

    // Writes the commands at kListAt and the header that names them.
    void place(const std::vector<Cmd>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            poke(kListAt + 8 * static_cast<std::uint32_t>(i), list[i].w0);
            poke(kListAt + 8 * static_cast<std::uint32_t>(i) + 4, list[i].w1);
        }
        set_header(kListAt, static_cast<std::uint32_t>(8 * list.size()));
    }
    void run_task() { extended::run_task(*state, host(), services); }
    void run(const std::vector<Cmd>& list) {
        place(list);
        run_task();
    }
    // Offset of the first RDRAM byte that differs from `before`, or -1.
    long first_change(const std::vector<std::uint8_t>& before) const {
        const auto m = std::mismatch(rdram.begin(), rdram.end(), before.begin());
        return m.first == rdram.end() ? -1 : static_cast<long>(m.first - rdram.begin());
    }

    std::uint16_t& cell(std::uint32_t k) { return state->dmem.cells[k & 0xFFFF]; }
    std::int16_t sample(std::uint32_t k) { return static_cast<std::int16_t>(cell(k)); }
    void set_samples(std::uint32_t first, const std::vector<int>& v) {
        for (std::size_t i = 0; i < v.size(); ++i)
            cell(first + static_cast<std::uint32_t>(i)) = static_cast<std::uint16_t>(v[i]);
    }
    std::vector<int> samples(std::uint32_t first, std::uint32_t n) {
        std::vector<int> out;
        for (std::uint32_t i = 0; i < n; ++i) out.push_back(sample(first + i));
        return out;
    }
    // Fills every cell with a pattern that no command here produces by accident.
    void fill_pattern() {
        for (std::uint32_t k = 0; k < kDmemCells; ++k)
            state->dmem.cells[k] = static_cast<std::uint16_t>(k * 0x9E37u + 0x1234u);
    }
    bool dmem_equals(const ExtendedDmem& other) const {
        return std::memcmp(&state->dmem, &other, sizeof other) == 0;
    }
};

}  // namespace veld::extended::test
