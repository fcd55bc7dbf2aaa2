// Inside the rsp00 engine: the command ids, the command word and one handler per id.
#pragma once

#include <cstdint>

#include "abi/engine_services.h"
#include "rsp00/rsp00_command_ids.h"
#include "rsp00/rsp00_engine.h"

namespace veld::rsp00 {

// One 8-byte command: w0 then w1, each a native word of the RDRAM image.
struct Word {
    std::uint32_t w0;
    std::uint32_t w1;

    std::uint8_t id() const { return static_cast<std::uint8_t>(w0 >> 24); }
    std::uint8_t flags() const { return static_cast<std::uint8_t>(w0 >> 16); }
    std::uint16_t w0_low() const { return static_cast<std::uint16_t>(w0); }
    std::uint16_t w1_high() const { return static_cast<std::uint16_t>(w1 >> 16); }
    std::uint16_t w1_low() const { return static_cast<std::uint16_t>(w1); }
};

// What a handler works on.
struct Context {
    Rsp00State& state;
    std::uint8_t* rdram;  // kRdramSize bytes
    EngineServices& services;
};

using Handler = void (*)(Context&, Word);

// rsp00_buffers.cpp
void do_nothing(Context&, Word);
void setbuff(Context&, Word);
void clearbuff(Context&, Word);
void dmemmov(Context&, Word);
void setloop(Context&, Word);
// rsp00_transfer.cpp
void loadbuff(Context&, Word);
void savebuff(Context&, Word);
void loadadpcm(Context&, Word);
// rsp00_voice.cpp
void adpcm(Context&, Word);
void resample(Context&, Word);
// rsp00_envelope.cpp
void setvol(Context&, Word);
void envmixer(Context&, Word);
// rsp00_output.cpp
void interleave(Context&, Word);

// The envelope mix over DMEM byte offsets and a byte count; updates the registers.
void mix_envelope(Rsp00State& state, std::uint32_t in, std::uint32_t out, std::uint32_t aux_a,
                  std::uint32_t aux_b, std::uint32_t aux_c, std::uint32_t count);

}  // namespace veld::rsp00
