// The handler tables and name tables. Each table starts as its reserved text in every
// slot; the decoded slots are then set by name, so the listing reads like the
// instruction set and no slot can shift.
#include "ucode_dump/disasm_tables.h"

namespace veld::rsp {
namespace {

template <std::size_t N>
constexpr std::array<Handler, N> filled(Handler h) {
    std::array<Handler, N> t{};
    t.fill(h);
    return t;
}

constexpr std::array<Handler, 64> make_primary_table() {
    // Coprocessor 1, 3 and unused ops. The misspelling is the system's own text, kept on purpose.
    auto t = filled<64>(write_text<"RESEREVED">);
    t[op_special] = dispatch_special;
    t[op_regimm] = dispatch_regimm;
    t[op_j] = dis_j;
    t[op_jal] = dis_jal;
    t[op_beq] = dis_beq;
    t[op_bne] = dis_bne;
    t[op_blez] = dis_blez;
    t[op_bgtz] = dis_bgtz;
    t[op_addi] = dis_addi;
    t[op_addiu] = dis_addiu;
    t[op_slti] = write_text<"SLTI ?-?">;
    t[op_sltiu] = write_text<"SLTIU ?-?">;
    t[op_andi] = dis_andi;
    t[op_ori] = dis_ori;
    t[op_xori] = dis_xori;
    t[op_lui] = dis_lui;
    t[op_cop0] = dispatch_cop0;
    t[op_cop2] = dispatch_cop2;
    t[op_lb] = dis_lb;
    t[op_lh] = dis_lh;
    t[op_lw] = dis_lw;
    t[op_lbu] = dis_lbu;
    t[op_lhu] = dis_lhu;
    t[op_sb] = dis_sb;
    t[op_sh] = dis_sh;
    t[op_sw] = dis_sw;
    t[op_lwc2] = dispatch_lwc2;
    t[op_swc2] = dispatch_swc2;
    return t;
}

constexpr std::array<Handler, 64> make_special_table() {
    auto t = filled<64>(write_text<"SPECIAL RESERVED">);
    t[fn_sll] = dis_sll;  // also the NOP
    t[fn_srl] = dis_srl;
    t[fn_sra] = dis_sra;
    t[fn_sllv] = dis_sllv;
    t[fn_srlv] = dis_srlv;
    t[fn_srav] = dis_srav;
    t[fn_jr] = dis_jr;
    t[fn_jalr] = write_text<"JALR ?-?">;
    t[fn_break] = write_text<"BREAK">;
    t[fn_add] = dis_add;
    t[fn_addu] = dis_addu;
    t[fn_sub] = dis_sub;
    t[fn_subu] = dis_subu;
    t[fn_and] = dis_and;
    t[fn_or] = dis_or;
    t[fn_xor] = dis_xor;
    t[fn_nor] = dis_nor;
    t[fn_slt] = write_text<"SLT ?-?">;
    t[fn_sltu] = write_text<"SLTU ?-?">;
    return t;
}

constexpr std::array<Handler, 32> make_regimm_table() {
    auto t = filled<32>(write_text<"REGIMM RESERVED">);
    t[ri_bltz] = write_text<"BLTZ ?-?">;
    t[ri_bgez] = write_text<"BGEZ ?-?">;
    t[ri_bltzal] = write_text<"BLTZAL ?-?">;
    t[ri_bgezal] = write_text<"BGEZAL ?-?">;
    return t;
}

constexpr std::array<Handler, 32> make_cop0_table() {
    auto t = filled<32>(write_text<"COP0 RESERVED">);
    t[c0_mf] = dis_mfc0;
    t[c0_mt] = dis_mtc0;
    return t;
}

constexpr std::array<Handler, 32> make_cop2_table() {
    // The misspelling is the system's own text, kept on purpose.
    auto t = filled<32>(write_text<"COP2_RESEVERED">);
    t[c2_mf] = dis_mfc2;
    t[c2_cf] = write_text<"CFC2 ?-?">;
    t[c2_mt] = dis_mtc2;
    t[c2_ct] = write_text<"CTC2 ?-?">;
    for (std::size_t rs = c2_vector; rs < t.size(); ++rs) t[rs] = dispatch_vector;
    return t;
}

constexpr std::array<Handler, 64> make_vector_table() {
    // The misspelling is the system's own text, kept on purpose.
    auto t = filled<64>(write_text<"VECTOP RESEVERD">);
    t[v_mulf] = dis_vmulf;
    t[v_mulu] = write_text<"VMULU ?-?">;
    t[v_rndp] = write_text<"VRNDP ?-?">;
    t[v_mulq] = write_text<"VMULQ ?-?">;
    t[v_mudl] = dis_vmudl;
    t[v_mudm] = dis_vmudm;
    t[v_mudn] = dis_vmudn;
    t[v_mudh] = dis_vmudh;
    t[v_macf] = dis_vmacf;
    t[v_macu] = write_text<"VMACU ?-?">;
    t[v_rndn] = write_text<"VRDN ?-?">;
    t[v_macq] = write_text<"VMACQ ?-?">;
    t[v_madl] = write_text<"VMADL ?-?">;
    t[v_madm] = dis_vmadm;
    t[v_madn] = dis_vmadn;
    t[v_madh] = dis_vmadh;
    t[v_add] = dis_vadd;
    t[v_sub] = dis_vsub;
    t[v_sut] = write_text<"VSUT ?-?">;
    t[v_abs] = write_text<"VABS ?-?">;
    t[v_addc] = write_text<"VADDC ?-?">;
    t[v_subc] = dis_vsubc;
    t[v_addb] = write_text<"VADDB ?-?">;
    t[v_subb] = write_text<"VSUBB ?-?">;
    t[v_accb] = write_text<"VACCB ?-?">;
    t[v_sucb] = write_text<"VSUCB ?-?">;
    t[v_sad] = write_text<"VSAD ?-?">;
    t[v_sac] = write_text<"VSAC ?-?">;
    t[v_sum] = write_text<"VSUM ?-?">;
    t[v_saw] = write_text<"VSAW ?-?">;
    t[v_lt] = write_text<"VLT ?-?">;
    t[v_eq] = write_text<"VEQ ?-?">;
    t[v_ne] = write_text<"VNE ?-?">;
    t[v_ge] = dis_vge;
    t[v_cl] = write_text<"VCL ?-?">;
    t[v_ch] = write_text<"VCH ?-?">;
    t[v_cr] = write_text<"VCR ?-?">;
    t[v_mrg] = write_text<"VMRG ?-?">;
    t[v_and] = dis_vand;
    t[v_nand] = dis_vnand;
    t[v_or] = dis_vor;
    t[v_nor] = dis_vnor;
    t[v_xor] = dis_vxor;
    t[v_nxor] = dis_vnxor;
    t[v_rcp] = write_text<"VRCP ?-?">;
    t[v_rcpl] = write_text<"VRCPL ?-?">;
    t[v_rcph] = write_text<"VRCPH ?-?">;
    t[v_mov] = write_text<"VMOV ?-?">;
    t[v_rsq] = write_nothing;  // the listing has never had a text for this slot
    t[v_rsql] = write_text<"VRSQL ?-?">;
    t[v_rsqh] = write_text<"VRSQH ?-?">;
    t[v_noop] = write_text<"VNOOP">;
    t[v_extt] = write_text<"VEXTT ?-?">;
    t[v_extq] = write_text<"VEXTQ ?-?">;
    t[v_extn] = write_text<"VEXTN ?-?">;
    t[v_inst] = write_text<"VINST ?-?">;
    t[v_insq] = write_text<"VINSQ ?-?">;
    t[v_insn] = write_text<"VINSN ?-?">;
    return t;
}

// Vector loads and stores by width. Byte, packed, unsigned, half, fourth, wrap and
// transpose list their mnemonic alone. No reserved text: widths 12..31 have no slot
// and write nothing (see dispatch_lwc2).
constexpr std::array<Handler, 12> make_lwc2_table() {
    std::array<Handler, 12> t{};
    t[vm_byte] = write_text<"LBV">;
    t[vm_short] = dis_lsv;
    t[vm_long] = dis_llv;
    t[vm_double] = dis_ldv;
    t[vm_quad] = dis_lqv;
    t[vm_rest] = dis_lrv;
    t[vm_packed] = write_text<"LPV">;
    t[vm_unsigned] = write_text<"LUV">;
    t[vm_half] = write_text<"LHV">;
    t[vm_fourth] = write_text<"LFV">;
    t[vm_wrap] = write_text<"LWV">;
    t[vm_transpose] = write_text<"LTV">;
    return t;
}

constexpr std::array<Handler, 12> make_swc2_table() {
    std::array<Handler, 12> t{};
    t[vm_byte] = write_text<"SBV">;
    t[vm_short] = dis_ssv;
    t[vm_long] = dis_slv;
    t[vm_double] = dis_sdv;
    t[vm_quad] = dis_sqv;
    t[vm_rest] = dis_srv;
    t[vm_packed] = write_text<"SPV">;
    t[vm_unsigned] = write_text<"SUV">;
    t[vm_half] = write_text<"SHV">;
    t[vm_fourth] = write_text<"SFV">;
    t[vm_wrap] = write_text<"SWV">;
    t[vm_transpose] = write_text<"STV">;
    return t;
}

}  // namespace

constinit const std::array<Handler, 64> primary_table = make_primary_table();
constinit const std::array<Handler, 64> special_table = make_special_table();
constinit const std::array<Handler, 32> regimm_table = make_regimm_table();
constinit const std::array<Handler, 32> cop0_table = make_cop0_table();
constinit const std::array<Handler, 32> cop2_table = make_cop2_table();
constinit const std::array<Handler, 64> vector_table = make_vector_table();
constinit const std::array<Handler, 12> lwc2_table = make_lwc2_table();
constinit const std::array<Handler, 12> swc2_table = make_swc2_table();

constinit const std::array<const char*, 32> gpr_names = {
    "R0", "AT", "V0", "V1", "A0", "A1", "A2", "A3", "T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7",
    "S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "T8", "T9", "K0", "K1", "GP", "SP", "S8", "RA",
};

// The RSP's 16 COP0 registers: 0..7 the signal processor's DMA and status, 8..15 the
// display processor's command interface. "lenght" is the system's own text, kept on
// purpose.
constinit const std::array<const char*, 16> cop0_names = {
    "SP memory address",
    "SP DRAM DMA address",
    "SP read DMA lenght",
    "SP write DMA lenght",
    "SP status",
    "SP DMA full",
    "SP DMA busy",
    "SP semaphore",
    "DP CMD DMA start",
    "DP CMD DMA end",
    "DP CMD DMA current",
    "DP CMD status",
    "DP clock counter",
    "DP buffer busy counter",
    "DP pipe busy counter",
    "DP TMEM load counter",
};

// Element selector e: none, (1 unused), quarters, halves, then one whole element.
constinit const std::array<const char*, 16> element_suffixes = {
    "[<none>]", "???", "[0q]", "[1q]", "[0h]", "[1h]", "[2h]", "[3h]",
    "[0]",      "[1]", "[2]",  "[3]",  "[4]",  "[5]",  "[6]",  "[7]",
};

}  // namespace veld::rsp
