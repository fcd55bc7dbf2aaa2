// The extended command set's vocabulary, the one place its ids are declared: the
// command ids, the command word its handlers read and one encoder per command, for
// the engine's table and everything that writes or reads extended lists. A new
// command: see docs/architecture.md (the compiler names a table that misses an id).
#pragma once

#include <cstdint>

#include "abi/audio_command.h"

namespace veld::extended {

// Every command id the set gives a meaning to. Ids not named here (0, 3, 6, 16,
// 23..255) are skipped.
enum class CommandId : std::uint8_t {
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
inline constexpr std::uint32_t kIdCount = 256;  // every id of the byte is dispatched

// The fields the extended handlers take, beyond the ones every set shares.
struct CommandWord : AudioCommand {
    static constexpr std::int32_t as_signed(std::uint32_t half) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(half));
    }
    constexpr std::int32_t signed_w0_low() const { return as_signed(w0_low()); }
    constexpr std::int32_t signed_w1_high() const { return as_signed(w1_high()); }
    constexpr std::int32_t signed_w1_low() const { return as_signed(w1_low()); }
    // Lengths and offsets that the flags byte counts in 16-byte units.
    constexpr std::uint32_t flags_units() const { return flags() * 16; }
    // load_buffer, save_buffer: 12-bit working-memory offset and length; load_upper's
    // length is the same low field.
    constexpr std::uint32_t dmem_field() const { return w0 & 0xFFF; }
    constexpr std::uint32_t length_field() const { return (w0 >> 12) & 0xFFF; }
    // env_mixer: the sample count in w0 bits 8..15 and the four outputs, one byte of
    // w1 each (output 1 at the top), in 16-byte units.
    constexpr std::uint32_t mixer_count() const { return (w0 >> 8) & 0xFF; }
    constexpr std::uint32_t mixer_output(unsigned k) const {
        return ((w1 >> (24 - 8 * (k - 1))) & 0xFF) * 16;
    }
};

// Where adpcm takes the history block from (flags bits 0 and 1; bit 2 asks for 2-bit
// frames).
enum class AdpcmFrom : std::uint8_t { state = 0, cleared = 1, loop = 2 };
inline constexpr std::uint8_t kAdpcmTwoBit = 4;

// One encoder per command; each takes the fields as the handler reads them. Lengths
// and offsets counted in 16-byte units are given in bytes (multiples of 16).
namespace encode {

constexpr AudioCommand word(CommandId id, std::uint32_t flags, std::uint32_t w0_low,
                            std::uint32_t w1) {
    return AudioCommand::pack(static_cast<std::uint32_t>(id), flags, w0_low, w1);
}
constexpr AudioCommand adpcm(std::uint32_t flags, std::uint32_t state) {
    return word(CommandId::adpcm, flags, 0, state);
}
constexpr AudioCommand clear_buffer(std::uint32_t offset, std::uint32_t length) {
    return word(CommandId::clear_buffer, 0, offset, length);
}
// destination += source * gain >> 15 over `length` bytes; id 12 is the same command.
constexpr AudioCommand mix_gain(std::uint32_t destination, std::uint32_t source,
                                std::uint32_t length, std::uint32_t gain,
                                CommandId id = CommandId::mix_gain) {
    return word(id, length / 16, gain, AudioCommand::halves(source, destination));
}
constexpr AudioCommand resample(std::uint32_t flags, std::uint32_t speed, std::uint32_t state) {
    return word(CommandId::resample, flags, speed, state);
}
constexpr AudioCommand probe_state() {
    return word(CommandId::probe_state, 0, 0, 0);
}
// Flags bit 3 marks values meant for another command: the registers stay.
constexpr AudioCommand set_buffers(std::uint32_t in, std::uint32_t out, std::uint32_t count,
                                   std::uint32_t flags = 0) {
    return word(CommandId::set_buffers, flags, in, AudioCommand::halves(out, count));
}
constexpr AudioCommand duplicate_block(std::uint32_t destination, std::uint32_t source,
                                       std::uint32_t blocks) {
    return word(CommandId::duplicate_block, blocks, source, AudioCommand::halves(destination, 0));
}
constexpr AudioCommand move_buffer(std::uint32_t destination, std::uint32_t source,
                                   std::uint32_t length) {
    return word(CommandId::move_buffer, 0, source, AudioCommand::halves(destination, length));
}
constexpr AudioCommand load_upper(std::uint32_t address, std::uint32_t length) {
    return word(CommandId::load_upper, 0, length & 0xFFF, address);
}
// `length` 0: the buffer count register's.
constexpr AudioCommand interleave(std::uint32_t out, std::uint32_t left, std::uint32_t right,
                                  std::uint32_t length = 0) {
    return word(CommandId::interleave, length / 16, out, AudioCommand::halves(left, right));
}
constexpr AudioCommand mixer2_notice() {
    return word(CommandId::mixer2_notice, 0, 0, 0);
}
constexpr AudioCommand set_loop(std::uint32_t address) {
    return word(CommandId::set_loop, 0, 0, address);
}
constexpr AudioCommand decimate(std::uint32_t destination, std::uint32_t source,
                                std::uint32_t count) {
    return word(CommandId::decimate, 0, count, AudioCommand::halves(source, destination));
}
// gain_0 = F * 256, gain_1 = fine + F * 256 (fine signed), then the two steps.
constexpr AudioCommand env_setup_ramp(std::uint32_t f, std::int32_t fine, std::int32_t step_0,
                                      std::int32_t step_1) {
    return word(CommandId::env_setup_ramp, f, static_cast<std::uint32_t>(fine),
                AudioCommand::halves(static_cast<std::uint32_t>(step_0),
                                     static_cast<std::uint32_t>(step_1)));
}
constexpr AudioCommand env_mixer(std::uint32_t input, std::uint32_t out_1, std::uint32_t out_2,
                                 std::uint32_t out_3, std::uint32_t out_4, std::uint32_t count) {
    return {(static_cast<std::uint32_t>(CommandId::env_mixer) << 24) |
                (((input / 16) & 0xFF) << 16) | ((count & 0xFF) << 8),
            (((out_1 / 16) & 0xFF) << 24) | (((out_2 / 16) & 0xFF) << 16) |
                (((out_3 / 16) & 0xFF) << 8) | ((out_4 / 16) & 0xFF)};
}
constexpr AudioCommand load_buffer(std::uint32_t dmem_offset, std::uint32_t address,
                                   std::uint32_t length) {
    return {(static_cast<std::uint32_t>(CommandId::load_buffer) << 24) | ((length & 0xFFF) << 12) |
                (dmem_offset & 0xFFF),
            address};
}
constexpr AudioCommand save_buffer(std::uint32_t dmem_offset, std::uint32_t address,
                                   std::uint32_t length) {
    return {(static_cast<std::uint32_t>(CommandId::save_buffer) << 24) | ((length & 0xFFF) << 12) |
                (dmem_offset & 0xFFF),
            address};
}
constexpr AudioCommand env_setup_volume(std::uint32_t volume_0, std::uint32_t volume_1) {
    return word(CommandId::env_setup_volume, 0, 0, AudioCommand::halves(volume_1, volume_0));
}

}  // namespace encode
}  // namespace veld::extended
