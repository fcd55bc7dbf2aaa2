// The vector unit (coprocessor 2, op 18): element moves, computational
// instructions, and the vector loads (op 50) and stores (op 58).
//
// Vector registers print as plain numbers after "vec"; the computational texts
// append the element selector's suffix straight after the third register.
#include "ucode_dump/disasm_tables.h"

namespace veld::rsp {
namespace {

int vd(const DisasmState& s) {
    return static_cast<int>(field_sa(s.current_word));
}
int vs(const DisasmState& s) {
    return static_cast<int>(field_rd(s.current_word));
}
int vt(const DisasmState& s) {
    return static_cast<int>(field_rt(s.current_word));
}
int element(const DisasmState& s) {
    return static_cast<int>(field_element(s.current_word));
}
const char* suffix(const DisasmState& s) {
    return element_suffixes[field_e(s.current_word)];
}
const char* name_rs(const DisasmState& s) {
    return gpr_names[field_rs(s.current_word)];
}
const char* name_rt(const DisasmState& s) {
    return gpr_names[field_rt(s.current_word)];
}

// Load/store offset as listed: only bits 3..0 of the seven-bit signed field, unsigned,
// scaled by the access width (so an offset of -1 in an LQV lists as 0xf0).
unsigned scaled(const DisasmState& s, unsigned shift) {
    return field_offset4(s.current_word) << shift;
}

// Width of a vector load or store (bits 15..11). Only 0..11 have slots; the listing
// writes nothing for 12..31, so the lookup never leaves the 12-entry tables.
constexpr std::uint32_t kVectorMemSlots = 12;
static_assert(lwc2_table.size() == kVectorMemSlots && swc2_table.size() == kVectorMemSlots);

}  // namespace

// ---- Dispatch ----

void dispatch_cop2(DisasmState& s) {
    cop2_table[field_rs(s.current_word)](s);
}
// COP2 with bit 25 set: bits 24..21 become the element selector.
void dispatch_vector(DisasmState& s) {
    vector_table[field_funct(s.current_word)](s);
}
void dispatch_lwc2(DisasmState& s) {
    const std::uint32_t kind = field_rd(s.current_word);
    if (kind < kVectorMemSlots) lwc2_table[kind](s);
}
void dispatch_swc2(DisasmState& s) {
    const std::uint32_t kind = field_rd(s.current_word);
    if (kind < kVectorMemSlots) swc2_table[kind](s);
}

// ---- Moves between a scalar register and a vector element ----

void dis_mfc2(DisasmState& s) {
    dump_printf(s, "MFC2      %s = vec%i <%02i>", name_rt(s), vs(s), element(s));
}
void dis_mtc2(DisasmState& s) {
    dump_printf(s, "MTC2      vec%i <%02i> = %s", vs(s), element(s), name_rt(s));
}

// ---- Multiplies: the blanks before ")" line up with the " >> 16" of the others ----

void dis_vmulf(DisasmState& s) {
    dump_printf(s, "VMULF     vec%02i = vec%02i * vec%02i%s", vd(s), vs(s), vt(s), suffix(s));
}
void dis_vmudl(DisasmState& s) {
    dump_printf(s, "VMUDL     vec%02i = ( acc = vec%02i * vec%02i%s      )", vd(s), vs(s), vt(s),
                suffix(s));
}
void dis_vmudm(DisasmState& s) {
    dump_printf(s, "VMUDM     vec%02i = ( acc = vec%02i * vec%02i%s >> 16)", vd(s), vs(s), vt(s),
                suffix(s));
}
void dis_vmudn(DisasmState& s) {
    dump_printf(s, "VMUDN     vec%02i = ( acc = vec%02i * vec%02i%s      ) >> 16", vd(s), vs(s),
                vt(s), suffix(s));
}
void dis_vmudh(DisasmState& s) {
    dump_printf(s, "VMUDH     vec%02i = ( acc = vec%02i * vec%02i%s >> 16) >> 16", vd(s), vs(s),
                vt(s), suffix(s));
}

// ---- Multiply-accumulates ----

void dis_vmacf(DisasmState& s) {
    dump_printf(s, "VMACF     vec%02i+= vec%02i * vec%02i%s", vd(s), vs(s), vt(s), suffix(s));
}
void dis_vmadm(DisasmState& s) {
    dump_printf(s, "VMADM     vec%02i = ( acc+= vec%02i * vec%02i%s >> 16)", vd(s), vs(s), vt(s),
                suffix(s));
}
void dis_vmadn(DisasmState& s) {
    dump_printf(s, "VMADN     vec%02i = ( acc+= vec%02i * vec%02i%s      ) >> 16", vd(s), vs(s),
                vt(s), suffix(s));
}
void dis_vmadh(DisasmState& s) {
    dump_printf(s, "VMADH     vec%02i = ( acc+= vec%02i * vec%02i%s >> 16) >> 16", vd(s), vs(s),
                vt(s), suffix(s));
}

// ---- Add, subtract, compare ----

void dis_vadd(DisasmState& s) {
    dump_printf(s, "VADD      vec%02i = vec%02i + vec%02i%s", vd(s), vs(s), vt(s), suffix(s));
}
void dis_vsub(DisasmState& s) {
    dump_printf(s, "VSUB      vec%02i = vec%02i - vec%02i%s", vd(s), vs(s), vt(s), suffix(s));
}
// Subtract with carry out; the listing marks its carry handling as unsure.
void dis_vsubc(DisasmState& s) {
    dump_printf(s, "VSUBC     vec%02i = vec%02i - vec%02i%s ??", vd(s), vs(s), vt(s), suffix(s));
}
void dis_vge(DisasmState& s) {
    dump_printf(s, "VGE       vec%02i = (vec%02i >= vec%02i%s)", vd(s), vs(s), vt(s), suffix(s));
}

// ---- Logic ----

void dis_vand(DisasmState& s) {
    dump_printf(s, "VAND      vec%02i = vec%02i and vec%02i%s", vd(s), vs(s), vt(s), suffix(s));
}
void dis_vnand(DisasmState& s) {
    dump_printf(s, "VNAND     vec%02i = vec%02i nand vec%02i%s", vd(s), vs(s), vt(s), suffix(s));
}
void dis_vor(DisasmState& s) {
    dump_printf(s, "VOR       vec%02i = vec%02i or vec%02i%s", vd(s), vs(s), vt(s), suffix(s));
}
void dis_vnor(DisasmState& s) {
    dump_printf(s, "VNOR      vec%02i = vec%02i nor vec%02i%s", vd(s), vs(s), vt(s), suffix(s));
}
void dis_vxor(DisasmState& s) {
    dump_printf(s, "VXOR      vec%02i = vec%02i xor vec%02i%s", vd(s), vs(s), vt(s), suffix(s));
}
void dis_vnxor(DisasmState& s) {
    dump_printf(s, "VNXOR     vec%02i = vec%02i nxor vec%02i%s", vd(s), vs(s), vt(s), suffix(s));
}

// ---- Vector loads: vt, element, base, scaled offset ----

void dis_lsv(DisasmState& s) {
    dump_printf(s, "LSV       vec%02i <%02i> = [%s + 0x%02x]", vt(s), element(s), name_rs(s),
                scaled(s, 1));
}
void dis_llv(DisasmState& s) {
    dump_printf(s, "LLV       vec%02i <%02i> = [%s + 0x%02x]", vt(s), element(s), name_rs(s),
                scaled(s, 2));
}
void dis_ldv(DisasmState& s) {
    dump_printf(s, "LDV       vec%02i <%02i> = [%s + 0x%02x]", vt(s), element(s), name_rs(s),
                scaled(s, 3));
}
void dis_lqv(DisasmState& s) {
    dump_printf(s, "LQV       vec%02i <%02i> = [%s + 0x%02x]", vt(s), element(s), name_rs(s),
                scaled(s, 4));
}
void dis_lrv(DisasmState& s) {
    dump_printf(s, "LRV       vec%02i <%02i> = [%s + 0x%02x]", vt(s), element(s), name_rs(s),
                scaled(s, 4));
}

// ---- Vector stores: base, scaled offset, vt, element ----

void dis_ssv(DisasmState& s) {
    dump_printf(s, "SSV       [%s + 0x%02x] = vec%02i <%02i>", name_rs(s), scaled(s, 1), vt(s),
                element(s));
}
void dis_slv(DisasmState& s) {
    dump_printf(s, "SLV       [%s + 0x%02x] = vec%02i <%02i>", name_rs(s), scaled(s, 2), vt(s),
                element(s));
}
void dis_sdv(DisasmState& s) {
    dump_printf(s, "SDV       [%s + 0x%02x] = vec%02i <%02i>", name_rs(s), scaled(s, 3), vt(s),
                element(s));
}
void dis_sqv(DisasmState& s) {
    dump_printf(s, "SQV       [%s + 0x%02x] = vec%02i <%02i>", name_rs(s), scaled(s, 4), vt(s),
                element(s));
}
void dis_srv(DisasmState& s) {
    dump_printf(s, "SRV       [%s + 0x%02x] = vec%02i <%02i>", name_rs(s), scaled(s, 4), vt(s),
                element(s));
}

}  // namespace veld::rsp
