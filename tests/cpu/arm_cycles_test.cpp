// The cycles of ARM instructions as the ARM7TDMI's reference manual counts them (S, N
// and I cycles, each S and N priced where it happens: code or data), the access widths
// they are priced at, and sequential accesses that open a new memory row.
#include "tests/cpu/core_fixture.h"

namespace cputest {
namespace {

using namespace arm;

// r1 points into data (page 1), whose words hold kTarget; r3 is kTarget (page 0);
// r2 is a shift amount; r5 the multiplier.
constexpr std::uint32_t kBase = kData + 0x100;
constexpr std::uint32_t kTarget = 0x3000;

struct ArmCycleCase {
  const char* name;
  std::uint32_t insn;
  CycleCount cycles;
  std::uint32_t r5 = 0;
  std::uint32_t flags = 0;
};
void PrintTo(const ArmCycleCase& c, std::ostream* os) { *os << c.name; }

class ArmCycleTest : public CoreTest, public ::testing::WithParamInterface<ArmCycleCase> {};

TEST_P(ArmCycleTest, AsTheReferenceManualCounts) {
  const ArmCycleCase& c = GetParam();
  use_distinct_timing();
  for (int off = -0x40; off < 0x40; off += 4) set_word(kBase + off, kTarget);
  set_mode(Mode::Supervisor, c.flags);
  cpu.set_spsr(c.flags | static_cast<std::uint32_t>(Mode::Supervisor));
  arm({c.insn});
  cpu.set_reg(1, kBase);
  cpu.set_reg(2, 2);
  cpu.set_reg(3, kTarget);
  cpu.set_reg(5, c.r5);
  cpu.set_reg(14, kTarget);
  EXPECT_EQ(step(), cycles_of(c.cycles));
}

constexpr CycleCount k1S{.s = 1}, kBranch{.s = 2, .n = 1}, kLoad{.s = 1, .dn = 1, .i = 1}, kStore{.n = 1, .dn = 1};

const ArmCycleCase kDataProcessing[] = {
    {"mov_immediate", mov(0, imm(1)), k1S},
    {"add_shift_by_immediate", add(0, 1, shifted(3, LSL, 4)), k1S},
    {"add_shift_by_register", add(0, 1, shifted_by(3, LSL, 2)), {.s = 1, .i = 1}},
    {"tst_shift_by_register", alu(TST, true, 0, 1, shifted_by(3, ROR, 2)), {.s = 1, .i = 1}},
    {"cmp", cmp(1, reg(3)), k1S},
    {"mov_pc", mov(15, reg(3)), kBranch},
    {"add_pc_shift_by_register", alu(ADD, false, 15, 3, shifted_by(0, LSL, 2)), {.s = 2, .n = 1, .i = 1}},
    {"movs_pc_lr", movs(15, reg(14)), kBranch},
    {"mrs", mrs(0), k1S},
    {"msr", msr(FF, 3), k1S},
    {"msr_immediate", msr_imm(FF, 0xf0000000), k1S},
};
INSTANTIATE_TEST_SUITE_P(DataProcessing, ArmCycleTest, ::testing::ValuesIn(kDataProcessing),
                         [](const auto& info) { return std::string(info.param.name); });

// An instruction whose condition fails takes one S cycle, whatever it is.
constexpr std::uint32_t when(Cond c, std::uint32_t insn) { return (insn & 0x0fffffff) | (std::uint32_t{c} << 28); }
const ArmCycleCase kConditionFails[] = {
    {"mov", mov(0, imm(1), EQ), k1S},
    {"add_shift_by_register", alu(ADD, false, 0, 1, shifted_by(3, LSL, 2), EQ), k1S},
    {"ldr", when(EQ, ldr(0, 1)), k1S},
    {"stm", when(EQ, stm(IA, 1, 0xff)), k1S},
    {"mul", when(EQ, mul(0, 1, 5)), k1S, 0x80000000},
    {"b", b(kCode, kTarget, false, EQ), k1S},
    {"swi", when(EQ, swi(0)), k1S},
};
INSTANTIATE_TEST_SUITE_P(ConditionFails, ArmCycleTest, ::testing::ValuesIn(kConditionFails),
                         [](const auto& info) { return std::string(info.param.name); });

// LDR 1S + 1N + 1I, and 2S + 2N + 1I to the PC; STR 2N; LDM nS + 1N + 1I, and
// (n+1)S + 2N + 1I with the PC; STM (n-1)S + 2N; SWP 1S + 2N + 1I.
const ArmCycleCase kTransfers[] = {
    {"ldr", ldr(0, 1), kLoad},
    {"ldr_unaligned", ldr(0, 1, 2), kLoad},
    {"ldr_register_offset_post_indexed", transfer_reg(true, false, 0, 1, true, shifted(2, LSL, 2), Post), kLoad},
    {"ldrb", ldrb(0, 1, 3), kLoad},
    {"ldrh", ldrh(0, 1, 2), kLoad},
    {"ldrsb", ldrsb(0, 1, 1), kLoad},
    {"ldrsh_odd", ldrsh(0, 1, 1), kLoad},
    {"ldr_pc", ldr(15, 1), {.s = 2, .n = 1, .dn = 1, .i = 1}},
    {"ldrh_pc", ldrh(15, 1), {.s = 2, .n = 1, .dn = 1, .i = 1}},
    {"str", str(0, 1), kStore},
    {"str_pre_indexed", str(0, 1, 4, Pre), kStore},
    {"strb", strb(0, 1, 1), kStore},
    {"strh", strh(0, 1, 2), kStore},
    {"str_pc", str(15, 1), kStore},
    {"ldm_one", ldm(IA, 1, 0x1), kLoad},
    {"ldm_four", ldm(IA, 1, 0xf, true), {.s = 1, .ds = 3, .dn = 1, .i = 1}},
    {"ldmdb_sixteen_with_pc", ldm(DB, 1, 0xffff), {.s = 2, .n = 1, .ds = 15, .dn = 1, .i = 1}},
    {"ldm_with_pc", ldm(IA, 1, 0x8005), {.s = 2, .n = 1, .ds = 2, .dn = 1, .i = 1}},
    {"ldm_caret_with_pc", ldm(IA, 1, 0x8000, false, true), {.s = 2, .n = 1, .dn = 1, .i = 1}},
    {"ldm_empty_list_loads_the_pc", ldm(IA, 1, 0), {.s = 2, .n = 1, .dn = 1, .i = 1}},
    {"stm_one", stm(IA, 1, 0x1), kStore},
    {"stm_four", stm(DB, 1, 0xf, true), {.n = 1, .ds = 3, .dn = 1}},
    {"stm_sixteen", stm(IA, 1, 0xffff), {.n = 1, .ds = 15, .dn = 1}},
    {"stm_caret", stm(IA, 1, 0x6000, false, true), {.n = 1, .ds = 1, .dn = 1}},
    {"swp", swp(0, 3, 1), {.s = 1, .dn = 2, .i = 1}},
    {"swpb", swp(0, 3, 1, true), {.s = 1, .dn = 2, .i = 1}},
};
INSTANTIATE_TEST_SUITE_P(Transfers, ArmCycleTest, ::testing::ValuesIn(kTransfers),
                         [](const auto& info) { return std::string(info.param.name); });

// MUL 1S + mI, MLA 1S + (m+1)I, MULL 1S + (m+1)I, MLAL 1S + (m+2)I, m by r5's value.
const ArmCycleCase kMultiplies[] = {
    {"mul_m1", mul(0, 1, 5), {.s = 1, .i = 1}, 0xff},
    {"mul_m4", mul(0, 1, 5, true), {.s = 1, .i = 4}, 0x7fffffff},
    {"mla_m2", mla(0, 1, 5, 3), {.s = 1, .i = 3}, 0xffff8000},
    {"umull_m3", mull(false, false, 0, 4, 1, 5), {.s = 1, .i = 4}, 0x00ffffff},
    {"smlal_m1", mull(true, true, 0, 4, 1, 5), {.s = 1, .i = 3}, 0xffffffff},
    {"umlal_ones_m4", mull(false, true, 0, 4, 1, 5), {.s = 1, .i = 6}, 0xffffffff},
};
INSTANTIATE_TEST_SUITE_P(Multiplies, ArmCycleTest, ::testing::ValuesIn(kMultiplies),
                         [](const auto& info) { return std::string(info.param.name); });

// B, BL, BX 2S + 1N; SWI 2S + 1N; an undefined instruction 2S + 1I + 1N.
const ArmCycleCase kBranches[] = {
    {"b", b(kCode, kTarget), kBranch},
    {"bl", b(kCode, kTarget, true), kBranch},
    {"b_back", b(kCode, 0x100), kBranch},
    {"bx_arm", bx(3), kBranch},
    {"swi", swi(0), kBranch},
    {"undefined", 0xe7f000f0, {.s = 2, .n = 1, .i = 1}},
    {"coprocessor", 0xee110f10, {.s = 2, .n = 1, .i = 1}},
};
INSTANTIATE_TEST_SUITE_P(Branches, ArmCycleTest, ::testing::ValuesIn(kBranches),
                         [](const auto& info) { return std::string(info.param.name); });

// An access of each width costs what the bus gives for that width: ARM fetches words,
// Thumb halfwords; a refill after a change of state fetches in the new state.
TEST_F(CoreTest, AccessesArePricedAtTheirWidth) {
  // [sequential][byte, halfword, word]: on a 16-bit bus a word costs two halfwords.
  const std::uint32_t code[2][3] = {{3, 5, 9}, {2, 4, 8}}, data[2][3] = {{30, 50, 90}, {20, 40, 80}};
  for (unsigned seq = 0; seq < 2; ++seq) {
    for (unsigned w = 0; w < 3; ++w) {
      bus.pages[0].cost[seq][w] = code[seq][w];
      bus.pages[1].cost[seq][w] = data[seq][w];
    }
  }
  cpu.forget_pages();
  set_word(kData, 0x2001);
  struct Case {
    const char* name;
    bool thumb;
    std::uint32_t insn;
    std::uint64_t cycles;
  };
  const Case cases[] = {
      {"arm_mov", false, mov(0, imm(1)), 8},
      {"arm_ldrb", false, ldrb(0, 1), 8 + 30 + 1},
      {"arm_ldrh", false, ldrh(0, 1), 8 + 50 + 1},
      {"arm_ldr", false, ldr(0, 1), 8 + 90 + 1},
      {"arm_stmia_two", false, stm(IA, 1, 0x3), 9 + 90 + 80},
      {"arm_bx_into_thumb", false, bx(2), 8 + 5 + 4},
      {"arm_b", false, b(kCode, 0x2000), 8 + 9 + 8},
      {"thumb_mov", true, thumb::imm8(thumb::MOVI, 0, 1), 4},
      {"thumb_ldr", true, thumb::imm_offset(false, true, 0, 1, 0), 4 + 90 + 1},
      {"thumb_ldrb", true, thumb::imm_offset(true, true, 0, 1, 0), 4 + 30 + 1},
      {"thumb_str", true, thumb::imm_offset(false, false, 0, 1, 0), 5 + 90},
      {"thumb_bx_into_arm", true, thumb::bx(3), 4 + 9 + 8},
      {"thumb_b", true, thumb::b(kCode, kCode + 0x40), 4 + 5 + 4},
      {"thumb_swi_refills_in_arm", true, thumb::swi(0), 4 + 9 + 8},
  };
  for (const Case& c : cases) {
    if (c.thumb)
      thumb({static_cast<std::uint16_t>(c.insn)});
    else
      arm({c.insn});
    set_mode(Mode::Supervisor, c.thumb ? kCpsrT : 0);
    cpu.set_reg(1, kData);
    cpu.set_reg(2, 0x2001);
    cpu.set_reg(3, 0x2000);
    EXPECT_EQ(step(), Cycles{c.cycles}) << c.name;
  }
}

// A sequential access that opens a new memory row (an SDRAM page) costs as a
// non-sequential one. The ARM7TDMI fetches two instructions ahead: the fetch that opens
// the row is made by the instruction two before the row's first, or by the branch to it.
constexpr std::uint32_t kRow = 0x400;
constexpr Timing kRowTiming{5, 1};

TEST_F(CoreTest, StraightLineCodeOpensTheRowTwoInstructionsAhead) {
  set_timing(0, kRowTiming, kRow - 1);
  for (bool in_thumb : {false, true}) {
    const std::uint32_t size = in_thumb ? 2 : 4, start = kRow - 4 * size;
    if (in_thumb)
      thumb({thumb::kNop, thumb::kNop, thumb::kNop, thumb::kNop, thumb::kNop, thumb::kNop}, start);
    else
      arm({kNop, kNop, kNop, kNop, kNop, kNop}, start);
    std::vector<std::uint64_t> per_instruction;
    for (int i = 0; i < 6; ++i) per_instruction.push_back(step().count());
    // The third fetches kRow.
    EXPECT_EQ(per_instruction, (std::vector<std::uint64_t>{1, 1, 5, 1, 1, 1})) << (in_thumb ? "thumb" : "arm");
  }
}

TEST_F(CoreTest, BranchToTheRowsFirstWordOpensItOnce) {
  set_timing(0, kRowTiming, kRow - 1);
  arm({b(0x100, kRow)}, 0x100);
  put_arm(kRow, {kNop, kNop});
  EXPECT_EQ(step(), Cycles{1 + 5 + 1});  // S here, N at the row's first word, S at its second
  EXPECT_EQ(step(), Cycles{1});          // fetches kRow + 8, in the row
  EXPECT_EQ(step(), Cycles{1});
}

TEST_F(CoreTest, BranchToTheWordBeforeARowOpensItOnTheSecondFetch) {
  set_timing(0, kRowTiming, kRow - 1);
  arm({b(0x100, kRow - 4)}, 0x100);
  put_arm(kRow - 4, {kNop, kNop});
  EXPECT_EQ(step(), Cycles{1 + 5 + 5});  // the refill's S fetch is kRow's
  EXPECT_EQ(step(), Cycles{1});
}

TEST_F(CoreTest, LdmAcrossARowPaysForTheNewRow) {
  set_timing(1, kRowTiming, kRow - 1);
  arm({ldm(IA, 1, 0xf)});
  cpu.set_reg(1, kData + kRow - 8);
  // Code 1S, then data N, S, N (the row's first word), S, and the I cycle.
  EXPECT_EQ(step(), Cycles{1 + 5 + 1 + 5 + 1 + 1});
}

TEST_F(CoreTest, InterruptEntryFetchesTheVectorRowOnce) {
  set_timing(0, kRowTiming, kRow - 1);
  arm({kNop});
  cpu.set_irq_vector([] { return kRow; });
  put_arm(kRow, {kNop});
  set_mode(Mode::Supervisor);
  cpu.set_interrupt_lines(true, false);
  // S at the interrupted code, N + S at 0x18, N + S at the controller's target.
  EXPECT_EQ(step(), Cycles{1 + 5 + 1 + 5 + 1});
  cpu.set_interrupt_lines(false, false);
  EXPECT_EQ(step(), Cycles{1});
}

}  // namespace
}  // namespace cputest
