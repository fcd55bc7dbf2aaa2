// Entry points of the disassembler and its one writer.
#include <cstdarg>
#include <cstdio>

#include "ucode_dump/disasm_tables.h"

namespace veld::rsp {
namespace {

int append_to_string(void* context, const char* text) {
    auto& out = *static_cast<std::string*>(context);
    const std::size_t before = out.size();
    out += text;
    return static_cast<int>(out.size() - before);
}

}  // namespace

int dump_printf(DisasmState& state, const char* format, ...) {
    // vsnprintf never writes past the buffer and always terminates it; a piece that
    // does not fit is cut short.
    char buffer[kDumpPrintfBuffer];
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) buffer[0] = '\0';
    return state.sink != nullptr ? state.sink(state.sink_context, buffer) : 0;
}

void rsp_disassemble(DisasmState& state) {
    primary_table[field_op(state.current_word)](state);  // op is the top 6 bits: 0..63
}

std::string disassemble_word(std::uint32_t word, std::uint32_t address) {
    std::string text;
    DisasmState state{word, address, append_to_string, &text};
    rsp_disassemble(state);
    return text;
}

void write_listing_line(DisasmState& state) {
    dump_printf(state, "%x: <%08x>  ", state.current_address, state.current_word);
    rsp_disassemble(state);
}

std::string listing_line(std::uint32_t word, std::uint32_t address) {
    std::string text;
    DisasmState state{word, address, append_to_string, &text};
    write_listing_line(state);
    return text;
}

}  // namespace veld::rsp
