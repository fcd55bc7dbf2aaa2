// append into the stream ring over the Linux sound stand-in (SDL's dummy driver).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio_out/stream_output.h"
#include "bench/bench_support.h"

namespace veld::bench {
namespace {

// The plug-ins' stream output over the stand-in, open for one benchmark.
struct Output {
    audio_out::OutputState state;
    int window = 0;
    bool open = audio_out::open_output(state, &window);
    ~Output() { audio_out::release_output(state); }
};

// Bytes: the chunk appended, back to back. The writer goes round the 2-second ring
// every few microseconds, far faster than SDL's callback (every 23 ms) plays it; the
// stand-in's Lock hands out the ring's own bytes, so the chunk is copied once.
void BM_append(benchmark::State& state) {
    const auto bytes = static_cast<std::uint32_t>(state.range(0));
    Output out;
    if (!out.open) {
        state.SkipWithError("no sound output");
        return;
    }
    Placed chunk(bytes, 2048, 0x11);  // the ring starts on a page
    Figures figures(state, bytes, bytes / 4.0);
    for (auto _ : state) {
        audio_out::append(out.state, chunk.data(), bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_append)->Arg(736)->Arg(2132)->Arg(16384)->Arg(65532);

// What BM_append cannot go below: the same chunks copied into a ring of the same
// size at a cursor that moves the same way, with no buffer in between. The ring is
// not the cache-hot destination the memcpy figure has: this is append's floor.
void BM_append_floor(benchmark::State& state) {
    const auto bytes = static_cast<std::uint32_t>(state.range(0));
    Placed ring(audio_out::kRingSize, 0, 0);
    Placed chunk(bytes, 2048, 0x11);
    std::uint32_t cursor = 0;
    Figures figures(state, bytes, bytes / 4.0);
    for (auto _ : state) {
        const std::uint32_t first = std::min(bytes, audio_out::kRingSize - cursor);
        std::memcpy(ring.data() + cursor, chunk.data(), first);
        if (first != bytes) std::memcpy(ring.data(), chunk.data() + first, bytes - first);
        cursor = (cursor + bytes) & (audio_out::kRingSize - 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_append_floor)->Arg(736)->Arg(2132)->Arg(16384)->Arg(65532);

}  // namespace
}  // namespace veld::bench
