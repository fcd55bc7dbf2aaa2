// The disassembler's decoding tree: instruction fields, the names of every slot of
// every table, the handler tables and the register-name tables.
//
// Every table is indexed by a field whose width matches the table's length, so no
// index can leave its table; the two exceptions are guarded where they are used:
// the COP0 register number (5 bits, 16 names; disasm_cop0.cpp) and the vector
// load/store kind (5 bits, 12 slots; disasm_vector.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "ucode_dump/rsp_disasm.h"

namespace veld::rsp {

using Handler = void (*)(DisasmState&);

// ---- Fields of an instruction word (bit 31 is the most significant) ----

// clang-format off
constexpr std::uint32_t field_op(std::uint32_t w)     { return w >> 26; }          // 31..26
constexpr std::uint32_t field_rs(std::uint32_t w)     { return (w >> 21) & 0x1F; } // 25..21
constexpr std::uint32_t field_rt(std::uint32_t w)     { return (w >> 16) & 0x1F; } // 20..16
constexpr std::uint32_t field_rd(std::uint32_t w)     { return (w >> 11) & 0x1F; } // 15..11
constexpr std::uint32_t field_sa(std::uint32_t w)     { return (w >> 6) & 0x1F; }  // 10..6
constexpr std::uint32_t field_funct(std::uint32_t w)  { return w & 0x3F; }         // 5..0
constexpr std::uint32_t field_imm(std::uint32_t w)    { return w & 0xFFFF; }       // 15..0
constexpr std::uint32_t field_target(std::uint32_t w) { return w & 0x03FFFFFF; }   // 25..0
// Vector unit: element selector of computational instructions, element number of
// moves, loads and stores, and the part of the load/store offset that is listed.
constexpr std::uint32_t field_e(std::uint32_t w)       { return (w >> 21) & 0xF; } // 24..21
constexpr std::uint32_t field_element(std::uint32_t w) { return (w >> 7) & 0xF; }  // 10..7
constexpr std::uint32_t field_offset4(std::uint32_t w) { return w & 0xF; }         // 3..0

// ---- Slot names ----

// primary_table, by op.
enum Op : std::uint8_t {
    op_special = 0, op_regimm = 1, op_j = 2, op_jal = 3, op_beq = 4, op_bne = 5,
    op_blez = 6, op_bgtz = 7, op_addi = 8, op_addiu = 9, op_slti = 10, op_sltiu = 11,
    op_andi = 12, op_ori = 13, op_xori = 14, op_lui = 15, op_cop0 = 16, op_cop2 = 18,
    op_lb = 32, op_lh = 33, op_lw = 35, op_lbu = 36, op_lhu = 37,
    op_sb = 40, op_sh = 41, op_sw = 43, op_lwc2 = 50, op_swc2 = 58,
};

// special_table, by funct.
enum Funct : std::uint8_t {
    fn_sll = 0, fn_srl = 2, fn_sra = 3, fn_sllv = 4, fn_srlv = 6, fn_srav = 7,
    fn_jr = 8, fn_jalr = 9, fn_break = 13,
    fn_add = 32, fn_addu = 33, fn_sub = 34, fn_subu = 35,
    fn_and = 36, fn_or = 37, fn_xor = 38, fn_nor = 39, fn_slt = 42, fn_sltu = 43,
};

// regimm_table, by rt.
enum Regimm : std::uint8_t { ri_bltz = 0, ri_bgez = 1, ri_bltzal = 16, ri_bgezal = 17 };

// cop0_table, by rs.
enum Cop0Op : std::uint8_t { c0_mf = 0, c0_mt = 4 };

// cop2_table, by rs; 16..31 (bit 25 set) are the computational instructions.
enum Cop2Op : std::uint8_t { c2_mf = 0, c2_cf = 2, c2_mt = 4, c2_ct = 6, c2_vector = 16 };

// vector_table, by funct.
enum VectorFunct : std::uint8_t {
    v_mulf = 0, v_mulu = 1, v_rndp = 2, v_mulq = 3, v_mudl = 4, v_mudm = 5, v_mudn = 6,
    v_mudh = 7, v_macf = 8, v_macu = 9, v_rndn = 10, v_macq = 11, v_madl = 12, v_madm = 13,
    v_madn = 14, v_madh = 15, v_add = 16, v_sub = 17, v_sut = 18, v_abs = 19, v_addc = 20,
    v_subc = 21, v_addb = 22, v_subb = 23, v_accb = 24, v_sucb = 25, v_sad = 26, v_sac = 27,
    v_sum = 28, v_saw = 29, v_lt = 32, v_eq = 33, v_ne = 34, v_ge = 35, v_cl = 36, v_ch = 37,
    v_cr = 38, v_mrg = 39, v_and = 40, v_nand = 41, v_or = 42, v_nor = 43, v_xor = 44,
    v_nxor = 45, v_rcp = 48, v_rcpl = 49, v_rcph = 50, v_mov = 51, v_rsq = 52, v_rsql = 53,
    v_rsqh = 54, v_noop = 55, v_extt = 56, v_extq = 57, v_extn = 58, v_inst = 60,
    v_insq = 61, v_insn = 62,
};

// lwc2_table and swc2_table, by bits 15..11: the width of the vector load or store.
enum VectorMemOp : std::uint8_t {
    vm_byte = 0, vm_short = 1, vm_long = 2, vm_double = 3, vm_quad = 4, vm_rest = 5,
    vm_packed = 6, vm_unsigned = 7, vm_half = 8, vm_fourth = 9, vm_wrap = 10, vm_transpose = 11,
};
// clang-format on

// ---- Tables ----

extern const std::array<Handler, 64> primary_table;  // by op
extern const std::array<Handler, 64> special_table;  // by funct, from op 0
extern const std::array<Handler, 32> regimm_table;   // by rt, from op 1
extern const std::array<Handler, 32> cop0_table;     // by rs, from op 16
extern const std::array<Handler, 32> cop2_table;     // by rs, from op 18
extern const std::array<Handler, 64> vector_table;   // by funct, from COP2 rs 16..31
extern const std::array<Handler, 12> lwc2_table;     // by bits 15..11, from op 50
extern const std::array<Handler, 12> swc2_table;     // by bits 15..11, from op 58

extern const std::array<const char*, 32> gpr_names;         // by a 5-bit register field
extern const std::array<const char*, 16> cop0_names;        // by rd 0..15, the RSP's set
extern const std::array<const char*, 16> element_suffixes;  // by e

// ---- Handlers, one per decoded instruction (files by family) ----

// disasm_scalar.cpp
void dispatch_special(DisasmState& s);
void dispatch_regimm(DisasmState& s);
void dis_j(DisasmState& s);
void dis_jal(DisasmState& s);
void dis_beq(DisasmState& s);
void dis_bne(DisasmState& s);
void dis_blez(DisasmState& s);
void dis_bgtz(DisasmState& s);
void dis_addi(DisasmState& s);
void dis_addiu(DisasmState& s);
void dis_andi(DisasmState& s);
void dis_ori(DisasmState& s);
void dis_xori(DisasmState& s);
void dis_lui(DisasmState& s);
void dis_lb(DisasmState& s);
void dis_lh(DisasmState& s);
void dis_lw(DisasmState& s);
void dis_lbu(DisasmState& s);
void dis_lhu(DisasmState& s);
void dis_sb(DisasmState& s);
void dis_sh(DisasmState& s);
void dis_sw(DisasmState& s);
void dis_sll(DisasmState& s);
void dis_srl(DisasmState& s);
void dis_sra(DisasmState& s);
void dis_sllv(DisasmState& s);
void dis_srlv(DisasmState& s);
void dis_srav(DisasmState& s);
void dis_jr(DisasmState& s);
void dis_add(DisasmState& s);
void dis_addu(DisasmState& s);
void dis_sub(DisasmState& s);
void dis_subu(DisasmState& s);
void dis_and(DisasmState& s);
void dis_or(DisasmState& s);
void dis_xor(DisasmState& s);
void dis_nor(DisasmState& s);

// disasm_cop0.cpp
void dispatch_cop0(DisasmState& s);
void dis_mfc0(DisasmState& s);
void dis_mtc0(DisasmState& s);

// disasm_vector.cpp
void dispatch_cop2(DisasmState& s);
void dispatch_vector(DisasmState& s);
void dispatch_lwc2(DisasmState& s);
void dispatch_swc2(DisasmState& s);
void dis_mfc2(DisasmState& s);
void dis_mtc2(DisasmState& s);
void dis_vmulf(DisasmState& s);
void dis_vmudl(DisasmState& s);
void dis_vmudm(DisasmState& s);
void dis_vmudn(DisasmState& s);
void dis_vmudh(DisasmState& s);
void dis_vmacf(DisasmState& s);
void dis_vmadm(DisasmState& s);
void dis_vmadn(DisasmState& s);
void dis_vmadh(DisasmState& s);
void dis_vadd(DisasmState& s);
void dis_vsub(DisasmState& s);
void dis_vsubc(DisasmState& s);
void dis_vge(DisasmState& s);
void dis_vand(DisasmState& s);
void dis_vnand(DisasmState& s);
void dis_vor(DisasmState& s);
void dis_vnor(DisasmState& s);
void dis_vxor(DisasmState& s);
void dis_vnxor(DisasmState& s);
void dis_lsv(DisasmState& s);
void dis_llv(DisasmState& s);
void dis_ldv(DisasmState& s);
void dis_lqv(DisasmState& s);
void dis_lrv(DisasmState& s);
void dis_ssv(DisasmState& s);
void dis_slv(DisasmState& s);
void dis_sdv(DisasmState& s);
void dis_sqv(DisasmState& s);
void dis_srv(DisasmState& s);

// A slot that writes nothing (vector funct 52, vector loads and stores 12..31).
inline void write_nothing(DisasmState&) {}

// Fixed texts: undecoded instructions ("SLTI ?-?") and the reserved text of each
// table, one handler per text: write_text<"BREAK">. The text goes out as the
// argument of "%s", so it is never read as a format.
template <std::size_t N>
struct FixedText {
    char chars[N];
    // Implicit, so that a string literal can name the template argument.
    constexpr FixedText(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
    }
};
template <FixedText Text>
void write_text(DisasmState& s) {
    dump_printf(s, "%s", Text.chars);
}

}  // namespace veld::rsp
