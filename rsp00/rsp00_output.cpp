// Id 13: the left and right mix buffers joined into stereo frames at `out` and handed
// to the stream.
#include <algorithm>
#include <cstring>

#include "kernels/wide.h"
#include "rsp00/rsp00_commands.h"

namespace veld::rsp00 {
namespace {

// The one value a 16-bit stream sample may not take.
inline std::int16_t unpin(std::int16_t v) {
    return v == -32768 ? std::int16_t{-32767} : v;
}

// Frame k := l[k], r[k], unpinned; the runs do not meet.
VELD_WIDE_KERNEL void zip_frames(std::int16_t* __restrict o, const std::int16_t* __restrict l,
                                 const std::int16_t* __restrict r, std::size_t frames) {
    for (std::size_t k = 0; k < frames; ++k) {
        o[2 * k] = unpin(l[k]);
        o[2 * k + 1] = unpin(r[k]);
    }
}

}  // namespace

// Frame k takes the sample at L + 2k first (left) and R + 2k second, written in place
// at out + 4k, so an input the output has already reached yields written values.
// An odd `count` makes a last frame of which the stream gets the whole: both halves,
// 4 bytes a frame, so left and right stay aligned in the ring.
void interleave(Context& c, Word w) {
    Rsp00State& s = c.state;
    const std::uint32_t frames = (s.count + 1u) / 2u;
    if (frames == 0) return;
    const kernels::CellStore d = dmem_store(s);
    const std::uint32_t left = w.w1_high();
    const std::uint32_t right = w.w1_low();
    const std::uint32_t out = s.out;
    const std::uint32_t bytes = 4 * frames;

    const bool inside = d.holds_bytes(out, bytes);
    if (inside && ((left | right | out) & 1) == 0 && d.holds_bytes(left, 2 * frames) &&
        d.holds_bytes(right, 2 * frames) &&
        (out + bytes <= std::min(left, right) || out >= std::max(left, right) + 2 * frames)) {
        // Aligned, unwrapped and apart: a plain zip over cells.
        zip_frames(d.cells + out / 2, d.cells + left / 2, d.cells + right / 2, frames);
    } else {
        for (std::uint32_t k = 0; k < frames; ++k) {
            d.set_sample_at_byte(out + 4 * k, unpin(d.sample_at_byte(left + 2 * k)));
            d.set_sample_at_byte(out + 4 * k + 2, unpin(d.sample_at_byte(right + 2 * k)));
        }
    }

    if (inside) {
        c.services.append(d.bytes() + out, bytes);
        return;
    }
    // The frames wrapped round the end of DmemImage: the stream gets them in order.
    for (std::uint32_t b = 0; b < bytes; ++b) s.stage[b] = d.byte(out + b);
    c.services.append(s.stage.data(), bytes);
}

}  // namespace veld::rsp00
