// Where samples leave the engine: stereo frames handed to the stream.
#include <bit>
#include <cstring>

#include "extended/extended_engine.h"
#include "kernels/wide.h"

namespace veld::extended {
namespace {

// Frame k := left[k], right[k], -32768 written as -32767; the runs do not meet.
VELD_WIDE_KERNEL void zip_frames(std::uint16_t* __restrict zipped,
                                 const std::uint16_t* __restrict left,
                                 const std::uint16_t* __restrict right, std::size_t frames) {
    for (std::size_t k = 0; k < frames; ++k) {
        zipped[2 * k] = left[k] == 0x8000 ? 0x8001 : left[k];
        zipped[2 * k + 1] = right[k] == 0x8000 ? 0x8001 : right[k];
    }
}

}  // namespace

// The stream takes 16-bit little-endian samples; the cells are host-order values.
static_assert(std::endian::native == std::endian::little);

// c = length / 2 frames of first-input then second-input sample; -32768 becomes -32767.
// Inputs are read as the loop goes, so an output that overlaps an input reads frames
// it has already written.
void interleave(ExtendedState& state, EngineServices& services, std::uint32_t output,
                std::uint32_t first, std::uint32_t second, std::uint32_t length) {
    DmemImage& m = state.dmem;
    const std::uint32_t frames = length >> 1;
    const std::uint32_t out = output >> 1;
    auto bounded = [](std::uint16_t v) -> std::uint16_t { return v == 0x8000 ? 0x8001 : v; };
    const std::uint32_t a = DmemImage::index(first >> 1);
    const std::uint32_t b = DmemImage::index(second >> 1);
    const std::uint32_t o = DmemImage::index(out);
    const auto apart = [](std::uint32_t x, std::uint32_t xn, std::uint32_t y, std::uint32_t yn) {
        return x + xn <= kDmemCells && y + yn <= kDmemCells && (x + xn <= y || y + yn <= x);
    };
    if (apart(o, 2 * frames, a, frames) && apart(o, 2 * frames, b, frames)) {
        // The output meets neither input: a plain zip.
        zip_frames(m.cells + o, m.cells + a, m.cells + b, frames);
    } else {
        for (std::uint32_t k = 0; k < frames; ++k) {
            m.at(out + 2 * k) = bounded(m.at((first >> 1) + k));
            m.at(out + 2 * k + 1) = bounded(m.at((second >> 1) + k));
        }
    }
    const std::uint32_t bytes = 4 * frames;
    const std::uint32_t start = DmemImage::index(out);
    if (start + 2 * frames <= kDmemCells) {
        services.append(&m.cells[start], bytes);
        return;
    }
    // The frames wrapped past the top of the image: hand them over in one piece.
    const std::uint32_t head = kDmemCells - start;
    std::memcpy(state.output_stage, &m.cells[start], 2 * head);
    std::memcpy(state.output_stage + head, m.cells, 2 * (2 * frames - head));
    services.append(state.output_stage, bytes);
}

}  // namespace veld::extended
