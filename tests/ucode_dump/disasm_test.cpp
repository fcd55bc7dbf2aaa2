// The RSP disassembler: exact texts of hand-decoded words, and a sweep of every
// value of every decoding field against the instruction set's slot lists.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ucode_dump/disasm_tables.h"
#include "ucode_dump/rsp_disasm.h"

namespace {

using veld::rsp::disassemble_word;

struct Case {
    std::uint32_t address;
    std::uint32_t word;
    const char* text;
};

// Every expected text below was decoded by hand from the word's bit fields.
const Case kCases[] = {
    // Scalar unit: SPECIAL.
    {0x1080, 0x00000000, "NOP       "},
    {0x1084, 0x00094080, "SLL       T0 = T1<<2"},
    {0x1080, 0x00200000, "SLL       R0 = R0<<0"},  // only rs set: not the NOP
    {0x1080, 0x000947C2, "SRL       T0 = T1>>31"},
    {0x1080, 0x00031403, "SRA       V0 = V1>>16"},
    {0x1080, 0x00620804, "SLLV      AT = V0<<V1"},
    {0x1080, 0x00620806, "SRLV      AT = V0>>V1"},
    {0x1080, 0x00620807, "SRAV      AT = V0>>V1"},
    {0x1080, 0x03E00008, "JR        RA"},
    {0x1080, 0x03E0F809, "JALR ?-?"},
    {0x1080, 0x0000000D, "BREAK"},
    {0x1088, 0x016C5020, "ADD       T2 = T3+T4"},
    {0x1080, 0x00221821, "ADDU      V1 = AT+V0"},
    {0x1080, 0x00221822, "SUB       V1 = AT-V0"},
    {0x1080, 0x00221823, "SUBU      V1 = AT-V0"},
    {0x1080, 0x00221824, "AND       V1 = AT & V0"},
    {0x1080, 0x00221825, "OR        V1 = AT | V0"},
    {0x1080, 0x00221826, "XOR       V1 = AT xor V0"},
    {0x1080, 0x00221827, "NOR       V1 = AT nor V0"},
    {0x1080, 0x0022182A, "SLT ?-?"},
    {0x1080, 0x0022182B, "SLTU ?-?"},
    {0x1080, 0x00000001, "SPECIAL RESERVED"},
    {0x1080, 0x03FFFFFF, "SPECIAL RESERVED"},  // funct 63
    // REGIMM.
    {0x1080, 0x04000000, "BLTZ ?-?"},
    {0x1080, 0x04010000, "BGEZ ?-?"},
    {0x1080, 0x0410FFFF, "BLTZAL ?-?"},  // whatever the rd and offset bits
    {0x1080, 0x04110000, "BGEZAL ?-?"},
    {0x1080, 0x04020000, "REGIMM RESERVED"},
    {0x1080, 0x041F0000, "REGIMM RESERVED"},
    // Jumps: the 26-bit target times 4 in the region of the listing address.
    {0x1100, 0x08000420, "J         00001080"},
    {0x1000, 0x0C000420, "JAL\t    00001080"},
    {0x80001000, 0x0BFFFFFF, "J         8ffffffc"},
    // Branches: target = (address + 4 + 4 * word) & 0xffff.
    {0x1100, 0x1100FFFF, "BEQ       (R0==T0) --> 1100"},
    {0x1200, 0x14850003, "BEQ       (A1!=A0) --> 1210"},
    {0x1300, 0x19200002, "BLEZ      (T1<=0) --> 130c"},
    {0x1080, 0x1FE03FFF, "BGTZ      (RA>0) --> 1080"},  // 0x1084 + 0xfffc wraps
    {0x1FFC, 0x1FE08000, "BGTZ      (RA>0) --> 2000"},  // offset -32768
    // Immediates, never sign-extended.
    {0x1400, 0x23BDFFF0, "ADDI      SP = SP + fff0"},
    {0x1080, 0x24020001, "ADDIU     V0 = R0 + 0001"},
    {0x1080, 0x28000000, "SLTI ?-?"},
    {0x1080, 0x2C000000, "SLTIU ?-?"},
    {0x1080, 0x30220FF0, "ANDI      V0 = AT & 0ff0"},
    {0x1080, 0x3464ABCD, "ANDI      A0 = V1 | abcd"},
    {0x1080, 0x38A6FFFF, "ANDI      A2 = A1 xor ffff"},
    {0x1404, 0x3C011234, "LUI       AT = 12340000"},
    // Scalar loads and stores.
    {0x1080, 0x83BF0004, "LB        RA = [SP+0004]"},
    {0x1080, 0x84228000, "LH        V0 = [AT+8000]"},
    {0x1408, 0x8C880010, "LW        T0 = [A0+0010]"},
    {0x1080, 0x91090003, "LBU       T1 = [T0+0003]"},
    {0x1080, 0x94000000, "LHU       R0 = [R0+0000]"},
    {0x1080, 0xA0850010, "SB        [A0+0010] = A1"},
    {0x1080, 0xA7DF7FFE, "SH        [S8+7ffe] = RA"},
    {0x1408, 0xAC880010, "SW        [A0+0010] = T0"},
    // Unused primary slots.
    {0x1080, 0x44000000, "RESEREVED"},
    {0x1080, 0x47FFFFFF, "RESEREVED"},
    {0x1080, 0x88000000, "RESEREVED"},  // op 34
    {0x1080, 0xFC000000, "RESEREVED"},  // op 63
    // COP0.
    {0x1080, 0x40082000, "MFC0      T0 = SP status"},
    {0x1080, 0x40890000, "MTC0      SP memory address = T1"},
    {0x1080, 0x40007800, "MFC0      R0 = DP TMEM load counter"},
    {0x1080, 0x409F1000, "MTC0      SP read DMA lenght = RA"},
    {0x1080, 0x40008800, "MFC0      R0 = COP0 register 17"},
    {0x1080, 0x4081F800, "MTC0      COP0 register 31 = AT"},
    {0x1080, 0x40200000, "COP0 RESERVED"},
    {0x1080, 0x43E00000, "COP0 RESERVED"},
    // COP2 moves.
    {0x1080, 0x48081A80, "MFC2      T0 = vec3 <05>"},
    {0x1080, 0x4884FF80, "MTC2      vec31 <15> = A0"},
    {0x1080, 0x48400000, "CFC2 ?-?"},
    {0x1080, 0x48C00000, "CTC2 ?-?"},
    {0x1080, 0x48200000, "COP2_RESEVERED"},
    {0x1080, 0x49E00000, "COP2_RESEVERED"},
    // Vector computational: vd, vs, vt, then the element suffix with no blank.
    {0x1080, 0x4A031040, "VMULF     vec01 = vec02 * vec03[<none>]"},
    {0x1080, 0x4B231040, "VMULF     vec01 = vec02 * vec03[1]"},
    {0x1080, 0x4A231040, "VMULF     vec01 = vec02 * vec03???"},
    {0x1080, 0x4B1DF7C4, "VMUDL     vec31 = ( acc = vec30 * vec29[0]      )"},
    {0x1080, 0x4BE00007, "VMUDH     vec00 = ( acc = vec00 * vec00[7] >> 16) >> 16"},
    {0x1080, 0x4A4C5A8E, "VMADN     vec10 = ( acc+= vec11 * vec12[0q]      ) >> 16"},
    {0x1080, 0x4A031048, "VMACF     vec01+= vec02 * vec03[<none>]"},
    {0x1080, 0x4A031055, "VSUBC     vec01 = vec02 - vec03[<none>] ??"},
    {0x1080, 0x4A831063, "VGE       vec01 = (vec02 >= vec03[0h])"},
    {0x1080, 0x4A03106D, "VNXOR     vec01 = vec02 nxor vec03[<none>]"},
    {0x1080, 0x4A000037, "VNOOP"},
    {0x1080, 0x4A00000A, "VRDN ?-?"},
    {0x1080, 0x4A00003E, "VINSN ?-?"},
    {0x1080, 0x4A00001E, "VECTOP RESEVERD"},
    {0x1080, 0x4A00003B, "VECTOP RESEVERD"},
    {0x1080, 0x4A00003F, "VECTOP RESEVERD"},
    {0x1080, 0x4A000034, ""},  // funct 52 has no text
    // Vector loads: vt, element, base, offset bits 3..0 scaled by the width.
    {0x1080, 0xCA022001, "LQV       vec02 <00> = [S0 + 0x10]"},
    {0x1080, 0xCA02207F, "LQV       vec02 <00> = [S0 + 0xf0]"},
    {0x1080, 0xCBFF0F8F, "LSV       vec31 <15> = [RA + 0x1e]"},
    {0x1080, 0xC8012802, "LRV       vec01 <00> = [R0 + 0x20]"},
    {0x1080, 0xC8000000, "LBV"},
    {0x1080, 0xC8005800, "LTV"},
    {0x1080, 0xC8006000, ""},  // width 12: no text
    // Vector stores: base, scaled offset, vt, element.
    {0x1080, 0xEA021203, "SLV       [S0 + 0x0c] = vec02 <04>"},
    {0x1080, 0xEA021C03, "SDV       [S0 + 0x18] = vec02 <08>"},
    {0x1080, 0xE8230905, "SSV       [AT + 0x0a] = vec03 <02>"},
    {0x1080, 0xEA02207F, "SQV       [S0 + 0xf0] = vec02 <00>"},
    {0x1080, 0xE8005800, "STV"},
    {0x1080, 0xE800F800, ""},  // width 31: no text
};

TEST(RspDisassemble, HandDecodedWords) {
    for (const Case& c : kCases) {
        EXPECT_EQ(disassemble_word(c.word, c.address), c.text)
            << std::hex << "word " << c.word << " at " << c.address;
    }
}

TEST(RspDisassemble, ListingLineIsPrefixThenText) {
    EXPECT_EQ(veld::rsp::listing_line(0x00000000, 0x1080), "1080: <00000000>  NOP       ");
    EXPECT_EQ(veld::rsp::listing_line(0x4A000034, 0x1ffc), "1ffc: <4a000034>  ");
}

// ---- Sweep: every value of every decoding field reaches the right slot ----

// The slot lists of the instruction set. A decoded slot is given by its mnemonic, a
// fixed text in full; "" writes nothing; "*" marks a slot that dispatches further.
const char* const R = "RESEREVED";
const std::array<const char*, 64> kPrimary = {
    "*",    "*",     "J",        "JAL",       "BEQ",  "BEQ",  "BLEZ", "BGTZ",  // 0
    "ADDI", "ADDIU", "SLTI ?-?", "SLTIU ?-?", "ANDI", "ANDI", "ANDI", "LUI",   // 8
    "*",    R,       "*",        R,           R,      R,      R,      R,       // 16
    R,      R,       R,          R,           R,      R,      R,      R,       // 24
    "LB",   "LH",    R,          "LW",        "LBU",  "LHU",  R,      R,       // 32
    "SB",   "SH",    R,          "SW",        R,      R,      R,      R,       // 40
    R,      R,       "*",        R,           R,      R,      R,      R,       // 48
    R,      R,       "*",        R,           R,      R,      R,      R,       // 56
};
const char* const SR = "SPECIAL RESERVED";
const std::array<const char*, 64> kSpecial = {
    "SLL", SR,         "SRL",     "SRA",      "SLLV", SR,      "SRLV", "SRAV",  // 0
    "JR",  "JALR ?-?", SR,        SR,         SR,     "BREAK", SR,     SR,      // 8
    SR,    SR,         SR,        SR,         SR,     SR,      SR,     SR,      // 16
    SR,    SR,         SR,        SR,         SR,     SR,      SR,     SR,      // 24
    "ADD", "ADDU",     "SUB",     "SUBU",     "AND",  "OR",    "XOR",  "NOR",   // 32
    SR,    SR,         "SLT ?-?", "SLTU ?-?", SR,     SR,      SR,     SR,      // 40
    SR,    SR,         SR,        SR,         SR,     SR,      SR,     SR,      // 48
    SR,    SR,         SR,        SR,         SR,     SR,      SR,     SR,      // 56
};
const char* const RR = "REGIMM RESERVED";
const std::array<const char*, 32> kRegimm = {
    "BLTZ ?-?",   "BGEZ ?-?",   RR, RR, RR, RR, RR, RR, RR, RR, RR, RR, RR, RR, RR, RR,
    "BLTZAL ?-?", "BGEZAL ?-?", RR, RR, RR, RR, RR, RR, RR, RR, RR, RR, RR, RR, RR, RR,
};
const char* const C0 = "COP0 RESERVED";
const std::array<const char*, 32> kCop0 = {
    "MFC0", C0, C0, C0, "MTC0", C0, C0, C0, C0, C0, C0, C0, C0, C0, C0, C0,
    C0,     C0, C0, C0, C0,     C0, C0, C0, C0, C0, C0, C0, C0, C0, C0, C0,
};
const char* const C2 = "COP2_RESEVERED";
const std::array<const char*, 16> kCop2Moves = {
    "MFC2", C2, "CFC2 ?-?", C2, "MTC2", C2, "CTC2 ?-?", C2, C2, C2, C2, C2, C2, C2, C2, C2,
};
const char* const VR = "VECTOP RESEVERD";
const std::array<const char*, 64> kVector = {
    "VMULF",     "VMULU ?-?", "VRNDP ?-?", "VMULQ ?-?",
    "VMUDL",     "VMUDM",     "VMUDN",     "VMUDH",  // 0
    "VMACF",     "VMACU ?-?", "VRDN ?-?",  "VMACQ ?-?",
    "VMADL ?-?", "VMADM",     "VMADN",     "VMADH",  // 8
    "VADD",      "VSUB",      "VSUT ?-?",  "VABS ?-?",
    "VADDC ?-?", "VSUBC",     "VADDB ?-?", "VSUBB ?-?",  // 16
    "VACCB ?-?", "VSUCB ?-?", "VSAD ?-?",  "VSAC ?-?",
    "VSUM ?-?",  "VSAW ?-?",  VR,          VR,  // 24
    "VLT ?-?",   "VEQ ?-?",   "VNE ?-?",   "VGE",
    "VCL ?-?",   "VCH ?-?",   "VCR ?-?",   "VMRG ?-?",  // 32
    "VAND",      "VNAND",     "VOR",       "VNOR",
    "VXOR",      "VNXOR",     VR,          VR,  // 40
    "VRCP ?-?",  "VRCPL ?-?", "VRCPH ?-?", "VMOV ?-?",
    "",          "VRSQL ?-?", "VRSQH ?-?", "VNOOP",  // 48
    "VEXTT ?-?", "VEXTQ ?-?", "VEXTN ?-?", VR,
    "VINST ?-?", "VINSQ ?-?", "VINSN ?-?", VR,  // 56
};
const std::array<const char*, 32> kVectorLoads = {
    "LBV", "LSV", "LLV", "LDV", "LQV", "LRV", "LPV", "LUV", "LHV", "LFV", "LWV",
    "LTV", "",    "",    "",    "",    "",    "",    "",    "",    "",    "",
    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",
};
const std::array<const char*, 32> kVectorStores = {
    "SBV", "SSV", "SLV", "SDV", "SQV", "SRV", "SPV", "SUV", "SHV", "SFV", "SWV",
    "STV", "",    "",    "",    "",    "",    "",    "",    "",    "",    "",
    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",
};

// True when `text` is the slot's text: the whole fixed text, or a mnemonic followed
// by the end, a blank or a tab (so "ADD" does not pass for "ADDU ...").
bool is_slot(const std::string& text, const std::string& expected) {
    if (expected.empty()) return text.empty();
    if (text.compare(0, expected.size(), expected) != 0) return false;
    return text.size() == expected.size() || text[expected.size()] == ' ' ||
           text[expected.size()] == '\t';
}

std::uint32_t bits(std::mt19937& rng) {
    return static_cast<std::uint32_t>(rng());
}

// Sweeps field [shift, shift + width) of `base` through every value; all other bits
// outside `keep` are random, and `expected[v]` names the slot of value v.
template <std::size_t N>
void sweep(std::uint32_t base, std::uint32_t keep, unsigned shift,
           const std::array<const char*, N>& expected, const char* what) {
    constexpr std::uint32_t kValues = N;  // the field's width is log2(N)
    static_assert((kValues & (kValues - 1)) == 0);
    std::mt19937 rng(0x5eed + shift);
    const std::uint32_t fixed = keep | ((kValues - 1) << shift);
    for (std::uint32_t v = 0; v < kValues; ++v) {
        for (int round = 0; round < 64; ++round) {
            std::uint32_t word = (bits(rng) & ~fixed) | base | (v << shift);
            if (word == 0) word = 0x00000040;  // the all-zero word is the NOP, not SLL
            const std::string text =
                disassemble_word(word, 0x1080 + 4u * static_cast<unsigned>(round));
            ASSERT_TRUE(is_slot(text, expected[v]))
                << what << " " << v << ": word " << std::hex << word << " gave \"" << text
                << "\", expected \"" << expected[v] << "\"";
        }
    }
}

TEST(RspDisassembleSweep, EveryOpReachesItsSlot) {
    std::array<const char*, 64> leaves = kPrimary;
    for (auto& e : leaves) {
        if (std::string(e) == "*") e = nullptr;
    }
    std::mt19937 rng(1);
    for (std::uint32_t op = 0; op < 64; ++op) {
        for (int round = 0; round < 64; ++round) {
            const std::uint32_t word = (op << 26) | (bits(rng) & 0x03FFFFFF);
            const std::string text = disassemble_word(word, 0x1080);
            if (leaves[op] != nullptr) {
                ASSERT_TRUE(is_slot(text, leaves[op])) << "op " << op << " gave " << text;
            }
        }
    }
}

TEST(RspDisassembleSweep, EveryFunctOfSpecial) {
    sweep(0x00000000, 0xFC000000, 0, kSpecial, "funct");
}
TEST(RspDisassembleSweep, EveryRtOfRegimm) {
    sweep(0x04000000, 0xFC000000, 16, kRegimm, "rt");
}
TEST(RspDisassembleSweep, EveryRsOfCop0) {
    sweep(0x40000000, 0xFC000000, 21, kCop0, "rs");
}
TEST(RspDisassembleSweep, EveryMoveRsOfCop2) {
    // rs 0..15: bit 25 held clear.
    sweep(0x48000000, 0xFE000000, 21, kCop2Moves, "rs");
}
TEST(RspDisassembleSweep, EveryFunctOfVector) {
    // Bit 25 set: rs 16..31 all reach the vector table, so rs is random too.
    sweep(0x4A000000, 0xFE000000, 0, kVector, "funct");
}
TEST(RspDisassembleSweep, EveryWidthOfVectorLoads) {
    sweep(0xC8000000, 0xFC000000, 11, kVectorLoads, "bits 15..11");
}
TEST(RspDisassembleSweep, EveryWidthOfVectorStores) {
    sweep(0xE8000000, 0xFC000000, 11, kVectorStores, "bits 15..11");
}

// ---- Register, element and COP0 name fields at every value ----

const std::array<const char*, 32> kGpr = {
    "R0", "AT", "V0", "V1", "A0", "A1", "A2", "A3", "T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7",
    "S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "T8", "T9", "K0", "K1", "GP", "SP", "S8", "RA",
};

TEST(RspDisassembleFields, EachRegisterFieldOfAdd) {
    // ADD rd = rs + rt with two fields fixed at 0 and the third swept.
    for (std::uint32_t r = 0; r < 32; ++r) {
        const std::string n = kGpr[r];
        EXPECT_EQ(disassemble_word(0x20 | (r << 11), 0x1080), "ADD       " + n + " = R0+R0");
        EXPECT_EQ(disassemble_word(0x20 | (r << 21), 0x1080), "ADD       R0 = " + n + "+R0");
        EXPECT_EQ(disassemble_word(0x20 | (r << 16), 0x1080), "ADD       R0 = R0+" + n);
    }
}

TEST(RspDisassembleFields, EveryElementSuffix) {
    const std::array<const char*, 16> suffix = {"[<none>]", "???",  "[0q]", "[1q]", "[0h]", "[1h]",
                                                "[2h]",     "[3h]", "[0]",  "[1]",  "[2]",  "[3]",
                                                "[4]",      "[5]",  "[6]",  "[7]"};
    for (std::uint32_t e = 0; e < 16; ++e) {
        // VADD vec04 = vec05 + vec06<suffix>
        const std::uint32_t word = 0x4A000010 | (e << 21) | (6u << 16) | (5u << 11) | (4u << 6);
        EXPECT_EQ(disassemble_word(word, 0x1080),
                  std::string("VADD      vec04 = vec05 + vec06") + suffix[e]);
    }
}

TEST(RspDisassembleFields, EveryCop0RegisterNumber) {
    const std::array<const char*, 16> names = {"SP memory address",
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
                                               "DP TMEM load counter"};
    for (std::uint32_t rd = 0; rd < 32; ++rd) {
        // Numbers past the RSP's 16 registers are shown as such.
        const std::string reg =
            rd < 16 ? std::string(names[rd]) : "COP0 register " + std::to_string(rd);
        EXPECT_EQ(disassemble_word(0x40050000 | (rd << 11), 0x1080), "MFC0      A1 = " + reg);
        EXPECT_EQ(disassemble_word(0x40850000 | (rd << 11), 0x1080), "MTC0      " + reg + " = A1");
    }
}

TEST(RspDisassembleFields, ScaledOffsetOfEveryWidth) {
    // LSV/LLV/LDV/LQV/LRV with offset bits 3..0 = 0xf and bits 6..4 set (ignored).
    const std::array<std::pair<std::uint32_t, const char*>, 5> rows = {{
        {1, "LSV       vec00 <00> = [R0 + 0x1e]"},
        {2, "LLV       vec00 <00> = [R0 + 0x3c]"},
        {3, "LDV       vec00 <00> = [R0 + 0x78]"},
        {4, "LQV       vec00 <00> = [R0 + 0xf0]"},
        {5, "LRV       vec00 <00> = [R0 + 0xf0]"},
    }};
    for (const auto& [width, text] : rows) {
        EXPECT_EQ(disassemble_word(0xC800007F | (width << 11), 0x1080), text);
    }
}

// ---- The writer ----

int collect(void* context, const char* text) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(text);
    return 7;
}

TEST(DumpPrintf, OnePiecePerCallAndTheSinkResult) {
    std::vector<std::string> pieces;
    veld::rsp::DisasmState state{0, 0, collect, &pieces};
    EXPECT_EQ(veld::rsp::dump_printf(state, "%04x: %s", 0x10000u, "x"), 7);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0], "10000: x");
}

// A piece goes to the sink through a 1024-byte buffer: up to 1023 characters whole,
// anything longer cut to its first 1023.
TEST(DumpPrintf, LongPieceIsCutAtTheBuffer) {
    const std::pair<std::size_t, std::size_t> cases[] = {
        {1022, 1022}, {1023, 1023}, {1024, 1023}, {3000, 1023}};
    for (const auto& [length, kept] : cases) {
        std::vector<std::string> pieces;
        veld::rsp::DisasmState state{0, 0, collect, &pieces};
        const std::string long_text(length, 'x');
        veld::rsp::dump_printf(state, "%s", long_text.c_str());
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0], std::string(kept, 'x')) << length << " characters";
    }
}

TEST(DumpPrintf, WithoutSinkReturnsZero) {
    veld::rsp::DisasmState state;
    EXPECT_EQ(veld::rsp::dump_printf(state, "%s", "x"), 0);
}

}  // namespace
