// The scalar unit: primary opcodes, SPECIAL (op 0) and REGIMM (op 1).
#include "ucode_dump/disasm_tables.h"

namespace veld::rsp {
namespace {

const char* name_rs(const DisasmState& s) {
    return gpr_names[field_rs(s.current_word)];
}
const char* name_rt(const DisasmState& s) {
    return gpr_names[field_rt(s.current_word)];
}
const char* name_rd(const DisasmState& s) {
    return gpr_names[field_rd(s.current_word)];
}
int shift_amount(const DisasmState& s) {
    return static_cast<int>(field_sa(s.current_word));
}
std::uint32_t imm(const DisasmState& s) {
    return field_imm(s.current_word);
}

// Branch target, low 16 bits: address + 4 + 4 * word in 32-bit arithmetic. The
// shift drops everything above offset bit 13, which the 16-bit result cannot show
// anyway, so this is the architectural target (sign-extended offset) reduced to
// 16 bits.
std::uint32_t branch(const DisasmState& s) {
    return (s.current_address + 4 + 4 * s.current_word) & 0xFFFF;
}

// Jump target: 26-bit word index, in the 256 MB region of the listing address.
std::uint32_t jump(const DisasmState& s) {
    return (field_target(s.current_word) << 2) | (s.current_address & 0xF0000000);
}

}  // namespace

// ---- Dispatch ----

void dispatch_special(DisasmState& s) {
    special_table[field_funct(s.current_word)](s);
}
void dispatch_regimm(DisasmState& s) {
    regimm_table[field_rt(s.current_word)](s);
}

// ---- Jumps and branches ----

void dis_j(DisasmState& s) {
    dump_printf(s, "J         %08x", jump(s));
}
// The listing has always aligned JAL with a tab and four blanks.
void dis_jal(DisasmState& s) {
    dump_printf(s, "JAL\t    %08x", jump(s));
}

void dis_beq(DisasmState& s) {
    dump_printf(s, "BEQ       (%s==%s) --> %04x", name_rt(s), name_rs(s), branch(s));
}
// Branch if not equal: the listing keeps the "BEQ" mnemonic; the operator tells.
void dis_bne(DisasmState& s) {
    dump_printf(s, "BEQ       (%s!=%s) --> %04x", name_rt(s), name_rs(s), branch(s));
}
void dis_blez(DisasmState& s) {
    dump_printf(s, "BLEZ      (%s<=0) --> %04x", name_rs(s), branch(s));
}
void dis_bgtz(DisasmState& s) {
    dump_printf(s, "BGTZ      (%s>0) --> %04x", name_rs(s), branch(s));
}

// ---- Immediate arithmetic and logic (immediates shown unsigned) ----

void dis_addi(DisasmState& s) {
    dump_printf(s, "ADDI      %s = %s + %04x", name_rt(s), name_rs(s), imm(s));
}
void dis_addiu(DisasmState& s) {
    dump_printf(s, "ADDIU     %s = %s + %04x", name_rt(s), name_rs(s), imm(s));
}
void dis_andi(DisasmState& s) {
    dump_printf(s, "ANDI      %s = %s & %04x", name_rt(s), name_rs(s), imm(s));
}
// ORI and XORI keep the "ANDI" mnemonic of the listing; the operator tells.
void dis_ori(DisasmState& s) {
    dump_printf(s, "ANDI      %s = %s | %04x", name_rt(s), name_rs(s), imm(s));
}
void dis_xori(DisasmState& s) {
    dump_printf(s, "ANDI      %s = %s xor %04x", name_rt(s), name_rs(s), imm(s));
}
void dis_lui(DisasmState& s) {
    dump_printf(s, "LUI       %s = %08x", name_rt(s), imm(s) << 16);
}

// ---- Scalar loads and stores ----

void dis_lb(DisasmState& s) {
    dump_printf(s, "LB        %s = [%s+%04x]", name_rt(s), name_rs(s), imm(s));
}
void dis_lh(DisasmState& s) {
    dump_printf(s, "LH        %s = [%s+%04x]", name_rt(s), name_rs(s), imm(s));
}
void dis_lw(DisasmState& s) {
    dump_printf(s, "LW        %s = [%s+%04x]", name_rt(s), name_rs(s), imm(s));
}
void dis_lbu(DisasmState& s) {
    dump_printf(s, "LBU       %s = [%s+%04x]", name_rt(s), name_rs(s), imm(s));
}
void dis_lhu(DisasmState& s) {
    dump_printf(s, "LHU       %s = [%s+%04x]", name_rt(s), name_rs(s), imm(s));
}
void dis_sb(DisasmState& s) {
    dump_printf(s, "SB        [%s+%04x] = %s", name_rs(s), imm(s), name_rt(s));
}
void dis_sh(DisasmState& s) {
    dump_printf(s, "SH        [%s+%04x] = %s", name_rs(s), imm(s), name_rt(s));
}
void dis_sw(DisasmState& s) {
    dump_printf(s, "SW        [%s+%04x] = %s", name_rs(s), imm(s), name_rt(s));
}

// ---- SPECIAL: shifts ----

// The all-zero word is the NOP; any other funct-0 word is a shift, even one whose
// only non-zero field is rs.
void dis_sll(DisasmState& s) {
    if (s.current_word == 0) {
        dump_printf(s, "%s", "NOP       ");
        return;
    }
    dump_printf(s, "SLL       %s = %s<<%i", name_rd(s), name_rt(s), shift_amount(s));
}
void dis_srl(DisasmState& s) {
    dump_printf(s, "SRL       %s = %s>>%i", name_rd(s), name_rt(s), shift_amount(s));
}
void dis_sra(DisasmState& s) {
    dump_printf(s, "SRA       %s = %s>>%i", name_rd(s), name_rt(s), shift_amount(s));
}
void dis_sllv(DisasmState& s) {
    dump_printf(s, "SLLV      %s = %s<<%s", name_rd(s), name_rt(s), name_rs(s));
}
void dis_srlv(DisasmState& s) {
    dump_printf(s, "SRLV      %s = %s>>%s", name_rd(s), name_rt(s), name_rs(s));
}
void dis_srav(DisasmState& s) {
    dump_printf(s, "SRAV      %s = %s>>%s", name_rd(s), name_rt(s), name_rs(s));
}

// ---- SPECIAL: register jump, register arithmetic and logic ----

void dis_jr(DisasmState& s) {
    dump_printf(s, "JR        %s", name_rs(s));
}
void dis_add(DisasmState& s) {
    dump_printf(s, "ADD       %s = %s+%s", name_rd(s), name_rs(s), name_rt(s));
}
void dis_addu(DisasmState& s) {
    dump_printf(s, "ADDU      %s = %s+%s", name_rd(s), name_rs(s), name_rt(s));
}
void dis_sub(DisasmState& s) {
    dump_printf(s, "SUB       %s = %s-%s", name_rd(s), name_rs(s), name_rt(s));
}
void dis_subu(DisasmState& s) {
    dump_printf(s, "SUBU      %s = %s-%s", name_rd(s), name_rs(s), name_rt(s));
}
void dis_and(DisasmState& s) {
    dump_printf(s, "AND       %s = %s & %s", name_rd(s), name_rs(s), name_rt(s));
}
void dis_or(DisasmState& s) {
    dump_printf(s, "OR        %s = %s | %s", name_rd(s), name_rs(s), name_rt(s));
}
void dis_xor(DisasmState& s) {
    dump_printf(s, "XOR       %s = %s xor %s", name_rd(s), name_rs(s), name_rt(s));
}
void dis_nor(DisasmState& s) {
    dump_printf(s, "NOR       %s = %s nor %s", name_rd(s), name_rs(s), name_rt(s));
}

}  // namespace veld::rsp
