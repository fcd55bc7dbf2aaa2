// The per-voice kernels: ADPCM decoding (id 1) and resampling (id 5).
#include "kernels/adpcm.h"
#include "kernels/resample.h"
#include "rsp00/rsp00_commands.h"

namespace veld::rsp00 {

// Id 1: decode count/32 + 1 frames from `in` behind the history block at `out`;
// the voice's history lives at w1.
void adpcm(Context& c, Word w) {
    Rsp00State& s = c.state;
    const kernels::Rsp00AdpcmArgs args{w.flags(), w.w1, s.in, s.out, s.count, s.loop_address};
    kernels::rsp00_adpcm(dmem_store(s), codebook_store(s), c.rdram, c.services, args);
}

// Id 5: resample `in` into `out` at speed w0-low; the ResampleState lives at w1.
void resample(Context& c, Word w) {
    Rsp00State& s = c.state;
    kernels::Rsp00ResampleRdram rdram(c.rdram);
    const kernels::ResampleArgs args{w.w1, s.in, s.out, s.count, w.flags(), w.w0_low()};
    kernels::resample(dmem_store(s), args, rdram);
}

}  // namespace veld::rsp00
