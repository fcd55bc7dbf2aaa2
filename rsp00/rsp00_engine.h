// The rsp00 build's command engine: sixteen command ids that move sample data
// between RDRAM and the private DMEM image, decode ADPCM, resample, mix voices under
// volume envelopes and hand interleaved stereo to the stream.
#pragma once

#include <array>
#include <cstdint>

#include "abi/engine_services.h"
#include "kernels/cell_store.h"
#include "rsp00/rsp00_records.h"

namespace veld {

constexpr std::uint32_t kRsp00DmemBytes = 4096;
constexpr std::uint32_t kRsp00CodebookBytes = 4096;
constexpr std::uint32_t kRsp00PageMapEntries = 65535;
// The longest chunk rsp00_interleave can hand to the stream: 32768 frames of 4 bytes.
constexpr std::uint32_t kRsp00StageBytes = 0x20000;

// The stand-in for the RSP's data memory: 4096 bytes of host-order 16-bit values.
// Range rule: every DMEM offset a command forms wraps modulo 4096 (the RSP's 12 DMEM
// address lines), byte by byte for byte-addressed values, cell by cell for cells.
struct DmemImage {
    alignas(16) std::array<std::int16_t, kRsp00DmemBytes / 2> cells;
};
static_assert(sizeof(DmemImage) == kRsp00DmemBytes);

struct Rsp00State {
    // Buffer registers (rsp00_setbuff).
    std::uint16_t in;
    std::uint16_t out;
    std::uint16_t count;
    std::uint16_t aux_a;
    std::uint16_t aux_b;
    std::uint16_t aux_c;
    std::uint16_t loop_address;  // rsp00_setloop: only 16 bits are kept
    // The ADPCM coefficients rsp00_loadadpcm loaded, laid out like DmemImage; its
    // offsets wrap modulo 4096 like DmemImage's.
    DmemImage codebook;
    EnvelopeState envelope;  // the eight envelope registers
    // Host base of each 4 KB page of console addresses; every entry holds rdram, so a
    // store through it lands at rdram + address. Range rule of the host's RDRAM image
    // (kRdramSize bytes): every offset the engine forms (list position, transfers after
    // their 0x3fffff / 0x7fffff masks, envelope and resampler records) wraps modulo
    // the image size (abi/host_records.h).
    std::array<std::uint8_t*, kRsp00PageMapEntries> page_map;
    bool ucode_dumped;
    // Scratch for a chunk of frames that wraps round the end of DmemImage on its way
    // to the stream; holds nothing between commands.
    std::array<std::uint8_t, kRsp00StageBytes> stage;
    // The private DMEM image, last in the record.
    DmemImage dmem;
};

inline kernels::CellStore dmem_store(Rsp00State& s) {
    return {s.dmem.cells.data(), kRsp00DmemBytes / 2 - 1};
}
inline kernels::CellStore codebook_store(Rsp00State& s) {
    return {s.codebook.cells.data(), kRsp00CodebookBytes / 2 - 1};
}

// InitiateAudio: page_map entries 0..65534 := rdram.
void rsp00_initiate(Rsp00State& state, std::uint8_t* rdram);

// One audio task: the one-time microcode dump, then the whole command list. A list
// with an id of 16 or more is refused with a message box.
TaskOutcome run_rsp00_task(Rsp00State& state, const HostMemory& host, EngineServices& services);

}  // namespace veld
