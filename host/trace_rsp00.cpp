// Descriptions of the rsp00 command set (ids 0 to 15; any higher id makes the
// engine refuse the list). RDRAM addresses print as the engine uses them: loads
// masked with 0x3fffff, saves with 0x7fffff, envelope state whole.
#include "host/trace.h"
#include "rsp00/rsp00_commands.h"

namespace veld::host {
namespace {

using rsp00::CommandId;
using F = AudioCommand;

std::string adpcm(const F& f) {
    return format("flags=0x%02x state=0x%08x", f.flags(), f.w1);
}
std::string clearbuff(const F& f) {
    return format("offset=0x%04x count=0x%04x", f.w0_low(), f.w1_low());
}
std::string envmixer(const F& f) {
    return format("flags=0x%02x state=0x%08x", f.flags(), f.w1);
}
std::string loadbuff(const F& f) {
    return format("rdram=0x%06x", f.w1 & 0x3fffff);
}
std::string resample(const F& f) {
    return format("flags=0x%02x speed=0x%04x state=0x%06x", f.flags(), f.w0_low(), f.w1 & 0x3fffff);
}
std::string savebuff(const F& f) {
    return format("rdram=0x%06x", f.w1 & 0x7fffff);
}
std::string setbuff(const F& f) {
    if (f.flags() == 0)
        return format("in=0x%04x out=0x%04x count=0x%04x", f.w0_low(), f.w1_high(), f.w1_low());
    return format("flags=0x%02x aux_a=0x%04x aux_b=0x%04x aux_c=0x%04x", f.flags(), f.w0_low(),
                  f.w1_high(), f.w1_low());
}
std::string setvol(const F& f) {
    return format("sub=%u value=0x%04x w1=0x%08x", f.flags(), f.w0_low(), f.w1);
}
std::string dmemmov(const F& f) {
    return format("source=0x%04x dest=0x%04x count=0x%04x", f.w0_low(), f.w1_high(), f.w1_low());
}
std::string loadadpcm(const F& f) {
    return format("count=0x%04x rdram=0x%06x", f.w0_low(), f.w1 & 0x3fffff);
}
std::string interleave(const F& f) {
    return format("left=0x%04x right=0x%04x", f.w1_high(), f.w1_low());
}
std::string setloop(const F& f) {
    return format("loop=0x%04x", f.w1_low());
}
std::string refused(const F& f) {
    return format("id=%u: list refused here", f.id());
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
            return {"rsp00_clearbuff", clearbuff};
        case CommandId::envmixer:
            return {"rsp00_envmixer", envmixer};
        case CommandId::loadbuff:
            return {"rsp00_loadbuff", loadbuff};
        case CommandId::resample:
            return {"rsp00_resample", resample};
        case CommandId::savebuff:
            return {"rsp00_savebuff", savebuff};
        case CommandId::setbuff:
            return {"rsp00_setbuff", setbuff};
        case CommandId::setvol:
            return {"rsp00_setvol", setvol};
        case CommandId::dmemmov:
            return {"rsp00_dmemmov", dmemmov};
        case CommandId::loadadpcm:
            return {"rsp00_loadadpcm", loadadpcm};
        case CommandId::interleave:
            return {"rsp00_interleave", interleave};
        case CommandId::setloop:
            return {"rsp00_setloop", setloop};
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
