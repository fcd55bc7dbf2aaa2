// The suite's shared figures: placed buffers, the memcpy reference and the clock.
#include "bench/bench_support.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace veld::bench {
namespace {

// The thread's own CPU time: a run that the scheduler interrupts (other work on the
// machine) does not count the interruption.
struct Clock {
    using time_point = double;
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    }
};

}  // namespace

double thread_cpu_seconds() {
    return Clock::now();
}

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double seconds_since(double t0) {
    return Clock::now() - t0;
}

// 8 dependent additions per turn; the loop counter runs beside them.
double add_chain_seconds(std::uint64_t turns) {
    std::uint64_t x = 0;
    const auto t0 = Clock::now();
    for (std::uint64_t n = turns; n != 0; --n) {
        asm volatile(
            "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
            "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
            : "+r"(x));
    }
    const double s = seconds_since(t0);
    benchmark::DoNotOptimize(x);
    return s;
}

}  // namespace

Placed::Placed(std::size_t bytes, std::size_t page_offset, std::uint8_t fill)
    : pool_(bytes + 2 * 4096, fill) {
    const auto at = reinterpret_cast<std::uintptr_t>(pool_.data());
    start_ = pool_.data() + (page_offset % 4096 + 4096 - at % 4096) % 4096;
}

double memcpy_ns(std::size_t bytes) {
    // With the ends wherever the heap put them, the figure every x_memcpy divides by
    // moved from 8 to 150 ns for 2 KB between runs.
    Placed from(bytes, 0, 0x5a);
    Placed to(bytes, 2048, 0x5a);
    const std::uint8_t* src = from.data();
    std::uint8_t* dst = to.data();
    // Enough copies for a run of about a millisecond.
    std::uint64_t reps = 64;
    for (;;) {
        const auto t0 = Clock::now();
        for (std::uint64_t r = 0; r < reps; ++r) {
            std::memcpy(dst, src, bytes);
            benchmark::ClobberMemory();
        }
        if (seconds_since(t0) > 1e-3 || reps > (1u << 30)) break;
        reps *= 4;
    }
    std::vector<double> runs;
    for (int k = 0; k < 7; ++k) {
        const auto t0 = Clock::now();
        for (std::uint64_t r = 0; r < reps; ++r) {
            std::memcpy(dst, src, bytes);
            benchmark::ClobberMemory();
        }
        runs.push_back(seconds_since(t0) * 1e9 / static_cast<double>(reps));
    }
    return median(runs);
}

double core_ghz() {
    static const double ghz = [] {
        constexpr std::uint64_t kTurns = 4'000'000;
        add_chain_seconds(kTurns / 4);  // wake the core up
        std::vector<double> runs;
        for (int k = 0; k < 5; ++k) runs.push_back(8.0 * kTurns / add_chain_seconds(kTurns) / 1e9);
        return median(runs);
    }();
    return ghz;
}

Figures::Figures(benchmark::State& state, std::size_t bytes, double items)
    : state_(state),
      bytes_(bytes),
      items_(items),
      copy_ns_(memcpy_ns(bytes)),
      start_(Clock::now()) {}

Figures::~Figures() {
    const double iterations = static_cast<double>(state_.iterations());
    if (iterations == 0) return;
    const double ns = seconds_since(start_) * 1e9 / iterations;
    state_.SetBytesProcessed(static_cast<std::int64_t>(state_.iterations()) *
                             static_cast<std::int64_t>(bytes_));
    state_.SetItemsProcessed(static_cast<std::int64_t>(iterations * items_));
    state_.counters["ns_per_item"] = ns / items_;
    state_.counters["cycles_per_item"] = ns / items_ * core_ghz();
    state_.counters["memcpy_ns"] = copy_ns_;
    state_.counters["x_memcpy"] = ns / copy_ns_;
}

}  // namespace veld::bench
