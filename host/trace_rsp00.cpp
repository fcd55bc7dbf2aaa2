// Descriptions of the rsp00 command set (ids 0 to 15; any higher id makes the
// engine refuse the list), from the set's own decode (rsp00/rsp00_commands.h).
// RDRAM addresses print as the engine uses them: loads and the ADPCM history masked
// with 0x3fffff (the raw field beside it when that differs), saves with 0x7fffff,
// envelope state whole.
#include "host/trace.h"
#include "rsp00/rsp00_commands.h"

namespace veld::host {
namespace {

using rsp00::CommandId;
using rsp00::CommandWord;
namespace decode = rsp00::decode;

// An address the engine masks: what it uses, and the raw field beside it when that
// differs.
std::string masked(const char* name, std::uint32_t used, std::uint32_t raw) {
    if (used == raw) return format("%s=0x%06x", name, used);
    return format("%s=0x%06x(w1=0x%08x)", name, used, raw);
}

// Each command's fields as the trace prints them, over what the set's decode cut
// (fields<decode::x, x> in the table below).
template <auto decode, auto print>
constexpr auto fields = print_decoded<CommandWord, decode, print>;

std::string adpcm(const AudioCommand& c) {
    const CommandWord w{c};
    const rsp00::AdpcmFields f = decode::adpcm(w);
    return format("flags=0x%02x ", f.flags) + masked("state", f.state, w.w1);
}
std::string clearbuff(const rsp00::ClearbuffFields& f) {
    return format("offset=0x%04x count=0x%04x", f.offset, f.count);
}
std::string envmixer(const rsp00::EnvmixerFields& f) {
    return format("flags=0x%02x state=0x%08x", f.flags, f.state);
}
std::string loadbuff(const rsp00::LoadbuffFields& f) {
    return format("rdram=0x%06x", f.address);
}
// The record's words are read masked to 4 MB (and stored whole): the read address.
std::string resample(const rsp00::ResampleFields& f) {
    return format("flags=0x%02x speed=0x%04x state=0x%06x", f.flags, f.speed, f.read_state);
}
std::string savebuff(const rsp00::SavebuffFields& f) {
    return format("rdram=0x%06x", f.address);
}
std::string setbuff(const rsp00::SetbuffFields& f) {
    if (!f.aux) return format("in=0x%04x out=0x%04x count=0x%04x", f.in, f.out, f.count);
    return format("flags=0x%02x aux_a=0x%04x aux_b=0x%04x aux_c=0x%04x", f.flags, f.aux_a, f.aux_b,
                  f.aux_c);
}
std::string setvol(const rsp00::SetvolFields& f) {
    return format("sub=%u value=0x%04x w1=0x%08x", f.sub, f.value, f.w1);
}
std::string dmemmov(const rsp00::DmemmovFields& f) {
    return format("source=0x%04x dest=0x%04x count=0x%04x", f.source, f.destination, f.count);
}
std::string loadadpcm(const rsp00::LoadadpcmFields& f) {
    return format("count=0x%04x rdram=0x%06x", f.count, f.address);
}
std::string interleave(const rsp00::InterleaveFields& f) {
    return format("left=0x%04x right=0x%04x", f.left, f.right);
}
std::string setloop(const rsp00::SetloopFields& f) {
    return format("loop=0x%04x", f.loop);
}
std::string refused(const AudioCommand& c) {
    const CommandWord w{c};
    return format("id=%u: list refused here", w.id());
}

// One case per id, no default: -Wswitch names an id the trace does not describe.
// Ids of 16 and more end the list.
CommandDescription describe(CommandId id) {
    switch (id) {
        case CommandId::none_0:
        case CommandId::none_7:
        case CommandId::none_12:
        case CommandId::none_14:
            return {"none", nullptr};
        case CommandId::adpcm:
            return {"rsp00_adpcm", adpcm};
        case CommandId::clearbuff:
            return {"rsp00_clearbuff", fields<decode::clearbuff, clearbuff>};
        case CommandId::envmixer:
            return {"rsp00_envmixer", fields<decode::envmixer, envmixer>};
        case CommandId::loadbuff:
            return {"rsp00_loadbuff", fields<decode::loadbuff, loadbuff>};
        case CommandId::resample:
            return {"rsp00_resample", fields<decode::resample, resample>};
        case CommandId::savebuff:
            return {"rsp00_savebuff", fields<decode::savebuff, savebuff>};
        case CommandId::setbuff:
            return {"rsp00_setbuff", fields<decode::setbuff, setbuff>};
        case CommandId::setvol:
            return {"rsp00_setvol", fields<decode::setvol, setvol>};
        case CommandId::dmemmov:
            return {"rsp00_dmemmov", fields<decode::dmemmov, dmemmov>};
        case CommandId::loadadpcm:
            return {"rsp00_loadadpcm", fields<decode::loadadpcm, loadadpcm>};
        case CommandId::interleave:
            return {"rsp00_interleave", fields<decode::interleave, interleave>};
        case CommandId::setloop:
            return {"rsp00_setloop", fields<decode::setloop, setloop>};
    }
    return {"refused", refused, true};
}

}  // namespace

const DescriptionTable& rsp00_descriptions() {
    static const DescriptionTable table =
        table_by_id<CommandDescription, DescriptionTable{}.size()>(describe);
    return table;
}

}  // namespace veld::host
