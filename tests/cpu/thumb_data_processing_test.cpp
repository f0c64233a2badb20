// Thumb data processing: shifts by an immediate, three-register and immediate ADD/SUB,
// the 8-bit immediate operations, the ALU operations, the high-register operations, and
// ADD to the PC or SP. Each with its result, flags and cycles.
#include "tests/cpu/core_fixture.h"

namespace cputest {
namespace {

using namespace thumb;

constexpr std::uint32_t N = kCpsrN, Z = kCpsrZ, C = kCpsrC, V = kCpsrV;

// r0 is Rd, r1 Rs (or Rn), r2 Rn or the operand.
struct ThumbAluCase {
  const char* name;
  std::uint16_t insn;
  std::uint32_t r0, r1, r2;  // before
  std::uint32_t flags_in;
  std::uint32_t result;  // r0 after
  std::uint32_t flags;
  CycleCount cycles;
};
void PrintTo(const ThumbAluCase& c, std::ostream* os) { *os << c.name; }

class ThumbAluTest : public CoreTest, public ::testing::WithParamInterface<ThumbAluCase> {};

TEST_P(ThumbAluTest, ResultFlagsAndCycles) {
  const ThumbAluCase& c = GetParam();
  use_distinct_timing();
  set_mode(Mode::Supervisor, c.flags_in);
  thumb({c.insn});
  cpu.set_reg(0, c.r0);
  cpu.set_reg(1, c.r1);
  cpu.set_reg(2, c.r2);
  EXPECT_EQ(step(), cycles_of(c.cycles));
  EXPECT_EQ(cpu.reg(0), c.result);
  EXPECT_EQ(flag_text(cpu.cpsr()), flag_text(c.flags));
  EXPECT_EQ(cpu.reg(1), c.r1);
  EXPECT_EQ(cpu.reg(2), c.r2);
  EXPECT_EQ(cpu.pc(), kCode + 2);
  EXPECT_TRUE(cpu.thumb());
}

// LSL, LSR, ASR Rd, Rs, #n: LSR and ASR #0 shift by 32; LSL #0 keeps C. V is kept.
const ThumbAluCase kShiftImmediate[] = {
    {"lsl_0_keeps_carry", shift_imm(arm::LSL, 0, 1, 0), 0, 0x80000001, 0, C | V, 0x80000001, N | C | V, {.s = 1}},
    {"lsl_1_carries_out_bit_31", shift_imm(arm::LSL, 0, 1, 1), 0, 0x80000001, 0, 0, 2, C, {.s = 1}},
    {"lsl_31", shift_imm(arm::LSL, 0, 1, 31), 0, 3, 0, 0, 0x80000000, N | C, {.s = 1}},
    {"lsr_4", shift_imm(arm::LSR, 0, 1, 4), 0, 0x1f, 0, 0, 1, C, {.s = 1}},
    {"lsr_0_is_lsr_32", shift_imm(arm::LSR, 0, 1, 0), 0, 0x80000000, 0, 0, 0, Z | C, {.s = 1}},
    {"asr_1_negative", shift_imm(arm::ASR, 0, 1, 1), 0, 0x80000002, 0, C, 0xc0000001, N, {.s = 1}},
    {"asr_0_is_asr_32", shift_imm(arm::ASR, 0, 1, 0), 0, 0x80000000, 0, 0, 0xffffffff, N | C, {.s = 1}},
    {"asr_31_positive", shift_imm(arm::ASR, 0, 1, 31), 0, 0x40000000, 0, N, 0, Z | C, {.s = 1}},
};
INSTANTIATE_TEST_SUITE_P(ShiftImmediate, ThumbAluTest, ::testing::ValuesIn(kShiftImmediate),
                         [](const auto& info) { return std::string(info.param.name); });

// ADD/SUB Rd, Rs, Rn and Rd, Rs, #imm3 (ADD #0 is how MOV between low registers is
// written: it clears C and V).
const ThumbAluCase kAddSub[] = {
    {"add_register_overflow", add_sub(false, false, 0, 1, 2), 0, 0x7fffffff, 1, 0, 0x80000000, N | V, {.s = 1}},
    {"add_immediate_carry_to_zero", add_sub(false, true, 0, 1, 7), 0, 0xfffffff9, 0, 0, 0, Z | C, {.s = 1}},
    {"add_immediate_0_clears_c_and_v", add_sub(false, true, 0, 1, 0), 0, 0x80000000, 0, C | V, 0x80000000, N, {.s = 1}},
    {"sub_register_borrow", add_sub(true, false, 0, 1, 2), 0, 3, 5, C, 0xfffffffe, N, {.s = 1}},
    {"sub_register_overflow", add_sub(true, false, 0, 1, 2), 0, 0x80000000, 1, 0, 0x7fffffff, C | V, {.s = 1}},
    {"sub_immediate_equal", add_sub(true, true, 0, 1, 3), 0, 3, 0, N, 0, Z | C, {.s = 1}},
};
INSTANTIATE_TEST_SUITE_P(AddSub, ThumbAluTest, ::testing::ValuesIn(kAddSub),
                         [](const auto& info) { return std::string(info.param.name); });

// MOV, CMP, ADD, SUB Rd, #imm8: MOV sets N and Z only; CMP writes no register.
const ThumbAluCase kImmediate[] = {
    {"mov_keeps_c_and_v", imm8(MOVI, 0, 0xff), 0xdead, 0, 0, N | Z | C | V, 0xff, C | V, {.s = 1}},
    {"mov_zero", imm8(MOVI, 0, 0), 0xdead, 0, 0, N, 0, Z, {.s = 1}},
    {"cmp_less", imm8(CMPI, 0, 0x80), 0x7f, 0, 0, Z | C, 0x7f, N, {.s = 1}},
    {"cmp_equal", imm8(CMPI, 0, 5), 5, 0, 0, 0, 5, Z | C, {.s = 1}},
    {"cmp_negative_register_is_higher_unsigned", imm8(CMPI, 0, 1), 0x80000000, 0, 0, 0, 0x80000000, C | V, {.s = 1}},
    {"add_carry_to_zero", imm8(ADDI, 0, 1), 0xffffffff, 0, 0, 0, 0, Z | C, {.s = 1}},
    {"add_overflow", imm8(ADDI, 0, 0xff), 0x7fffff01, 0, 0, 0, 0x80000000, N | V, {.s = 1}},
    {"sub_borrow", imm8(SUBI, 0, 1), 0, 0, 0, C, 0xffffffff, N, {.s = 1}},
    {"sub_overflow", imm8(SUBI, 0, 1), 0x80000000, 0, 0, 0, 0x7fffffff, C | V, {.s = 1}},
};
INSTANTIATE_TEST_SUITE_P(Immediate, ThumbAluTest, ::testing::ValuesIn(kImmediate),
                         [](const auto& info) { return std::string(info.param.name); });

// <op> Rd, Rs with r0 = Rd and r1 = Rs. The shifts by a register take an I cycle, and
// use the bottom byte of Rs; MUL takes 1S + mI, m by the value of Rd (the multiplier).
const ThumbAluCase kAlu[] = {
    {"and_keeps_c_and_v", alu(AND, 0, 1), 0xf0f0, 0xff00, 0, C | V, 0xf000, C | V, {.s = 1}},
    {"eor_zero", alu(EOR, 0, 1), 0x1234, 0x1234, 0, N, 0, Z, {.s = 1}},
    {"lsl_by_1", alu(LSL, 0, 1), 0x80000001, 1, 0, 0, 2, C, {.s = 1, .i = 1}},
    {"lsl_by_0_keeps_carry", alu(LSL, 0, 1), 0x80000000, 0, 0, C, 0x80000000, N | C, {.s = 1, .i = 1}},
    {"lsl_by_32", alu(LSL, 0, 1), 1, 32, 0, 0, 0, Z | C, {.s = 1, .i = 1}},
    {"lsl_by_bottom_byte_only", alu(LSL, 0, 1), 1, 0x101, 0, 0, 2, 0, {.s = 1, .i = 1}},
    {"lsr_by_32", alu(LSR, 0, 1), 0x80000000, 32, 0, 0, 0, Z | C, {.s = 1, .i = 1}},
    {"lsr_by_33", alu(LSR, 0, 1), 0xffffffff, 33, 0, C, 0, Z, {.s = 1, .i = 1}},
    {"asr_by_40_negative", alu(ASR, 0, 1), 0x80000000, 40, 0, 0, 0xffffffff, N | C, {.s = 1, .i = 1}},
    {"asr_by_4", alu(ASR, 0, 1), 0x8000000f, 4, 0, 0, 0xf8000000, N | C, {.s = 1, .i = 1}},
    {"ror_by_36_is_ror_4", alu(ROR, 0, 1), 0xf, 36, 0, 0, 0xf0000000, N | C, {.s = 1, .i = 1}},
    {"ror_by_32_carries_bit_31", alu(ROR, 0, 1), 0x80000001, 32, 0, 0, 0x80000001, N | C, {.s = 1, .i = 1}},
    {"ror_by_0_keeps_carry", alu(ROR, 0, 1), 1, 0, 0, C, 1, C, {.s = 1, .i = 1}},
    {"adc_adds_carry_in", alu(ADC, 0, 1), 1, 2, 0, C, 4, 0, {.s = 1}},
    {"adc_carry_in_carries_out", alu(ADC, 0, 1), 0xffffffff, 0, 0, C, 0, Z | C, {.s = 1}},
    {"sbc_clear_carry_borrows_one", alu(SBC, 0, 1), 5, 3, 0, 0, 1, C, {.s = 1}},
    {"sbc_zero_minus_zero_borrowing", alu(SBC, 0, 1), 0, 0, 0, 0, 0xffffffff, N, {.s = 1}},
    {"tst_writes_no_register", alu(TST, 0, 1), 0xf0, 0x0f, 0, N | C | V, 0xf0, Z | C | V, {.s = 1}},
    {"neg", alu(NEG, 0, 1), 0xdead, 1, 0, C, 0xffffffff, N, {.s = 1}},
    {"neg_zero_sets_carry", alu(NEG, 0, 1), 0xdead, 0, 0, 0, 0, Z | C, {.s = 1}},
    {"neg_most_negative_overflows", alu(NEG, 0, 1), 0xdead, 0x80000000, 0, 0, 0x80000000, N | V, {.s = 1}},
    {"cmp_less", alu(CMP, 0, 1), 3, 5, 0, C, 3, N, {.s = 1}},
    {"cmn_overflows_to_zero", alu(CMN, 0, 1), 0x80000000, 0x80000000, 0, 0, 0x80000000, Z | C | V, {.s = 1}},
    {"orr", alu(ORR, 0, 1), 0x0f000000, 0xf0, 0, Z, 0x0f0000f0, 0, {.s = 1}},
    {"mul_m1", alu(MUL, 0, 1), 6, 7, 0, Z, 42, 0, {.s = 1, .i = 1}},
    {"mul_keeps_c_and_v", alu(MUL, 0, 1), 6, 7, 0, C | V, 42, C | V, {.s = 1, .i = 1}},
    {"mul_m1_by_ones_negative", alu(MUL, 0, 1), 0xffffff00, 2, 0, 0, 0xfffffe00, N, {.s = 1, .i = 1}},
    {"mul_m2", alu(MUL, 0, 1), 0x1234, 3, 0, 0, 0x369c, 0, {.s = 1, .i = 2}},
    {"mul_m3_zero", alu(MUL, 0, 1), 0x10000, 0x10000, 0, 0, 0, Z, {.s = 1, .i = 3}},
    {"mul_m4", alu(MUL, 0, 1), 0x12345678, 1, 0, 0, 0x12345678, 0, {.s = 1, .i = 4}},
    {"bic", alu(BIC, 0, 1), 0xffffffff, 0xffff, 0, 0, 0xffff0000, N, {.s = 1}},
    {"mvn", alu(MVN, 0, 1), 0xdead, 0, 0, Z, 0xffffffff, N, {.s = 1}},
};
INSTANTIATE_TEST_SUITE_P(Alu, ThumbAluTest, ::testing::ValuesIn(kAlu),
                         [](const auto& info) { return std::string(info.param.name); });

// ADD, CMP, MOV with a high register on either side: only CMP sets flags; the PC reads
// as the instruction's address + 4, not word-aligned; a write to the PC is a branch
// that stays in Thumb state.
struct HighCase {
  const char* name;
  std::uint16_t insn;
  std::uint32_t r0, r8;
  unsigned out;  // the register to look at (15: the PC)
  std::uint32_t value;
  std::uint32_t flags;  // after; all four are set before, but for CMP
  CycleCount cycles;
};
void PrintTo(const HighCase& c, std::ostream* os) { *os << c.name; }

class ThumbHighRegisterTest : public CoreTest, public ::testing::WithParamInterface<HighCase> {};

constexpr std::uint32_t kAt = kCode + 2;  // not word-aligned: the PC reads kAt + 4
constexpr std::uint32_t kTarget = 0x2000;

TEST_P(ThumbHighRegisterTest, ResultFlagsAndCycles) {
  const HighCase& c = GetParam();
  const bool compare = (c.insn & 0x0300) == 0x0100;
  use_distinct_timing();
  set_mode(Mode::Supervisor, compare ? 0 : N | Z | C | V);
  thumb({kNop, c.insn});
  cpu.set_pc(kAt);
  cpu.set_reg(0, c.r0);
  cpu.set_reg(8, c.r8);
  EXPECT_EQ(step(), cycles_of(c.cycles));
  EXPECT_EQ(cpu.reg(static_cast<int>(c.out)), c.value);
  EXPECT_EQ(flag_text(cpu.cpsr()), flag_text(c.flags));
  EXPECT_TRUE(cpu.thumb());
  if (c.out != 15) {
    EXPECT_EQ(cpu.pc(), kAt + 2);
  }
}

const HighCase kHigh[] = {
    {"add_low_to_high", hi(ADDH, 8, 0), 0x10, 0xfffffff0, 8, 0, N | Z | C | V, {.s = 1}},
    {"add_high_to_low", hi(ADDH, 0, 8), 3, 5, 0, 8, N | Z | C | V, {.s = 1}},
    {"add_pc_to_low", hi(ADDH, 0, 15), 0x100, 0, 0, kAt + 4 + 0x100, N | Z | C | V, {.s = 1}},
    {"add_to_pc_branches", hi(ADDH, 15, 0), 0x100, 0, 15, kAt + 4 + 0x100, N | Z | C | V, {.s = 2, .n = 1}},
    {"mov_low_to_high", hi(MOVH, 8, 0), 0x1234, 0, 8, 0x1234, N | Z | C | V, {.s = 1}},
    {"mov_high_to_low", hi(MOVH, 0, 8), 0, 0x80000000, 0, 0x80000000, N | Z | C | V, {.s = 1}},
    {"mov_pc_to_low", hi(MOVH, 0, 15), 0, 0, 0, kAt + 4, N | Z | C | V, {.s = 1}},
    {"mov_to_pc_clears_bit_0", hi(MOVH, 15, 8), 0, kTarget + 1, 15, kTarget, N | Z | C | V, {.s = 2, .n = 1}},
    {"cmp_high_with_low_equal", hi(CMPH, 8, 0), 5, 5, 8, 5, Z | C, {.s = 1}},
    {"cmp_low_with_high_less", hi(CMPH, 0, 8), 0, 1, 0, 0, N, {.s = 1}},
    {"cmp_with_pc", hi(CMPH, 0, 15), kAt + 4, 0, 0, kAt + 4, Z | C, {.s = 1}},
};
INSTANTIATE_TEST_SUITE_P(High, ThumbHighRegisterTest, ::testing::ValuesIn(kHigh),
                         [](const auto& info) { return std::string(info.param.name); });

// ADD Rd, PC, #imm (from the PC with bit 1 cleared), ADD Rd, SP, #imm and ADD SP, #±imm:
// flags untouched, one S cycle.
struct AddressCase {
  const char* name;
  std::uint16_t insn;
  std::uint32_t at;  // the instruction's address
  unsigned out;
  std::uint32_t value;
};
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class ThumbAddressTest : public CoreTest, public ::testing::WithParamInterface<AddressCase> {};

constexpr std::uint32_t kSp = kStack + 0x800;

TEST_P(ThumbAddressTest, ValueFlagsAndCycles) {
  const AddressCase& c = GetParam();
  use_distinct_timing();
  set_mode(Mode::Supervisor, N | C);
  thumb({c.insn}, c.at);
  cpu.set_reg(13, kSp);
  EXPECT_EQ(step(), cycles_of({.s = 1}));
  EXPECT_EQ(cpu.reg(static_cast<int>(c.out)), c.value);
  EXPECT_EQ(flags(), N | C);
  EXPECT_EQ(cpu.pc(), c.at + 2);
}

const AddressCase kAddresses[] = {
    {"add_pc_word_aligned", add_addr(false, 0, 1), kCode, 0, kCode + 4 + 4},
    {"add_pc_clears_bit_1", add_addr(false, 7, 1), kCode + 2, 7, kCode + 4 + 4},
    {"add_pc_largest", add_addr(false, 3, 255), kCode, 3, kCode + 4 + 1020},
    {"add_sp", add_addr(true, 0, 3), kCode, 0, kSp + 12},
    {"add_sp_largest", add_addr(true, 5, 255), kCode, 5, kSp + 1020},
    {"sp_up", add_sp(508), kCode, 13, kSp + 508},
    {"sp_down", add_sp(-4), kCode, 13, kSp - 4},
    {"sp_down_largest", add_sp(-508), kCode, 13, kSp - 508},
};
INSTANTIATE_TEST_SUITE_P(Address, ThumbAddressTest, ::testing::ValuesIn(kAddresses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cputest
