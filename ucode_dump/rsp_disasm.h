// One-line listings of RSP instruction words, as the microcode dump prints them.
//
// The RSP's scalar unit uses the MIPS encoding and its vector unit is coprocessor 2.
// A word is decoded through tables of handlers, one table per level of the encoding
// (ucode_dump/disasm_tables.h); each handler writes one fixed format filled from the
// word's fields, or a fixed text, or nothing. Decoding is partial on purpose: many
// instructions print only their mnemonic and "?-?".
//
// This library stands alone: the audio plug-in's dump and veld-host's listing each
// keep a DisasmState of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace veld::rsp {

// Receives each formatted piece of text; returns what the underlying write returned.
using TextSink = int (*)(void* context, const char* text);

// Decoder state: set by the caller before each rsp_disassemble, read by every handler.
struct DisasmState {
    std::uint32_t current_word = 0;     // the instruction word being decoded
    std::uint32_t current_address = 0;  // its listing address, for branch and jump targets
    TextSink sink = nullptr;            // where dump_printf sends its text; none: dropped
    void* sink_context = nullptr;
};

// Size of dump_printf's local buffer. No piece the disassembler or the dump formats
// comes near it; a longer one is cut short rather than overrunning.
constexpr std::size_t kDumpPrintfBuffer = 1024;

// printf-style formatting into a 1024-byte buffer local to the call, then the buffer
// goes to the sink as one piece. Returns the sink's result (0 without a sink).
[[gnu::format(printf, 2, 3)]] int dump_printf(DisasmState& state, const char* format, ...);

// Decodes state.current_word and writes at most one piece of text, without a line
// end, through dump_printf.
void rsp_disassemble(DisasmState& state);

// One line of the microcode dump without its line end: the prefix "%x: <%08x>  "
// with current_address and current_word, then the instruction text.
void write_listing_line(DisasmState& state);

// The text rsp_disassemble writes for `word` listed at `address` (may be empty).
std::string disassemble_word(std::uint32_t word, std::uint32_t address);

// The line write_listing_line writes for `word` listed at `address`.
std::string listing_line(std::uint32_t word, std::uint32_t address);

}  // namespace veld::rsp
