// What every benchmark of the suite shares: the machine's copy speed for the same
// bytes, measured in the same run, and the core clock, so that each figure comes out
// also as a ratio to memcpy and in cycles.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veld::bench {

// `bytes` bytes of `fill` that start `page_offset` bytes into a page (on a cache
// line when that is a multiple of 64). Where a copy's two ends lie sets its speed: a source and
// destination 16 bytes apart in a 32-byte line take about 15 % longer than a matched pair, and a
// destination a little past the source in a page (4K aliasing) holds every load back. So the suite
// places the ends of every copy it times and compares, rather than leaving them where the heap puts
// them.
class Placed {
  public:
    Placed(std::size_t bytes, std::size_t page_offset, std::uint8_t fill);
    std::uint8_t* data() { return start_; }

  private:
    std::vector<std::uint8_t> pool_;
    std::uint8_t* start_;
};

// Nanoseconds one memcpy of `bytes` takes with both buffers hot in cache, both ends
// on a cache line and the destination 2 KB into a page from the source: the median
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
