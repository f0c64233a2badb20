// ARM data processing: each opcode's result and flags, the shifter's carry for every
// shift form, the PC as an operand, conditions, and <op>S pc restoring the CPSR.
#include "tests/cpu/core_fixture.h"

namespace cputest {
namespace {

using namespace arm;

// r0 = Rd (starts as 0xdeadbeef), r1 = Rn, r2 = Rm, r3 = Rs.
struct AluCase {
  // The rows below are positional: r1, r2, r3, the flags before, then the expected r0 and flags.
  // Expected flags are the whole NZCV, so a flag the operation leaves alone must be repeated
  // there.
  const char* name;
  std::uint32_t insn;
  std::uint32_t r1, r2, r3;
  std::uint32_t flags_in;
  std::uint32_t r0;  // expected
  std::uint32_t flags;
};

void PrintTo(const AluCase& c, std::ostream* os) { *os << c.name; }

constexpr std::uint32_t N = kCpsrN, Z = kCpsrZ, C = kCpsrC, V = kCpsrV;
// Compare and test opcodes expect this value in r0, which proves that they write no result.
constexpr std::uint32_t kUntouched = 0xdeadbeef;

class AluTest : public CoreTest, public ::testing::WithParamInterface<AluCase> {};

TEST_P(AluTest, ResultAndFlags) {
  const AluCase& c = GetParam();
  arm({c.insn});
  cpu.set_reg(0, kUntouched);
  cpu.set_reg(1, c.r1);
  cpu.set_reg(2, c.r2);
  cpu.set_reg(3, c.r3);
  // Only the flags matter here: r0 to r3 are shared by all modes, so switching after they are set
  // loses nothing.
  set_mode(Mode::Supervisor, c.flags_in);
  step();
  EXPECT_EQ(cpu.reg(0), c.r0);
  // Comparing as text makes a failure show flag letters instead of a raw word.
  EXPECT_EQ(flag_text(cpu.cpsr()), flag_text(c.flags));
  EXPECT_EQ(cpu.pc(), kCode + 4);
}

// For subtraction C means "no borrow": 5 - 7 clears it and 7 - 7 sets it. SBC and RSC take one
// more off when C is clear, so 5 - 3 - 1 = 1. Logical opcodes take C from the shifter and leave V
// alone, while arithmetic ones set both from the sum: in the last row 0x80000001 << 1 shifts out a
// one, yet 0 + 2 has no carry and C ends clear.
const AluCase kOpcodes[] = {
    {"ands_keeps_v_and_shifter_carry", alu(AND, true, 0, 1, reg(2)), 0xf0f0f0f0, 0x8f0f00ff, 0, C | V, 0x800000f0,
     N | C | V},
    {"eors_zero", alu(EOR, true, 0, 1, reg(2)), 0x12345678, 0x12345678, 0, N | V, 0, Z | V},
    {"subs_borrow", alu(SUB, true, 0, 1, reg(2)), 5, 7, 0, C, 0xfffffffe, N},
    {"subs_equal_sets_carry", alu(SUB, true, 0, 1, reg(2)), 7, 7, 0, 0, 0, Z | C},
    {"subs_overflow", alu(SUB, true, 0, 1, reg(2)), 0x80000000, 1, 0, 0, 0x7fffffff, C | V},
    {"rsbs_reversed", alu(RSB, true, 0, 1, reg(2)), 1, 0, 0, C, 0xffffffff, N},
    {"adds_carry_out", alu(ADD, true, 0, 1, reg(2)), 0xffffffff, 1, 0, 0, 0, Z | C},
    {"adds_overflow", alu(ADD, true, 0, 1, reg(2)), 0x7fffffff, 1, 0, 0, 0x80000000, N | V},
    {"adcs_adds_carry_in", alu(ADC, true, 0, 1, reg(2)), 1, 2, 0, C, 4, 0},
    {"adcs_carry_in_carries_out", alu(ADC, true, 0, 1, reg(2)), 0xffffffff, 0, 0, C, 0, Z | C},
    {"sbcs_clear_carry_borrows_one", alu(SBC, true, 0, 1, reg(2)), 5, 3, 0, 0, 1, C},
    {"sbcs_zero_minus_zero_borrowing", alu(SBC, true, 0, 1, reg(2)), 0, 0, 0, 0, 0xffffffff, N},
    {"rscs_reversed_with_borrow", alu(RSC, true, 0, 1, reg(2)), 3, 5, 0, 0, 1, C},
    {"tst_writes_no_register", alu(TST, true, 0, 1, reg(2)), 0xf0, 0x0f, 0, N | C | V, kUntouched, Z | C | V},
    {"teq", alu(TEQ, true, 0, 1, reg(2)), 0x80000000, 0, 0, 0, kUntouched, N},
    {"cmp_less", alu(CMP, true, 0, 1, reg(2)), 3, 5, 0, Z | C, kUntouched, N},
    {"cmn_overflows_to_zero", alu(CMN, true, 0, 1, reg(2)), 0x80000000, 0x80000000, 0, 0, kUntouched, Z | C | V},
    {"orrs", alu(ORR, true, 0, 1, reg(2)), 0x0f000000, 0xf0, 0, Z, 0x0f0000f0, 0},
    {"movs_zero", alu(MOV, true, 0, 1, reg(2)), 0, 0, 0, N, 0, Z},
    {"bics", alu(BIC, true, 0, 1, reg(2)), 0xffffffff, 0xffff, 0, 0, 0xffff0000, N},
    {"mvns", alu(MVN, true, 0, 1, reg(2)), 0, 0, 0, Z, 0xffffffff, N},
    {"add_without_s_keeps_flags", alu(ADD, false, 0, 1, reg(2)), 0xffffffff, 1, 0, N | V, 0, N | V},
    {"arithmetic_ignores_shifter_carry", alu(ADD, true, 0, 1, shifted(2, LSL, 1)), 0, 0x80000001, 0, 0, 2, 0},
};
INSTANTIATE_TEST_SUITE_P(Opcodes, AluTest, ::testing::ValuesIn(kOpcodes),
                         [](const auto& info) { return std::string(info.param.name); });

// MOVS r0, <operand>: the value and the carry out of the barrel shifter.
const AluCase kShifterCarry[] = {
    {"lsl_0_keeps_carry", movs(0, shifted(2, LSL, 0)), 0, 0x80000001, 0, C, 0x80000001, N | C},
    {"lsl_1", movs(0, shifted(2, LSL, 1)), 0, 0x80000001, 0, 0, 2, C},
    {"lsl_31", movs(0, shifted(2, LSL, 31)), 0, 3, 0, 0, 0x80000000, N | C},
    {"lsr_1", movs(0, shifted(2, LSR, 1)), 0, 3, 0, 0, 1, C},
    {"lsr_0_is_lsr_32", movs(0, shifted(2, LSR, 32)), 0, 0x80000000, 0, 0, 0, Z | C},
    {"asr_1", movs(0, shifted(2, ASR, 1)), 0, 0x80000003, 0, 0, 0xc0000001, N | C},
    {"asr_0_is_asr_32_negative", movs(0, shifted(2, ASR, 32)), 0, 0x80000000, 0, 0, 0xffffffff, N | C},
    {"asr_0_is_asr_32_positive", movs(0, shifted(2, ASR, 32)), 0, 0x7fffffff, 0, C, 0, Z},
    {"ror_4", movs(0, shifted(2, ROR, 4)), 0, 0x1f, 0, 0, 0xf0000001, N | C},
    {"rrx_shifts_carry_in", movs(0, rrx(2)), 0, 1, 0, C, 0x80000000, N | C},
    {"rrx_without_carry_in", movs(0, rrx(2)), 0, 2, 0, 0, 1, 0},
    {"lsl_by_0_keeps_carry", movs(0, shifted_by(2, LSL, 3)), 0, 0x80000001, 0, C, 0x80000001, N | C},
    {"lsl_by_32", movs(0, shifted_by(2, LSL, 3)), 0, 1, 32, 0, 0, Z | C},
    {"lsl_by_33", movs(0, shifted_by(2, LSL, 3)), 0, 0xffffffff, 33, C, 0, Z},
    {"lsl_by_bottom_byte_only", movs(0, shifted_by(2, LSL, 3)), 0, 0x40000000, 0x101, C, 0x80000000, N},
    {"lsr_by_0_keeps_carry", movs(0, shifted_by(2, LSR, 3)), 0, 1, 0, C, 1, C},
    {"lsr_by_32", movs(0, shifted_by(2, LSR, 3)), 0, 0x80000000, 32, 0, 0, Z | C},
    {"lsr_by_33", movs(0, shifted_by(2, LSR, 3)), 0, 0xffffffff, 33, C, 0, Z},
    {"asr_by_0_keeps_carry", movs(0, shifted_by(2, ASR, 3)), 0, 0x80000000, 0, 0, 0x80000000, N},
    {"asr_by_32_positive", movs(0, shifted_by(2, ASR, 3)), 0, 0x40000000, 32, C, 0, Z},
    {"asr_by_200_negative", movs(0, shifted_by(2, ASR, 3)), 0, 0x80000000, 200, 0, 0xffffffff, N | C},
    {"ror_by_0_keeps_carry", movs(0, shifted_by(2, ROR, 3)), 0, 0x80000000, 0, 0, 0x80000000, N},
    {"ror_by_32", movs(0, shifted_by(2, ROR, 3)), 0, 0x80000001, 32, 0, 0x80000001, N | C},
    {"ror_by_36_is_ror_4", movs(0, shifted_by(2, ROR, 3)), 0, 0x0f, 36, 0, 0xf0000000, N | C},
    {"rotated_immediate_sets_carry", movs(0, imm(0xff000000)), 0, 0, 0, 0, 0xff000000, N | C},
    {"unrotated_immediate_keeps_carry", movs(0, imm(1)), 0, 0, 0, C, 1, C},
    {"rotated_zero_clears_carry", movs(0, imm_rot(0, 4)), 0, 0, 0, C, 0, Z},
};
// A register shift uses only the bottom byte of r3: 0x101 shifts by 1. LSL and LSR by 32 give 0
// with the last bit shifted out in C, and by 33 they clear C too. ASR by 32 or more fills both
// result and carry with the sign. ROR by 36 acts as 4, while ROR by 32 keeps the value and copies
// bit 31 to C. Only an amount of 0 in the register keeps the old carry.
INSTANTIATE_TEST_SUITE_P(ShifterCarry, AluTest, ::testing::ValuesIn(kShifterCarry),
                         [](const auto& info) { return std::string(info.param.name); });

// The PC as an operand reads the instruction's address + 8, + 12 with a register shift.
const AluCase kPcOperand[] = {
    {"rn_pc", add(0, 15, imm(0)), 0, 0, 0, 0, kCode + 8, 0},
    {"rm_pc", mov(0, reg(15)), 0, 0, 0, 0, kCode + 8, 0},
    {"rm_pc_immediate_shift", add(0, 1, shifted(15, LSL, 1)), 1, 0, 0, 0, 2 * (kCode + 8) + 1, 0},
    {"rn_pc_register_shift", add(0, 15, shifted_by(2, LSL, 3)), 0, 0, 0, 0, kCode + 12, 0},
    {"rm_pc_register_shift", mov(0, shifted_by(15, LSL, 3)), 0, 0, 0, 0, kCode + 12, 0},
};
// The third row separates the offset from the shift: with r1 = 1 the result is twice the PC value
// plus 1, so the 8 is added before shifting.
INSTANTIATE_TEST_SUITE_P(PcOperand, AluTest, ::testing::ValuesIn(kPcOperand),
                         [](const auto& info) { return std::string(info.param.name); });

// Every condition against every NZCV, as the architecture defines them.
TEST_F(CoreTest, ConditionsPassAsDefined) {
  for (std::uint32_t cond = 0; cond < 16; ++cond) {
    for (std::uint32_t nzcv = 0; nzcv < 16; ++nzcv) {
      // The counter's bits follow the CPSR's order, N highest, so shifting it left by 28 puts each
      // flag in place.
      const bool n = nzcv & 8, z = nzcv & 4, c = nzcv & 2, v = nzcv & 1;
      // The index is the condition's encoding, from EQ at 0 to LE at 13. Entry 14 always passes
      // and entry 15 never does, so an instruction with condition 15 must act as one that failed.
      const bool passes[16] = {z,       !z,     c,      !c,           n,           !n,   v,    !v, c && !z,
                               !c || z, n == v, n != v, !z && n == v, z || n != v, true, false};
      arm({mov(0, imm(1), static_cast<Cond>(cond))});
      // r0 is cleared on each round; otherwise the 1 from an earlier pass would hide a condition
      // that wrongly failed.
      cpu.set_reg(0, 0);
      set_mode(Mode::Supervisor, nzcv << 28);
      step();
      SCOPED_TRACE("cond " + std::to_string(cond) + " flags " + flag_text(nzcv << 28));
      EXPECT_EQ(cpu.reg(0), passes[cond] ? 1u : 0u);
      // The instruction is stepped over whether it runs or not, and a MOV without S leaves the
      // flags as they were in both cases.
      EXPECT_EQ(cpu.pc(), kCode + 4);
      EXPECT_EQ(flags(), nzcv << 28);
    }
  }
}

// <op>S pc, ... in a mode with an SPSR: the CPSR comes back from the SPSR whole (mode,
// flags, banks), whatever flags the operation would have given; the ops that write a
// result branch to it.
struct ReturnCase {
  // The SPSR is the same for all rows, so a row holds only the operands and where execution goes
  // on.
  const char* name;
  Op op;
  std::uint32_t r1, r2;
  std::uint32_t carry;  // the C flag before
  std::uint32_t pc;     // expected
};
void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

constexpr std::uint32_t kTarget = 0x2000;
// The operands are chosen so that each result is kTarget. ADCS has C set: kTarget - 4 + 3 + 1.
// SBCS and RSCS have it clear and lose one more: kTarget + 4 - 3 - 1. The four opcodes that write
// no result still restore the CPSR but go on at kCode + 4.
const ReturnCase kReturns[] = {
    {"ands", AND, 0xffffffff, kTarget, 0, kTarget},
    {"eors", EOR, 0, kTarget, 0, kTarget},
    {"subs", SUB, kTarget + 4, 4, 0, kTarget},
    {"rsbs", RSB, 4, kTarget + 4, 0, kTarget},
    {"adds", ADD, kTarget - 4, 4, 0, kTarget},
    {"adcs", ADC, kTarget - 4, 3, C, kTarget},
    {"sbcs", SBC, kTarget + 4, 3, 0, kTarget},
    {"rscs", RSC, 3, kTarget + 4, 0, kTarget},
    {"tsts", TST, 0, 0, 0, kCode + 4},
    {"teqs", TEQ, 0, 0, 0, kCode + 4},
    {"cmps", CMP, 0, 0, 0, kCode + 4},
    {"cmns", CMN, 0, 0, 0, kCode + 4},
    {"orrs", ORR, 0, kTarget, 0, kTarget},
    {"movs", MOV, 0, kTarget, 0, kTarget},
    {"bics", BIC, kTarget | 0xf0000000, 0xf0000000, 0, kTarget},
    {"mvns", MVN, 0, ~kTarget, 0, kTarget},
};

class ReturnTest : public CoreTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnTest, RestoresCpsrFromSpsr) {
  const ReturnCase& c = GetParam();
  // Z and V are both clear before the step, and N is set, so a CPSR that was left alone or only
  // partly restored can't match.
  constexpr std::uint32_t spsr = Z | V | static_cast<std::uint32_t>(Mode::User);
  arm({alu(c.op, true, 15, 1, reg(2))});
  cpu.set_banked(Mode::User, 13, 0x1111);
  // The order matters from here: r13 and the SPSR are banked, so the next two writes reach the IRQ
  // copies only after this switch.
  set_mode(Mode::Irq, N | c.carry);
  cpu.set_reg(13, 0x2222);
  cpu.set_spsr(spsr);
  cpu.set_reg(1, c.r1);
  cpu.set_reg(2, c.r2);
  step();
  EXPECT_EQ(cpu.cpsr(), spsr);
  // Reading the user value rather than 0x2222 shows that the register bank changed along with the
  // mode bits.
  EXPECT_EQ(cpu.reg(13), 0x1111u);
  EXPECT_EQ(cpu.pc(), c.pc);
}
INSTANTIATE_TEST_SUITE_P(AllOps, ReturnTest, ::testing::ValuesIn(kReturns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreTest, MovsPcReturnsIntoThumb) {
  arm({movs(15, reg(2))});
  set_mode(Mode::Supervisor);
  cpu.set_spsr(static_cast<std::uint32_t>(Mode::System) | kCpsrT);
  // The low bits tell the two states apart: 0x2003 becomes 0x2002 in Thumb state but would become
  // 0x2000 in ARM state, so the restored T bit must decide the alignment.
  cpu.set_reg(2, kTarget + 3);
  step();
  EXPECT_EQ(cpu.cpsr(), static_cast<std::uint32_t>(Mode::System) | kCpsrT);
  EXPECT_EQ(cpu.pc(), kTarget + 2);  // bit 0 cleared, a halfword address
}

// In user mode there is no SPSR: the PC is written and the mode stays.
TEST_F(CoreTest, OpSPcInUserModeOnlyBranches) {
  // Two opcodes take the same r2 to different places: MOVS goes to kTarget + 4 and SUBS, taking
  // off 4, to kTarget. This shows that the computed result reaches the PC.
  for (std::uint32_t insn : {movs(15, reg(2)), subs(15, 2, imm(4))}) {
    arm({insn});
    set_mode(Mode::User);
    cpu.set_reg(2, kTarget + 4);
    step();
    SCOPED_TRACE(insn);
    EXPECT_EQ(cpu.mode(), Mode::User);
    EXPECT_FALSE(cpu.thumb());
    EXPECT_EQ(cpu.pc(), insn == subs(15, 2, imm(4)) ? kTarget : kTarget + 4);
  }
}

// A data-processing write to the PC without S clears bits 1:0 and stays in ARM state.
TEST_F(CoreTest, MovPcClearsLowBitsWithoutInterworking) {
  arm({mov(15, reg(2))});
  set_mode(Mode::Supervisor);
  // Bit 0 is set on purpose: BX would take it as a switch to Thumb, but here it is dropped with
  // bit 1, and 0x2003 becomes 0x2000.
  cpu.set_reg(2, kTarget + 3);
  step();
  EXPECT_EQ(cpu.pc(), kTarget);
  EXPECT_FALSE(cpu.thumb());
  EXPECT_EQ(cpu.mode(), Mode::Supervisor);
}

}  // namespace
}  // namespace cputest
