// append into the stream ring over the Linux sound stand-in (SDL's dummy driver).
#include <ctime>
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

// Bytes: the chunk appended, back to back in a tight loop. The writer goes round the
// 2-second ring every few microseconds, so every chunk lands on bytes SDL's callback
// (every 23 ms) has not taken yet: the stand-in then moves those itself.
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

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Bytes: the chunk appended, as a game streams it: the player keeps up. One
// iteration is a burst of 64 chunks (well inside the ring) timed on the thread's CPU
// clock, then, untimed, a wait (spinning, so that the core stays as it was) until
// SDL's callback has run, which takes the burst over before it plays.
void BM_append_player_keeps_up(benchmark::State& state) {
    constexpr int kBurst = 64;
    const auto bytes = static_cast<std::uint32_t>(state.range(0));
    Output out;
    if (!out.open) {
        state.SkipWithError("no sound output");
        return;
    }
    std::vector<std::uint8_t> chunk(bytes, 0x11);
    const double copy_ns = memcpy_ns(bytes);
    double busy = 0;
    for (auto _ : state) {
        const double t0 = thread_cpu_seconds();
        for (int i = 0; i < kBurst; ++i) {
            audio_out::append(out.state, chunk.data(), bytes);
            benchmark::ClobberMemory();
        }
        const double t = thread_cpu_seconds() - t0;
        busy += t;
        state.SetIterationTime(t);
        std::uint32_t taken = 0;
        out.state.ring_buffer->GetCurrentPosition(nullptr, &taken);
        for (std::uint32_t now = taken; now == taken;) {
            out.state.ring_buffer->GetCurrentPosition(nullptr, &now);
        }
    }
    const double chunks = static_cast<double>(state.iterations()) * kBurst;
    const double ns = busy * 1e9 / chunks;
    state.SetBytesProcessed(static_cast<std::int64_t>(chunks) * bytes);
    state.counters["ns_per_append"] = ns;
    state.counters["memcpy_ns"] = copy_ns;
    state.counters["x_memcpy"] = ns / copy_ns;
}
BENCHMARK(BM_append_player_keeps_up)
    ->Arg(736)
    ->Arg(2132)
    ->UseManualTime()
    ->Iterations(24)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veld::bench
