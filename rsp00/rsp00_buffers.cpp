// Buffer set-up and moves inside Rsp00Dmem: ids 0/7/12/14, 2, 8, 10 and 15.
#include <cstring>

#include "kernels/word_exchange.h"
#include "rsp00/rsp00_handlers.h"

namespace veld::rsp00::handlers {

// Ids 0, 7, 12 and 14: nothing, whatever the operands.
void do_nothing(Context&, CommandWord) {}

// Id 8: flags 0 sets in/out/count; any other flags the three aux outputs of the mixer.
void setbuff(Context& c, CommandWord w) {
    Rsp00State& s = c.state;
    if (w.flags() == 0) {
        s.in = w.w0_low();
        s.out = w.w1_high();
        s.count = w.w1_low();
    } else {
        s.aux_a = w.w0_low();
        s.aux_b = w.w1_high();
        s.aux_c = w.w1_low();
    }
}

// Id 2: exactly w1-low bytes set to zero from offset w0-low.
void clearbuff(Context& c, CommandWord w) {
    kernels::clear_bytes(c.state.dmem.store(), w.w0_low(), w.w1_low());
}

// Id 10: byte copy in ascending order, so a destination just above the source
// repeats the first bytes (the RSP's own loop does the same).
void dmemmov(Context& c, CommandWord w) {
    const kernels::CellStore d = c.state.dmem.store();
    const std::uint32_t source = w.w0_low();
    const std::uint32_t destination = w.w1_high();
    const std::uint32_t count = w.w1_low();
    if (d.holds_bytes(source, count) && d.holds_bytes(destination, count) &&
        kernels::ascending_copy_is_move(source, destination, count)) {
        // No wrap, and no byte is read after it was written: one memmove.
        std::memmove(d.bytes() + destination, d.bytes() + source, count);
        return;
    }
    for (std::uint32_t k = 0; k < count; ++k) d.set_byte(destination + k, d.byte(source + k));
}

// Id 15: only the low 16 bits of w1 are kept.
void setloop(Context& c, CommandWord w) {
    c.state.loop_address = w.w1_low();
}

}  // namespace veld::rsp00::handlers
