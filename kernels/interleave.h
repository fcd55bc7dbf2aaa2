// Stereo frames as both audio builds hand them to the stream: left and right 16-bit
// samples side by side, with the one value a stream sample may not take moved up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veld::kernels {

// -32768 is written as -32767: the console's interleave never emits it.
constexpr std::int16_t unpin(std::int16_t v) {
    return v == -32768 ? std::int16_t{-32767} : v;
}

// Pure kernel: frame k := unpin(left[k]), unpin(right[k]) for k < frames. The output
// must meet neither input.
void zip_frames(std::int16_t* out, const std::int16_t* left, const std::int16_t* right,
                std::size_t frames);

}  // namespace veld::kernels
