// append into the stream ring over the Linux sound stand-in (SDL's dummy driver).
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
// every few microseconds, so each chunk lands on bytes SDL's callback (every 23 ms)
// has not taken over yet: the stand-in then moves those into the played ring itself,
// on this thread (see docs/performance.md).
void BM_append(benchmark::State& state) {
    const auto bytes = static_cast<std::uint32_t>(state.range(0));
    Output out;
    if (!out.open) {
        state.SkipWithError("no sound output");
        return;
    }
    std::vector<std::uint8_t> chunk(bytes, 0x11);
    Figures figures(state, bytes, bytes / 4.0);
    for (auto _ : state) {
        audio_out::append(out.state, chunk.data(), bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_append)->Arg(736)->Arg(2132)->Arg(16384)->Arg(65532);

}  // namespace
}  // namespace veld::bench
