// Descriptions of the extended command set (ids 1 to 22; the rest are skipped).
// RDRAM addresses print as the engine reads them: the image offset a & 0x7FFFFF.
// Saves go through the engine's page map, which maps the 0x00000000,
// 0x80000000 and 0xA0000000 windows the same way; other addresses are marked.
#include "extended/extended_commands.h"
#include "host/trace.h"

namespace veld::host {
namespace {

using extended::CommandId;
using F = AudioCommand;

std::int32_t s16(std::uint32_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

std::string read_address(std::uint32_t a) {
    return format("rdram=0x%06x", a & 0x7FFFFF);
}
std::string write_address(std::uint32_t a) {
    const std::uint32_t window = a >> 23;
    if (window == 0 || window == (0x80000000u >> 23) || window == (0xA0000000u >> 23))
        return read_address(a);
    return format("rdram=0x%08x(outside the image windows)", a);
}

std::string adpcm(const F& f) {
    return format("flags=0x%02x state=0x%06x", f.flags(), f.w1 & 0x7FFFFF);
}
std::string clear_buffer(const F& f) {
    return format("offset=0x%04x length=0x%04x", f.w0_low(), f.w1_low());
}
std::string mix_gain(const F& f) {
    return format("dest=0x%04x source=0x%04x length=0x%04x gain=%d", f.w1_low(), f.w1_high(),
                  f.flags() * 16, s16(f.w0_low()));
}
std::string resample(const F& f) {
    return format("flags=0x%02x speed=0x%04x state=0x%06x", f.flags(), f.w0_low(), f.w1 & 0x7FFFFF);
}
std::string set_buffers(const F& f) {
    if ((f.flags() & 8) != 0)
        return format("flags=0x%02x ignored=0x%04x,0x%04x,0x%04x", f.flags(), f.w0_low(),
                      f.w1_high(), f.w1_low());
    return format("in=0x%04x out=0x%04x count=0x%04x", f.w0_low(), f.w1_high(), f.w1_low());
}
std::string duplicate_block(const F& f) {
    return format("dest=0x%04x source=0x%04x blocks=%u", f.w1_high(), f.w0_low(), f.flags());
}
std::string move_buffer(const F& f) {
    return format("dest=0x%04x source=0x%04x length=0x%04x", f.w1_high(), f.w0_low(), f.w1_low());
}
std::string load_upper(const F& f) {
    return read_address(f.w1) + format(" length=0x%03x", f.w0 & 0xFFF);
}
std::string interleave(const F& f) {
    const std::string length =
        f.flags() == 0 ? std::string("length=count") : format("length=0x%04x", f.flags() * 16);
    return format("out=0x%04x left=0x%04x right=0x%04x ", f.w0_low(), f.w1_high(), f.w1_low()) +
           length;
}
std::string set_loop(const F& f) {
    return format("loop=0x%08x", f.w1);
}
std::string decimate(const F& f) {
    return format("dest=0x%04x source=0x%04x count=0x%04x", f.w1_low(), f.w1_high(), f.w0_low());
}
std::string env_setup_ramp(const F& f) {
    return format("gain_0=0x%04x gain_1=%d step_0=%d step_1=%d", f.flags() * 256,
                  s16(f.w0_low()) + static_cast<std::int32_t>(f.flags() * 256), s16(f.w1_high()),
                  s16(f.w1_low()));
}
std::string env_mixer(const F& f) {
    return format("in=0x%04x out=0x%04x,0x%04x,0x%04x,0x%04x count=%u", f.flags() * 16,
                  (f.w1 >> 24) * 16, ((f.w1 >> 16) & 0xFF) * 16, ((f.w1 >> 8) & 0xFF) * 16,
                  (f.w1 & 0xFF) * 16, (f.w0 >> 8) & 0xFF);
}
std::string load_buffer(const F& f) {
    return format("dmem=0x%03x length=0x%03x ", f.w0 & 0xFFF, (f.w0 >> 12) & 0xFFF) +
           read_address(f.w1);
}
std::string save_buffer(const F& f) {
    return format("dmem=0x%03x length=0x%03x ", f.w0 & 0xFFF, (f.w0 >> 12) & 0xFFF) +
           write_address(f.w1);
}
std::string env_setup_volume(const F& f) {
    return format("volume_0=0x%04x volume_1=0x%04x", f.w1_low(), f.w1_high());
}

// One case per named id, no default: -Wswitch names an id the trace does not
// describe. Every other id is skipped.
CommandDescription describe(CommandId id) {
    switch (id) {
        case CommandId::adpcm:
            return {"adpcm", adpcm};
        case CommandId::clear_buffer:
            return {"clear_buffer", clear_buffer};
        case CommandId::mix_gain:
        case CommandId::mix_gain_again:
            return {"mix_gain", mix_gain};
        case CommandId::resample:
            return {"resample", resample};
        case CommandId::probe_state:
            return {"probe_state", nullptr};
        case CommandId::set_buffers:
            return {"set_buffers", set_buffers};
        case CommandId::duplicate_block:
            return {"duplicate_block", duplicate_block};
        case CommandId::move_buffer:
            return {"move_buffer", move_buffer};
        case CommandId::load_upper:
            return {"load_upper", load_upper};
        case CommandId::interleave:
            return {"interleave", interleave};
        case CommandId::mixer2_notice:
            return {"mixer2_notice", nullptr};
        case CommandId::set_loop:
            return {"set_loop", set_loop};
        case CommandId::decimate:
            return {"decimate", decimate};
        case CommandId::env_setup_ramp:
            return {"env_setup_ramp", env_setup_ramp};
        case CommandId::env_mixer:
            return {"env_mixer", env_mixer};
        case CommandId::load_buffer:
            return {"load_buffer", load_buffer};
        case CommandId::save_buffer:
            return {"save_buffer", save_buffer};
        case CommandId::env_setup_volume:
            return {"env_setup_volume", env_setup_volume};
    }
    return {"skipped", nullptr};
}

}  // namespace

const DescriptionTable& extended_descriptions() {
    static const DescriptionTable table =
        table_by_id<CommandDescription, DescriptionTable{}.size()>(describe);
    return table;
}

}  // namespace veld::host
