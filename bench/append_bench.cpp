// append into the stream ring over the Linux sound stand-in (SDL's dummy driver).
#include <vector>

#include "audio_out/stream_output.h"
#include "bench/bench_support.h"

namespace veld::bench {
namespace {

// Bytes: the chunk appended.
void BM_append(benchmark::State& state) {
    const auto bytes = static_cast<std::uint32_t>(state.range(0));
    audio_out::OutputState out;
    int window = 0;
    if (!audio_out::open_output(out, &window)) {
        state.SkipWithError("no sound output");
        return;
    }
    std::vector<std::uint8_t> chunk(bytes, 0x11);
    {
        Figures figures(state, bytes, bytes / 4.0);
        for (auto _ : state) {
            audio_out::append(out, chunk.data(), bytes);
            benchmark::ClobberMemory();
        }
    }
    audio_out::release_output(out);
}
BENCHMARK(BM_append)->Arg(736)->Arg(2132)->Arg(16384)->Arg(65532);

}  // namespace
}  // namespace veld::bench
