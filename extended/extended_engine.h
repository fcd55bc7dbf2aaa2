// The extended command set engine: the task entry of the extended build, its command
// registers, working memory and page table, and the routines its commands share.
//
//   id  command            handler                       file
//    1  adpcm              handlers::adpcm               extended_voice.cpp
//    2  clear_buffer       handlers::clear_buffer        extended_buffers.cpp
//    4  mix_gain           handlers::mix_gain            extended_buffers.cpp
//    5  resample           handlers::resample            extended_voice.cpp
//    7  probe_state        handlers::probe_state         extended_dispatch.cpp
//    8  set_buffers        handlers::set_buffers         extended_buffers.cpp
//    9  duplicate_block    handlers::duplicate_block     extended_buffers.cpp
//   10  move_buffer        handlers::move_buffer         extended_buffers.cpp
//   11  load_upper         handlers::load_upper          extended_transfer.cpp
//   12  mix_gain_again     handlers::mix_gain            extended_buffers.cpp
//   13  interleave         handlers::interleave          extended_output.cpp
//   14  mixer2_notice      handlers::mixer2_notice       extended_dispatch.cpp
//   15  set_loop           handlers::set_loop            extended_buffers.cpp
//   17  decimate           handlers::decimate            extended_buffers.cpp
//   18  env_setup_ramp     handlers::env_setup_ramp      extended_envelope.cpp
//   19  env_mixer          handlers::env_mixer           extended_envelope.cpp
//   20  load_buffer        handlers::load_buffer         extended_transfer.cpp
//   21  save_buffer        handlers::save_buffer         extended_transfer.cpp
//   22  env_setup_volume   handlers::env_setup_volume    extended_envelope.cpp
//   any other id: handlers::skip (extended_dispatch.cpp)
//
// Ids, command words and encoders: extended/extended_commands.h. The table itself:
// handler_for() in extended_dispatch.cpp.
//
// The engine is plain functions over an ExtendedState; the plug-in holds one static
// instance and tests make their own. It talks to the world only through
// EngineServices.
#pragma once

#include <cstdint>

#include "abi/engine_services.h"
#include "extended/extended_layout.h"

namespace veld::extended {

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
    ExtendedDmem dmem;
    PageMap page_map;
    // The host base the three windows of page_map were last filled for by a task; 0
    // when none was, or when InitiateAudio has written the map since. Nothing but
    // initiate() and run_task() writes page_map, so while it holds the task's base the
    // windows already hold what a refill would write.
    std::uintptr_t windows_base;
    std::uint8_t* rdram;  // the host's image, kRdramSize bytes, as the last task gave it
    // Linear copy of interleaved frames whose range wraps past the top of dmem, so the
    // stream is always handed one contiguous run of bytes inside our own stores.
    std::uint16_t output_stage[kDmemCells];
};

// InitiateAudio: page_map entries 0..65534 = rdram.
void initiate(ExtendedState& state, std::uint8_t* rdram);

// ProcessAList: refresh the three page_map windows (unless they hold the task's base
// already) and run the task's whole list.
// The extended engine runs every list to its end and never refuses one.
TaskOutcome run_task(ExtendedState& state, const HostMemory& host, EngineServices& services);

// The two ways to RDRAM. Reads take the address modulo 8 MB; writes go through
// page_map (see the range rule in extended_layout.h).
std::uint32_t rdram_read_word(const ExtendedState& state, std::uint32_t address);
void rdram_write_word(ExtendedState& state, std::uint32_t address, std::uint32_t value);

// printf-style notice box, caption "HLE", after touching the log file.
void hle_notice(EngineServices& services, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The routines behind the commands, over the fields their handlers take; a refused
// call changes nothing.
void set_buffers(ExtendedRegisters& registers, std::uint32_t in, std::uint32_t out,
                 std::uint32_t count);
void load_words(ExtendedState& state, std::uint32_t dmem_offset, std::uint32_t address,
                std::uint32_t length);
void save_words(ExtendedState& state, std::uint32_t dmem_offset, std::uint32_t address,
                std::uint32_t length);
void clear_range(ExtendedState& state, std::uint32_t dmem_offset, std::uint32_t length);
void move_buffer(ExtendedState& state, std::uint32_t destination, std::uint32_t source,
                 std::uint32_t length);
void duplicate_block(ExtendedState& state, std::uint32_t destination, std::uint32_t source,
                     std::uint32_t blocks);
void decimate(ExtendedState& state, std::uint32_t destination, std::uint32_t source,
              std::uint32_t count);
void mix_gain(ExtendedState& state, std::uint32_t destination, std::uint32_t source,
              std::uint32_t length, std::int32_t gain);
// mix_gain's plain path, sample by sample with every cell wrapped: what mix_gain's one
// pass over runs that lie apart must leave too.
void mix_gain_exact(ExtendedState& state, std::uint32_t destination, std::uint32_t source,
                    std::uint32_t length, std::int32_t gain);
void env_setup_volume(ExtendedState& state, std::uint32_t volume_0, std::uint32_t volume_1);
// gain_0 and gain_1 as decode::env_setup_ramp forms them from the coarse and fine parts.
void env_setup_ramp(ExtendedState& state, std::int32_t gain_0, std::int32_t gain_1,
                    std::int32_t step_0, std::int32_t step_1);
void env_mixer(ExtendedState& state, std::uint32_t input, std::uint32_t out_1, std::uint32_t out_2,
               std::uint32_t out_3, std::uint32_t out_4, std::uint32_t count);
// env_mixer's plain path, in the console's order: sample by sample (a ramp in whole
// blocks of 8), every cell wrapped. env_mixer's 16-bit lanes must leave the same.
void env_mixer_exact(ExtendedState& state, std::uint32_t input, std::uint32_t out_1,
                     std::uint32_t out_2, std::uint32_t out_3, std::uint32_t out_4,
                     std::uint32_t count);
void adpcm(ExtendedState& state, bool cleared, bool loop, bool two_bit, std::uint32_t record);
void resample(ExtendedState& state, std::uint8_t flags, std::uint16_t speed, std::uint32_t record);
void interleave(ExtendedState& state, EngineServices& services, std::uint32_t output,
                std::uint32_t first, std::uint32_t second, std::uint32_t length);

}  // namespace veld::extended
