// Transfers between RDRAM and the engine's stores, all with the half-word exchange:
// ids 4, 6 and 11.
#include "kernels/word_exchange.h"
#include "rsp00/rsp00_commands.h"

namespace veld::rsp00 {

// Id 4: `count` bytes from RDRAM (w1 masked to 4 MB) to `in`.
void loadbuff(Context& c, Word w) {
    Rsp00State& s = c.state;
    kernels::load_exchanged(dmem_store(s), s.in, c.rdram, w.w1 & kernels::kRsp00LoadMask, s.count);
}

// Id 6: `count` bytes from `out` to RDRAM; this save masks to 8 MB, not 4.
void savebuff(Context& c, Word w) {
    Rsp00State& s = c.state;
    kernels::save_exchanged(dmem_store(s), s.out, c.rdram, w.w1 & 0x7fffff, s.count);
}

// Id 11: w0-low bytes of coefficients into the codebook from its first byte; the rest
// of the codebook stays.
void loadadpcm(Context& c, Word w) {
    if (w.w0_low() == 0) return;
    kernels::load_exchanged(codebook_store(c.state), 0, c.rdram, w.w1 & kernels::kRsp00LoadMask,
                            w.w0_low());
}

}  // namespace veld::rsp00
