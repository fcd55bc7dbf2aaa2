// How rsp00 lists are spoken: the sixteen command ids (declared here and nowhere
// else), the command word the handlers read and an encoder for each command. The
// engine, veld-host's trace and demo, the benchmarks, the fuzz seeds and the tests
// all use it; docs/architecture.md says how a command is added.
#pragma once

#include <cstdint>

#include "abi/audio_command.h"

namespace veld::rsp00 {

// Every id below kCommandCount has a meaning (four do nothing); a list with a higher
// id is refused.
enum class CommandId : std::uint8_t {
    none_0 = 0,
    adpcm = 1,
    clearbuff = 2,
    envmixer = 3,
    loadbuff = 4,
    resample = 5,
    savebuff = 6,
    none_7 = 7,
    setbuff = 8,
    setvol = 9,
    dmemmov = 10,
    loadadpcm = 11,
    none_12 = 12,
    interleave = 13,
    none_14 = 14,
    setloop = 15,
};
inline constexpr std::uint32_t kCommandCount = 16;

// The fields the rsp00 handlers take: the shared ones, at the widths the engine's
// registers keep them.
struct CommandWord : AudioCommand {
    constexpr std::uint8_t id() const { return static_cast<std::uint8_t>(w0 >> 24); }
    constexpr std::uint8_t flags() const { return static_cast<std::uint8_t>(w0 >> 16); }
    constexpr std::uint16_t w0_low() const { return static_cast<std::uint16_t>(w0); }
    constexpr std::uint16_t w1_high() const { return static_cast<std::uint16_t>(w1 >> 16); }
    constexpr std::uint16_t w1_low() const { return static_cast<std::uint16_t>(w1); }
};

// setvol's sub-commands (its flags byte).
enum class SetvolSub : std::uint8_t {
    target_rate_0 = 0,  // w0 low: target; w1 low: rate / 8, w1 high 0: rate 1
    target_rate_1 = 2,  // w0 low: target; w1 low: rate / 8
    volume_0 = 4,       // w0 low: volume
    volume_1 = 6,
    gains = 8,  // w0 low: gain_1; w1 low: gain_0
};

// Where adpcm takes the history block from (its flags byte; 4 asks for 2-bit frames).
enum class AdpcmFrom : std::uint8_t { state = 0, cleared = 1, loop = 2 };
inline constexpr std::uint8_t kAdpcmTwoBit = 4;

// One encoder per command; each takes the fields as the handler reads them.
namespace encode {

constexpr AudioCommand word(CommandId id, std::uint32_t flags, std::uint32_t w0_low,
                            std::uint32_t w1) {
    return AudioCommand::pack(static_cast<std::uint32_t>(id), flags, w0_low, w1);
}
// Ids 0, 7, 12 and 14: nothing, whatever the operands.
constexpr AudioCommand none(CommandId id, std::uint32_t w1 = 0) {
    return word(id, 0, 0, w1);
}
// Decode count / 32 + 1 frames from `in` behind the history at `out`; the voice's
// history record lives at `state`.
constexpr AudioCommand adpcm(std::uint32_t flags, std::uint32_t state) {
    return word(CommandId::adpcm, flags, 0, state);
}
constexpr AudioCommand clearbuff(std::uint32_t offset, std::uint32_t count) {
    return word(CommandId::clearbuff, 0, offset, count);
}
// Flags bit 0 clear: load the envelope record at `state` first.
constexpr AudioCommand envmixer(std::uint32_t flags, std::uint32_t state) {
    return word(CommandId::envmixer, flags, 0, state);
}
constexpr AudioCommand loadbuff(std::uint32_t address) {
    return word(CommandId::loadbuff, 0, 0, address);
}
// Flags bit 0: a new voice. `speed` in 1/32768 input samples per output sample.
constexpr AudioCommand resample(std::uint32_t flags, std::uint32_t speed, std::uint32_t state) {
    return word(CommandId::resample, flags, speed, state);
}
constexpr AudioCommand savebuff(std::uint32_t address) {
    return word(CommandId::savebuff, 0, 0, address);
}
// Flags 0: the in/out/count registers.
constexpr AudioCommand setbuff(std::uint32_t in, std::uint32_t out, std::uint32_t count) {
    return word(CommandId::setbuff, 0, in, AudioCommand::halves(out, count));
}
// Any other flags: the mixer's three aux outputs.
constexpr AudioCommand setbuff_aux(std::uint32_t aux_a, std::uint32_t aux_b, std::uint32_t aux_c,
                                   std::uint32_t flags = 1) {
    return word(CommandId::setbuff, flags, aux_a, AudioCommand::halves(aux_b, aux_c));
}
constexpr AudioCommand setvol(SetvolSub sub, std::uint32_t value, std::uint32_t w1 = 0) {
    return word(CommandId::setvol, static_cast<std::uint32_t>(sub), value, w1);
}
constexpr AudioCommand dmemmov(std::uint32_t source, std::uint32_t destination,
                               std::uint32_t count) {
    return word(CommandId::dmemmov, 0, source, AudioCommand::halves(destination, count));
}
constexpr AudioCommand loadadpcm(std::uint32_t count, std::uint32_t address) {
    return word(CommandId::loadadpcm, 0, count, address);
}
constexpr AudioCommand interleave(std::uint32_t left, std::uint32_t right) {
    return word(CommandId::interleave, 0, 0, AudioCommand::halves(left, right));
}
constexpr AudioCommand setloop(std::uint32_t loop) {
    return word(CommandId::setloop, 0, 0, loop);
}

}  // namespace encode
}  // namespace veld::rsp00
