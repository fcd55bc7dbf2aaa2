// What every benchmark of the suite shares: the machine's copy speed for the same
// bytes, measured in the same run, and the core clock, so that each figure comes out
// also as a ratio to memcpy and in cycles.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

namespace veld::bench {

// Nanoseconds one memcpy of `bytes` takes with both buffers hot in cache: the median
// of several timed runs, each long enough to swamp the clock.
double memcpy_ns(std::size_t bytes);

// The calling thread's CPU time in seconds, the clock every figure is taken on.
double thread_cpu_seconds();

// The core clock in GHz, from a chain of dependent one-cycle additions.
double core_ghz();

// Times the benchmark loop itself (thread CPU time) and, when it ends, sets the counters every
// figure carries: ns per item and cycles per item, the memcpy of `bytes` measured just before, and
// x_memcpy = time of one iteration / time of that memcpy.
class Figures {
  public:
    // `bytes`: the bytes one iteration stands for (what it writes, as documented per
    // benchmark); `items`: samples, frames or tasks per iteration.
    Figures(benchmark::State& state, std::size_t bytes, double items);
    ~Figures();
    Figures(const Figures&) = delete;
    Figures& operator=(const Figures&) = delete;

  private:
    benchmark::State& state_;
    std::size_t bytes_;
    double items_;
    double copy_ns_;
    double start_;  // thread CPU seconds
};

}  // namespace veld::bench
