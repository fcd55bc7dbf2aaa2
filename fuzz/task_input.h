// The input layout of the two whole-task targets, shared by the targets (which read
// it) and the seed maker (which writes it). Front to back, little-endian:
//
//   u8      options: bit 0  files open inside the scratch folder (else refused)
//                    bit 1  the same task runs a second time (the state carries over)
//                    bits 2 to 5 all set: rsp00's one-time microcode dump is
//                           still to come (it formats over a thousand lines:
//                           one random input in sixteen at most)
//   64      the task header at DMEM 0xFC0 (AudioTask, host-order words)
//   R       the engine's registers at the start (each target's own record)
//   u16 n   then n bytes: the command list, host order, placed where the engine
//           reads the list from (the header's list address after the engine's mask)
//   then pieces until the input ends:
//   u8 kind, u32 offset, u16 n, n bytes
//           kind 0: RDRAM from offset on, wrapping modulo the image
//           kind 1: the engine's DMEM from byte offset on, wrapping
//           kind 2: rsp00's codebook from byte offset on, wrapping
//
// A list size above kMaxListBytes is cut to it (keeping the low three bits), and a
// microcode data size above kMaxDumpDataBytes to that: the engines walk such lists
// and dumps to their end, which only costs time, and a fuzz run wants many short
// tasks rather than a few long ones.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "abi/host_records.h"

namespace veld::fuzz {

constexpr std::uint32_t kMaxListBytes = 0x1000;
constexpr std::uint32_t kMaxDumpDataBytes = 0x1000;

constexpr std::uint8_t kOptionFiles = 1;
constexpr std::uint8_t kOptionSecondRun = 2;
constexpr std::uint8_t kOptionDump = 0x3C;

// The rsp00 engine's registers as the input gives them.
struct Rsp00Registers {
    std::uint16_t in, out, count, aux_a, aux_b, aux_c, loop_address, unused;
    std::int32_t envelope[8];  // EnvelopeState, word for word
};
static_assert(sizeof(Rsp00Registers) == 48);

enum class PieceKind : std::uint8_t { rdram = 0, dmem = 1, codebook = 2 };

struct Piece {
    PieceKind kind = PieceKind::rdram;
    std::uint32_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

inline std::uint32_t bounded_size(std::uint32_t size, std::uint32_t cap) {
    return size <= cap ? size : cap | (size & 7u);
}

// The seed maker's side: the bytes of one input.
template <typename Registers>
std::vector<std::uint8_t> encode_task_input(std::uint8_t options, const AudioTask& header,
                                            const Registers& registers,
                                            const std::vector<std::uint8_t>& list,
                                            const std::vector<Piece>& pieces) {
    std::vector<std::uint8_t> out;
    auto put = [&out](const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    auto put16 = [&put](std::size_t n) {
        const auto v = static_cast<std::uint16_t>(n);
        put(&v, 2);
    };
    put(&options, 1);
    put(&header, sizeof header);
    put(&registers, sizeof registers);
    put16(list.size());
    put(list.data(), list.size() & 0xFFFF);
    for (const Piece& p : pieces) {
        put(&p.kind, 1);
        put(&p.offset, 4);
        put16(p.bytes.size());
        put(p.bytes.data(), p.bytes.size() & 0xFFFF);
    }
    return out;
}

}  // namespace veld::fuzz
