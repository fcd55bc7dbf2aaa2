// Descriptions of the extended command set (ids 1 to 22; the rest are skipped), from
// the set's own decode (extended/extended_commands.h).
// RDRAM addresses print as the engine reads them: the image offset a & 0x7FFFFF.
// Saves go through the engine's page map, which maps the 0x00000000,
// 0x80000000 and 0xA0000000 windows the same way; other addresses are marked.
#include "extended/extended_commands.h"
#include "host/trace.h"

namespace veld::host {
namespace {

using extended::CommandId;
using extended::CommandWord;
namespace decode = extended::decode;

std::string read_address(std::uint32_t a) {
    return format("rdram=0x%06x", a & extended::kImageMask);
}
std::string write_address(std::uint32_t a) {
    if (extended::in_page_windows(a)) return read_address(a);
    return format("rdram=0x%08x(outside the image windows)", a);
}

// Each command's fields as the trace prints them, over what the set's decode cut
// (fields<decode::x, x> in the table below).
template <auto decode, auto print>
constexpr auto fields = print_decoded<CommandWord, decode, print>;

std::string adpcm(const extended::AdpcmFields& f) {
    return format("flags=0x%02x state=0x%06x", f.flags, f.state & extended::kImageMask);
}
std::string clear_buffer(const extended::ClearBufferFields& f) {
    return format("offset=0x%04x length=0x%04x", f.offset, f.length);
}
std::string mix_gain(const extended::MixGainFields& f) {
    return format("dest=0x%04x source=0x%04x length=0x%04x gain=%d", f.destination, f.source,
                  f.length, f.gain);
}
std::string resample(const extended::ResampleFields& f) {
    return format("flags=0x%02x speed=0x%04x state=0x%06x", f.flags, f.speed,
                  f.state & extended::kImageMask);
}
std::string set_buffers(const extended::SetBuffersFields& f) {
    if (f.ignored)
        return format("flags=0x%02x ignored=0x%04x,0x%04x,0x%04x", f.flags, f.in, f.out, f.count);
    return format("in=0x%04x out=0x%04x count=0x%04x", f.in, f.out, f.count);
}
std::string duplicate_block(const extended::DuplicateBlockFields& f) {
    return format("dest=0x%04x source=0x%04x blocks=%u", f.destination, f.source, f.blocks);
}
std::string move_buffer(const extended::MoveBufferFields& f) {
    return format("dest=0x%04x source=0x%04x length=0x%04x", f.destination, f.source, f.length);
}
std::string load_upper(const extended::LoadUpperFields& f) {
    return read_address(f.address) + format(" length=0x%03x", f.length);
}
std::string interleave(const extended::InterleaveFields& f) {
    const std::string length =
        f.length == 0 ? std::string("length=count") : format("length=0x%04x", f.length);
    return format("out=0x%04x left=0x%04x right=0x%04x ", f.out, f.left, f.right) + length;
}
std::string set_loop(const extended::SetLoopFields& f) {
    return format("loop=0x%08x", f.address);
}
std::string decimate(const extended::DecimateFields& f) {
    return format("dest=0x%04x source=0x%04x count=0x%04x", f.destination, f.source, f.count);
}
std::string env_setup_ramp(const extended::EnvSetupRampFields& f) {
    return format("gain_0=0x%04x gain_1=%d step_0=%d step_1=%d", f.gain_0, f.gain_1, f.step_0,
                  f.step_1);
}
std::string env_mixer(const extended::EnvMixerFields& f) {
    return format("in=0x%04x out=0x%04x,0x%04x,0x%04x,0x%04x count=%u", f.input, f.out_1, f.out_2,
                  f.out_3, f.out_4, f.count);
}
std::string load_buffer(const extended::TransferFields& f) {
    return format("dmem=0x%03x length=0x%03x ", f.dmem, f.length) + read_address(f.address);
}
std::string save_buffer(const extended::TransferFields& f) {
    return format("dmem=0x%03x length=0x%03x ", f.dmem, f.length) + write_address(f.address);
}
std::string env_setup_volume(const extended::EnvSetupVolumeFields& f) {
    return format("volume_0=0x%04x volume_1=0x%04x", f.volume_0, f.volume_1);
}

// One case per named id, no default: -Wswitch names an id the trace does not
// describe. Every other id is skipped.
CommandDescription describe(CommandId id) {
    switch (id) {
        case CommandId::adpcm:
            return {"adpcm", fields<decode::adpcm, adpcm>};
        case CommandId::clear_buffer:
            return {"clear_buffer", fields<decode::clear_buffer, clear_buffer>};
        case CommandId::mix_gain:
        case CommandId::mix_gain_again:
            return {"mix_gain", fields<decode::mix_gain, mix_gain>};
        case CommandId::resample:
            return {"resample", fields<decode::resample, resample>};
        case CommandId::probe_state:
            return {"probe_state", nullptr};
        case CommandId::set_buffers:
            return {"set_buffers", fields<decode::set_buffers, set_buffers>};
        case CommandId::duplicate_block:
            return {"duplicate_block", fields<decode::duplicate_block, duplicate_block>};
        case CommandId::move_buffer:
            return {"move_buffer", fields<decode::move_buffer, move_buffer>};
        case CommandId::load_upper:
            return {"load_upper", fields<decode::load_upper, load_upper>};
        case CommandId::interleave:
            return {"interleave", fields<decode::interleave, interleave>};
        case CommandId::mixer2_notice:
            return {"mixer2_notice", nullptr};
        case CommandId::set_loop:
            return {"set_loop", fields<decode::set_loop, set_loop>};
        case CommandId::decimate:
            return {"decimate", fields<decode::decimate, decimate>};
        case CommandId::env_setup_ramp:
            return {"env_setup_ramp", fields<decode::env_setup_ramp, env_setup_ramp>};
        case CommandId::env_mixer:
            return {"env_mixer", fields<decode::env_mixer, env_mixer>};
        case CommandId::load_buffer:
            return {"load_buffer", fields<decode::load_buffer, load_buffer>};
        case CommandId::save_buffer:
            return {"save_buffer", fields<decode::save_buffer, save_buffer>};
        case CommandId::env_setup_volume:
            return {"env_setup_volume", fields<decode::env_setup_volume, env_setup_volume>};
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
