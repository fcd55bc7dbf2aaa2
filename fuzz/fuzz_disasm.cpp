// The RSP disassembler on any instruction word at any listing address: every piece of
// text it writes is terminated inside dump_printf's buffer, short, printable (tabs allowed), and
// the listing line is the prefix followed by exactly the instruction's text.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "ucode_dump/rsp_disasm.h"

using namespace veld;

namespace {

// The longest text an instruction or a listing line may take: a mnemonic and three
// operands come to well under this; anything longer is a runaway format.
constexpr std::size_t kMaxPiece = 96;

struct Pieces {
    int count = 0;
    std::string text;
};

int check_piece(void* context, const char* text) {
    fuzz::check(text != nullptr, "null piece");
    const std::size_t n = strnlen(text, rsp::kDumpPrintfBuffer);
    fuzz::check(n < rsp::kDumpPrintfBuffer, "piece not terminated inside the buffer");
    fuzz::check(n <= kMaxPiece, "piece longer than any instruction's text");
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Some formats separate mnemonic and operands with a tab.
        fuzz::check((c >= 0x20 && c < 0x7F) || c == '\t', "unprintable character in a listing");
    }
    auto& pieces = *static_cast<Pieces*>(context);
    ++pieces.count;
    pieces.text += text;
    return static_cast<int>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto word = in.ConsumeIntegral<std::uint32_t>();
    const auto address = in.ConsumeIntegral<std::uint32_t>();

    Pieces pieces;
    rsp::DisasmState state{word, address, check_piece, &pieces};
    rsp::rsp_disassemble(state);
    fuzz::check(pieces.count <= 1, "more than one piece for one instruction");
    // The decoder reads its state and never writes it.
    fuzz::check(state.current_word == word && state.current_address == address,
                "decoder changed its state");

    const std::string text = rsp::disassemble_word(word, address);
    fuzz::check(text == pieces.text, "disassemble_word differs from the sink's text");

    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%x: <%08x>  ", address, word);
    const std::string line = rsp::listing_line(word, address);
    fuzz::check(line == prefix + text, "listing line is not prefix and instruction");
    fuzz::check(line.find('\0') == std::string::npos, "NUL inside a listing line");
    return 0;
}
