// The extended command set engine: the task entry of the extended build, its command
// registers, working memory and page table, and every command it interprets.
//
// The engine is plain functions over an ExtendedState; the plug-in holds one static
// instance and tests make their own. It talks to the world only through
// EngineServices.
#pragma once

#include <cstdint>

#include "abi/engine_services.h"
#include "extended/extended_layout.h"

namespace veld::extended {

// Every command id the extended set gives a meaning to. Ids not named here (0, 3, 6,
// 16, 23..255) are skipped.
enum class ExtendedCommand : std::uint8_t {
    adpcm = 1,
    clear_buffer = 2,
    mix_gain = 4,
    resample = 5,
    probe_state = 7,
    set_buffers = 8,
    duplicate_block = 9,
    move_buffer = 10,
    load_upper = 11,
    mix_gain_again = 12,  // the same command under a second id
    interleave = 13,
    mixer2_notice = 14,
    set_loop = 15,
    decimate = 17,
    env_setup_ramp = 18,
    env_mixer = 19,
    load_buffer = 20,
    save_buffer = 21,
    env_setup_volume = 22,
};

// The command registers: zero at load, written only by their set-up commands and
// never reset by a task, so each task starts with what the previous one left.
struct ExtendedRegisters {
    std::uint32_t in_buffer;     // set_buffers: w0 low half
    std::uint32_t out_buffer;    // set_buffers: w1 high half
    std::uint32_t buffer_count;  // set_buffers: w1 low half
    std::uint32_t loop_address;  // set_loop: w1
    std::int32_t env_volume_0;   // env_setup_volume: w1 low half, 0..65535
    std::int32_t env_volume_1;   // env_setup_volume: w1 high half, 0..65535
    std::int32_t env_step_0;     // env_setup_ramp: w1 high half, signed
    std::int32_t env_step_1;     // env_setup_ramp: w1 low half, signed
    std::int32_t env_gain_0;     // env_setup_ramp: F * 256
    std::int32_t env_gain_1;     // env_setup_ramp: w0 low half signed + F * 256
};

struct ExtendedState {
    ExtendedRegisters registers;
    DmemImage dmem;
    PageMap page_map;
    std::uint8_t* rdram;  // the host's image, kRdramSize bytes, as the last task gave it
    // Linear copy of interleaved frames whose range wraps past the top of dmem, so the
    // stream is always handed one contiguous run of bytes inside our own stores.
    std::uint16_t output_stage[kDmemCells];
};

// InitiateAudio: page_map entries 0..65534 = rdram.
void extended_initiate(ExtendedState& state, std::uint8_t* rdram);

// ProcessAList: refresh the three page_map windows and run the task's whole list.
void run_extended_slist(ExtendedState& state, const HostMemory& host, EngineServices& services);

// The two ways to RDRAM. Reads take the address modulo 8 MB; writes go through
// page_map (see the range rule in extended_layout.h).
std::uint32_t rdram_read_word(const ExtendedState& state, std::uint32_t address);
void rdram_write_word(ExtendedState& state, std::uint32_t address, std::uint32_t value);

// printf-style notice box, caption "HLE", after touching the log file.
void hle_notice(EngineServices& services, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Shared transfer routines; a refused call changes nothing.
void load_words(ExtendedState& state, std::uint32_t dmem_offset, std::uint32_t address,
                std::uint32_t length);
void save_words(ExtendedState& state, std::uint32_t dmem_offset, std::uint32_t address,
                std::uint32_t length);
void clear_range(ExtendedState& state, std::uint32_t dmem_offset, std::uint32_t length);

// One handler per command, over the fields the dispatcher extracts.
void set_buffers(ExtendedState& state, std::uint32_t flags, std::uint32_t in, std::uint32_t out,
                 std::uint32_t count);
void set_loop(ExtendedState& state, std::uint32_t address);
void clear_buffer(ExtendedState& state, std::uint32_t offset, std::uint32_t length);
void move_buffer(ExtendedState& state, std::uint32_t destination, std::uint32_t source,
                 std::uint32_t length);
void duplicate_block(ExtendedState& state, std::uint32_t destination, std::uint32_t source,
                     std::uint32_t blocks);
void decimate(ExtendedState& state, std::uint32_t destination, std::uint32_t source,
              std::uint32_t count);
void mix_gain(ExtendedState& state, std::uint32_t destination, std::uint32_t source,
              std::uint32_t length, std::int32_t gain);
void load_buffer(ExtendedState& state, std::uint32_t dmem_offset, std::uint32_t address,
                 std::uint32_t length);
void load_upper(ExtendedState& state, std::uint32_t address, std::uint32_t length);
void save_buffer(ExtendedState& state, std::uint32_t dmem_offset, std::uint32_t address,
                 std::uint32_t length);
void adpcm(ExtendedState& state, std::uint32_t state_address, std::uint32_t flags,
           std::uint32_t input, std::uint32_t output, std::uint32_t length);
void resample(ExtendedState& state, std::uint32_t state_address, std::uint32_t flags,
              std::uint32_t speed, std::uint32_t input, std::uint32_t output, std::uint32_t length);
void env_setup_volume(ExtendedState& state, std::uint32_t volume_0, std::uint32_t volume_1);
void env_setup_ramp(ExtendedState& state, std::uint32_t flags, std::int32_t gain,
                    std::int32_t step_0, std::int32_t step_1);
void env_mixer(ExtendedState& state, std::uint32_t input, std::uint32_t out_1, std::uint32_t out_2,
               std::uint32_t out_3, std::uint32_t out_4, std::uint32_t count);
void interleave(ExtendedState& state, EngineServices& services, std::uint32_t output,
                std::uint32_t first, std::uint32_t second, std::uint32_t length);

}  // namespace veld::extended
