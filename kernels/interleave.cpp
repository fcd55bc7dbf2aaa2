// The interleave frame zipper both audio builds run.
#include "kernels/interleave.h"

#include "kernels/wide.h"

namespace veld::kernels {
namespace {

// The __restrict marks rest on the output meeting neither input; left and right may be the same
// array, as both are only read.
VELD_WIDE_KERNEL void zip_lanes(std::int16_t* __restrict out, const std::int16_t* __restrict left,
                                const std::int16_t* __restrict right, std::size_t frames) {
    // Fills 2 * frames cells of out: for 3 frames the last pass writes cells 4 and 5.
    for (std::size_t k = 0; k < frames; ++k) {
        out[2 * k] = unpin(left[k]);
        out[2 * k + 1] = unpin(right[k]);
    }
}

}  // namespace

void zip_frames(std::int16_t* out, const std::int16_t* left, const std::int16_t* right,
                std::size_t frames) {
    VELD_WIDE_CALL(zip_lanes, out, left, right, frames);
}

}  // namespace veld::kernels
