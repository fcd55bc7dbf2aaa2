// Descriptions of the rsp00 command set (ids 0 to 15; any higher id makes the
// engine refuse the list). RDRAM addresses print as the engine uses them: loads
// masked with 0x3fffff, saves with 0x7fffff, envelope state whole.
#include "host/trace.h"

namespace veld::host {
namespace {

enum Rsp00Command : std::uint8_t {
    kNone0 = 0,
    kAdpcm = 1,
    kClearBuff = 2,
    kEnvMixer = 3,
    kLoadBuff = 4,
    kResample = 5,
    kSaveBuff = 6,
    kNone7 = 7,
    kSetBuff = 8,
    kSetVol = 9,
    kDmemMov = 10,
    kLoadAdpcm = 11,
    kNone12 = 12,
    kInterleave = 13,
    kNone14 = 14,
    kSetLoop = 15,
    kFirstRefused = 16,
};

using F = CommandFields;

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

DescriptionTable build() {
    DescriptionTable t{};
    for (std::size_t id = kFirstRefused; id < t.size(); ++id) t[id] = {"refused", refused, true};
    t[kNone0] = {"none", nullptr};
    t[kAdpcm] = {"rsp00_adpcm", adpcm};
    t[kClearBuff] = {"rsp00_clearbuff", clearbuff};
    t[kEnvMixer] = {"rsp00_envmixer", envmixer};
    t[kLoadBuff] = {"rsp00_loadbuff", loadbuff};
    t[kResample] = {"rsp00_resample", resample};
    t[kSaveBuff] = {"rsp00_savebuff", savebuff};
    t[kNone7] = {"none", nullptr};
    t[kSetBuff] = {"rsp00_setbuff", setbuff};
    t[kSetVol] = {"rsp00_setvol", setvol};
    t[kDmemMov] = {"rsp00_dmemmov", dmemmov};
    t[kLoadAdpcm] = {"rsp00_loadadpcm", loadadpcm};
    t[kNone12] = {"none", nullptr};
    t[kInterleave] = {"rsp00_interleave", interleave};
    t[kNone14] = {"none", nullptr};
    t[kSetLoop] = {"rsp00_setloop", setloop};
    return t;
}

}  // namespace

const DescriptionTable& rsp00_descriptions() {
    static const DescriptionTable table = build();
    return table;
}

}  // namespace veld::host
