// The rsp00 build's listing of the first audio task's microcode: "c:/rsp_dump", a
// text file with one disassembled line per microcode word and a hex dump of the
// microcode's data section.
//
// Range rule for the reads: the task header's microcode and data addresses are
// used unmasked, as the host gave them, and every word read here goes through
// rdram_word_offset (abi/host_records.h): offsets wrap modulo the 8 MB RDRAM
// image, and a word that would straddle its end is read as its last whole word.
// Nothing outside the image is read, whatever the header says.
#include "ucode_dump/microcode_dump.h"

#include <algorithm>
#include <cstdio>

#include "ucode_dump/rsp_disasm.h"

namespace veld {
namespace {

constexpr const char* kDumpPath = "c:/rsp_dump";

// The microcode is listed as IMEM would hold it after the boot code: 992 words,
// 0x1080 to 0x1ffc.
constexpr std::uint32_t kListingStart = 0x1080;
constexpr std::uint32_t kMicrocodeWords = 992;

// Data lines show 16 bytes each. A data size above the RDRAM image is bounded to
// the image: past 8 MB the wrapped reads would only repeat the image, into a file of
// up to 11 GB, and a 32-bit offset stepping by 16 toward a size above 0xfffffff0
// would wrap to 0 and never end. Up to 8 MB every line the header asks for is
// written.
constexpr std::uint32_t kDataLineBytes = 16;
constexpr std::uint32_t kMaxDataBytes = kRdramSize;

std::uint32_t rdram_word(const std::uint8_t* rdram, std::uint32_t offset) {
    return host_word(rdram, rdram_word_offset(offset));  // the range rule, see above
}

int write_to_file(void* context, const char* text) {
    return std::fprintf(static_cast<std::FILE*>(context), "%s", text);
}

}  // namespace

void dump_microcode(const AudioTask& task, const std::uint8_t* rdram, EngineServices& services) {
    if (rdram == nullptr) return;

    // The header line alone, then the file is opened again for the listing. Text
    // modes: on Windows every "\n" reaches the disk as CR LF.
    std::FILE* dump_file = services.open_file(kDumpPath, "wt");
    if (dump_file == nullptr) return;  // no such drive or no right to write: no dump
    std::fputs("RSP microcode\n", dump_file);
    std::fclose(dump_file);
    dump_file = services.open_file(kDumpPath, "at");
    if (dump_file == nullptr) return;

    rsp::DisasmState state;
    state.sink = write_to_file;
    state.sink_context = dump_file;

    std::uint32_t p = task.microcode_address;
    for (std::uint32_t i = 0; i < kMicrocodeWords; ++i, p += 4) {
        state.current_word = rdram_word(rdram, p);
        state.current_address = kListingStart + 4 * i;
        rsp::write_listing_line(state);
        rsp::dump_printf(state, "\n");
    }

    // Each data line shows four whole words, so a size that is not a multiple of 16
    // ends on a line reaching past the section.
    rsp::dump_printf(state, "\nRSP data\n");
    const std::uint32_t data_bytes = std::min(task.microcode_data_size, kMaxDataBytes);
    const std::uint32_t q = task.microcode_data_address;
    for (std::uint32_t offset = 0; offset < data_bytes; offset += kDataLineBytes) {
        rsp::dump_printf(state, "%04x: %08x %08x %08x %08x\n", offset,
                         rdram_word(rdram, q + offset), rdram_word(rdram, q + offset + 4),
                         rdram_word(rdram, q + offset + 8), rdram_word(rdram, q + offset + 12));
    }
    std::fclose(dump_file);
}

}  // namespace veld
