// The shared kernels on their own: ADPCM frames at any offset with any flags, the
// resampler at any speed, offsets and state address, and the word-exchanging
// transfers, each in both builds' forms (rsp00's 4 KB store, the extended build's
// 128 KB working memory, and each build's way to RDRAM).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "extended/extended_engine.h"
#include "extended/extended_voice.h"
#include "fuzz/fuzz_support.h"
#include "kernels/adpcm.h"
#include "kernels/resample.h"
#include "kernels/word_exchange.h"
#include "rsp00/rsp00_voice.h"

using namespace veld;
using kernels::CellStore;

namespace {

constexpr std::uint32_t kRsp00Cells = 2048;
constexpr std::uint32_t kExtendedCells = extended::kDmemCells;
// The extended engine's adpcm command decodes at most (0xFFFF + 31) / 32 frames; twice
// that still runs round the working memory more than once.
constexpr std::uint32_t kMaxFrames = 4096;

enum class Op : std::uint8_t {
    decode_frame,
    extended_frames,
    rsp00_adpcm,
    resample_rsp00,
    resample_extended,
    resample_span,
    load_exchanged,
    save_exchanged,
    clear_bytes,
    kMaxValue = clear_bytes,
};

// A store of `cells` cells, its first bytes from the input and the rest zero.
CellStore make_store(std::vector<std::int16_t>& cells, std::uint32_t count,
                     FuzzedDataProvider& in) {
    cells.assign(count, 0);
    const auto seed = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 512));
    if (!seed.empty())
        std::memcpy(cells.data(), seed.data(), std::min<std::size_t>(seed.size(), 2 * count));
    return {cells.data(), count - 1};
}

// Extended's way to the ResampleState: reads modulo 8 MB, writes through the page map.
class ExtendedRdram final : public kernels::ResampleRdram {
  public:
    explicit ExtendedRdram(extended::ExtendedState& s) : state_(s) {}
    std::uint32_t read_word(std::uint32_t address) override {
        return extended::rdram_read_word(state_, address);
    }
    void write_word(std::uint32_t address, std::uint32_t value) override {
        extended::rdram_write_word(state_, address, value);
    }

  private:
    extended::ExtendedState& state_;
};

kernels::ResampleArgs resample_args(FuzzedDataProvider& in) {
    kernels::ResampleArgs a;
    a.state_address = in.ConsumeIntegral<std::uint32_t>();
    a.in = in.ConsumeIntegral<std::uint16_t>();
    a.out = in.ConsumeIntegral<std::uint16_t>();
    a.length = in.ConsumeIntegral<std::uint16_t>();
    a.flags = in.ConsumeIntegral<std::uint8_t>();
    a.speed = in.ConsumeIntegral<std::uint16_t>();
    return a;
}

void fill_rdram(std::uint8_t* rdram, FuzzedDataProvider& in) {
    const std::uint32_t at = in.ConsumeIntegral<std::uint32_t>();
    const auto bytes =
        in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 256));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        rdram[wrap_rdram(at + static_cast<std::uint32_t>(i))] = bytes[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto op = in.ConsumeEnum<Op>();
    const bool extended_form = in.ConsumeBool();
    std::uint8_t* const rdram = fuzz::fresh_rdram();
    fill_rdram(rdram, in);
    std::vector<std::int16_t> cells;
    CellStore store = make_store(cells, extended_form ? kExtendedCells : kRsp00Cells, in);

    switch (op) {
        case Op::decode_frame: {
            // The pure kernel: every sample clamped to -32767..32767.
            std::uint8_t frame[9];
            const auto bytes = in.ConsumeBytes<std::uint8_t>(9);
            std::memset(frame, 0, sizeof frame);
            if (!bytes.empty()) std::memcpy(frame, bytes.data(), bytes.size());
            const auto width =
                in.ConsumeBool() ? kernels::AdpcmWidth::two_bit : kernels::AdpcmWidth::four_bit;
            kernels::AdpcmCoefficients k;
            // Coefficients as both builds form them from signed 16-bit table entries.
            k.c1 = kernels::scale_coefficient(in.ConsumeIntegral<std::int16_t>());
            k.c2 = kernels::scale_coefficient(in.ConsumeIntegral<std::int16_t>());
            std::int16_t out[kernels::kAdpcmFrameSamples];
            kernels::decode_frame(frame, width, k, in.ConsumeIntegral<std::int16_t>(),
                                  in.ConsumeIntegral<std::int16_t>(), out);
            for (std::int16_t s : out) fuzz::check(s >= -32767, "decoded sample below -32767");
            break;
        }
        case Op::extended_frames: {
            const auto history = in.ConsumeIntegral<std::uint32_t>();
            const auto input = in.ConsumeIntegral<std::uint32_t>();
            const auto frames = in.ConsumeIntegralInRange<std::uint32_t>(0, kMaxFrames);
            const auto width =
                in.ConsumeBool() ? kernels::AdpcmWidth::two_bit : kernels::AdpcmWidth::four_bit;
            extended::decode_frames(store, history, input, frames, width);
            break;
        }
        case Op::rsp00_adpcm: {
            std::vector<std::int16_t> book_cells;
            const CellStore codebook = make_store(book_cells, kRsp00Cells, in);
            rsp00::AdpcmArgs a;
            a.flags = in.ConsumeIntegral<std::uint8_t>();
            a.state_address = in.ConsumeIntegral<std::uint32_t>();
            a.in = in.ConsumeIntegral<std::uint16_t>();
            a.out = in.ConsumeIntegral<std::uint16_t>();
            a.count = in.ConsumeIntegral<std::uint16_t>();
            a.loop_address = in.ConsumeIntegral<std::uint16_t>();
            fuzz::FuzzServices services(false, 0);
            rsp00::adpcm(store, codebook, rdram, services, a);
            break;
        }
        case Op::resample_rsp00: {
            rsp00::ResampleRdram way(rdram);
            kernels::resample(store, resample_args(in), way);
            break;
        }
        case Op::resample_extended: {
            auto& state = fuzz::record<extended::ExtendedState>();
            extended::initiate(state, rdram);
            ExtendedRdram way(state);
            kernels::resample(store, resample_args(in), way);
            break;
        }
        case Op::resample_span: {
            // Inside the kernel's contract: separate arrays and positions below 2^31, the
            // source as long as the last position needs.
            const auto count = in.ConsumeIntegralInRange<std::uint32_t>(0, 1024);
            const auto step = in.ConsumeIntegralInRange<std::uint32_t>(0, 0x40000);
            const auto position = in.ConsumeIntegralInRange<std::uint32_t>(0, 0xFFFFF);
            const std::uint64_t last =
                (std::uint64_t{position} + std::uint64_t{step} * (count == 0 ? 0 : count - 1)) >>
                16;
            std::vector<std::int16_t> source(static_cast<std::size_t>(last) + 2);
            for (std::size_t i = 0; i < source.size(); ++i)
                source[i] = static_cast<std::int16_t>(store.sample(static_cast<std::uint32_t>(i)));
            std::vector<std::int16_t> destination(count);
            kernels::resample_span(source.data(), destination.data(), count, position, step);
            // Linear interpolation stays between its two neighbours.
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint64_t p = std::uint64_t{position} + std::uint64_t{step} * k;
                const std::int16_t a = source[static_cast<std::size_t>(p >> 16)];
                const std::int16_t b = source[static_cast<std::size_t>(p >> 16) + 1];
                fuzz::check(
                    destination[k] >= std::min(a, b) - 1 && destination[k] <= std::max(a, b) + 1,
                    "interpolated sample outside its neighbours");
            }
            break;
        }
        case Op::load_exchanged:
        case Op::save_exchanged: {
            const auto d = in.ConsumeIntegral<std::uint32_t>();
            const auto r = in.ConsumeIntegral<std::uint32_t>();
            const auto count = in.ConsumeIntegralInRange<std::uint32_t>(0, 0x10000);
            const std::uint32_t groups = (count + 3) / 4 * 4;
            if (op == Op::load_exchanged) {
                kernels::load_exchanged(store, d, rdram, r, count);
                // Store byte d + g + {0,1,2,3} = RDRAM byte r + g + {2,3,0,1}, while the
                // range fits the store once.
                if (groups <= store.byte_mask() + 1) {
                    static constexpr std::uint32_t kSwap[4] = {2, 3, 0, 1};
                    for (std::uint32_t g = 0; g < groups; ++g)
                        fuzz::check(
                            store.byte(d + g) == rdram[wrap_rdram(r + (g & ~3u) + kSwap[g & 3])],
                            "load_exchanged moved a byte elsewhere");
                }
            } else {
                kernels::save_exchanged(store, d, rdram, r, count);
            }
            break;
        }
        case Op::clear_bytes: {
            const auto d = in.ConsumeIntegral<std::uint32_t>();
            const auto count = in.ConsumeIntegralInRange<std::uint32_t>(0, 2 * kExtendedCells);
            const std::uint8_t before = store.byte(d - 1);
            const std::uint8_t after = store.byte(d + count);
            kernels::clear_bytes(store, d, count);
            if (count + 2 <= store.byte_mask() + 1) {
                for (std::uint32_t i = 0; i < count; ++i)
                    fuzz::check(store.byte(d + i) == 0, "clear_bytes left a byte");
                fuzz::check(store.byte(d - 1) == before && store.byte(d + count) == after,
                            "clear_bytes cleared past its range");
            }
            break;
        }
    }
    return 0;
}
