// The word-exchange loads and saves between RDRAM and DMEM, both builds.
#include <memory>
#include <vector>

#include "abi/host_records.h"
#include "bench/bench_support.h"
#include "extended/extended_engine.h"
#include "kernels/word_exchange.h"

namespace veld::bench {
namespace {

std::vector<std::uint8_t>& rdram_image() {
    static std::vector<std::uint8_t> rdram = [] {
        std::vector<std::uint8_t> r(kRdramSize);
        for (std::size_t k = 0; k < r.size(); ++k) r[k] = static_cast<std::uint8_t>(k * 7);
        return r;
    }();
    return rdram;
}

// rsp00 loads and saves (loadbuff, savebuff, the ADPCM history): load_exchanged and
// save_exchanged over the 4 KB image. Bytes: those moved.
void BM_rsp00_load(benchmark::State& state) {
    const auto bytes = static_cast<std::uint32_t>(state.range(0));
    static std::vector<std::int16_t> cells(2048);
    const kernels::CellStore dmem{cells.data(), 2047};
    std::uint8_t* rdram = rdram_image().data();
    Figures figures(state, bytes, bytes / 4.0);
    for (auto _ : state) {
        kernels::load_exchanged(dmem, 0x400, rdram, 0x100000, bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_rsp00_load)->Arg(32)->Arg(116)->Arg(352)->Arg(2048);

void BM_rsp00_save(benchmark::State& state) {
    const auto bytes = static_cast<std::uint32_t>(state.range(0));
    static std::vector<std::int16_t> cells(2048, 0x1234);
    const kernels::CellStore dmem{cells.data(), 2047};
    std::uint8_t* rdram = rdram_image().data();
    Figures figures(state, bytes, bytes / 4.0);
    for (auto _ : state) {
        kernels::save_exchanged(dmem, 0x400, rdram, 0x200000, bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_rsp00_save)->Arg(32)->Arg(352)->Arg(2048);

std::unique_ptr<extended::ExtendedState> extended_state() {
    auto s = std::make_unique<extended::ExtendedState>();
    extended::initiate(*s, rdram_image().data());
    return s;
}

// Extended load_buffer and save_buffer (load_words, save_words: reads modulo 8 MB,
// writes through the page map). Bytes: those moved.
void BM_extended_load(benchmark::State& state) {
    const auto bytes = static_cast<std::uint32_t>(state.range(0));
    auto s = extended_state();
    Figures figures(state, bytes, bytes / 4.0);
    for (auto _ : state) {
        extended::load_words(*s, 0x400, 0x100000, bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_extended_load)->Arg(32)->Arg(116)->Arg(352)->Arg(2048);

void BM_extended_save(benchmark::State& state) {
    const auto bytes = static_cast<std::uint32_t>(state.range(0));
    auto s = extended_state();
    Figures figures(state, bytes, bytes / 4.0);
    for (auto _ : state) {
        extended::save_words(*s, 0x400, 0x200000, bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_extended_save)->Arg(32)->Arg(352)->Arg(2048);

}  // namespace
}  // namespace veld::bench
