// Coprocessor 0 (op 16): moves between scalar registers and the RSP's system
// registers (DMA, status, semaphore and the display processor's command registers).
#include "ucode_dump/disasm_tables.h"

namespace veld::rsp {

void dispatch_cop0(DisasmState& s) {
    cop0_table[field_rs(s.current_word)](s);
}

// The rd field has five bits but the RSP has only 16 COP0 registers, which are all
// cop0_names holds. A word naming 16..31 is not one the RSP can execute; the listing
// then shows the raw number ("COP0 register 17", decimal like the other register
// numbers it prints) so that it cannot pass for a real register.

void dis_mfc0(DisasmState& s) {
    const std::uint32_t rd = field_rd(s.current_word);
    const char* rt = gpr_names[field_rt(s.current_word)];
    if (rd < cop0_names.size()) {
        dump_printf(s, "MFC0      %s = %s", rt, cop0_names[rd]);
    } else {
        dump_printf(s, "MFC0      %s = COP0 register %i", rt, static_cast<int>(rd));
    }
}

void dis_mtc0(DisasmState& s) {
    const std::uint32_t rd = field_rd(s.current_word);
    const char* rt = gpr_names[field_rt(s.current_word)];
    if (rd < cop0_names.size()) {
        dump_printf(s, "MTC0      %s = %s", cop0_names[rd], rt);
    } else {
        dump_printf(s, "MTC0      COP0 register %i = %s", static_cast<int>(rd), rt);
    }
}

}  // namespace veld::rsp
