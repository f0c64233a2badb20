// Multiplies: results, N and Z (C and V kept), and the cycles the ARM7TDMI's multiplier
// takes for the value of Rs (m = 1..4: MUL 1S + mI, MLA 1S + (m+1)I, MULL 1S + (m+1)I,
// MLAL 1S + (m+2)I). Every cycle costs 1 here.
#include "tests/cpu/core_fixture.h"

namespace cputest {
namespace {

using namespace arm;

constexpr std::uint32_t N = kCpsrN, Z = kCpsrZ, C = kCpsrC, V = kCpsrV;

// MUL/MLA r0, r1, r2, r3; the long forms r0 (low), r4 (high), r1, r2, accumulating r4:r0.
struct MulCase {
  const char* name;
  std::uint32_t insn;
  std::uint32_t rm, rs;
  std::uint64_t acc;  // r3 for MLA; r4:r0 for the long forms
  std::uint32_t flags_in;
  std::uint64_t result;  // r0, or r4:r0
  std::uint32_t flags;
  std::uint64_t cycles;
};
void PrintTo(const MulCase& c, std::ostream* os) { *os << c.name; }

class MultiplyTest : public CoreTest, public ::testing::WithParamInterface<MulCase> {};

TEST_P(MultiplyTest, ResultFlagsAndCycles) {
  const MulCase& c = GetParam();
  arm({c.insn});
  set_mode(Mode::Supervisor, c.flags_in);
  cpu.set_reg(1, c.rm);
  cpu.set_reg(2, c.rs);
  cpu.set_reg(0, static_cast<std::uint32_t>(c.acc));
  cpu.set_reg(3, static_cast<std::uint32_t>(c.acc));
  cpu.set_reg(4, static_cast<std::uint32_t>(c.acc >> 32));
  const bool is_long = c.insn & (1u << 23);
  EXPECT_EQ(step(), Cycles{c.cycles});
  EXPECT_EQ(cpu.reg(0), static_cast<std::uint32_t>(c.result));
  EXPECT_EQ(cpu.reg(4), is_long ? static_cast<std::uint32_t>(c.result >> 32) : static_cast<std::uint32_t>(c.acc >> 32));
  EXPECT_EQ(flag_text(cpu.cpsr()), flag_text(c.flags));
}

const MulCase kResults[] = {
    {"mul", mul(0, 1, 2), 7, 6, 0, 0, 42, 0, 2},
    {"muls_keeps_c_and_v", mul(0, 1, 2, true), 7, 6, 0, C | V, 42, C | V, 2},
    {"muls_negative", mul(0, 1, 2, true), 0xffffffff, 2, 0, Z, 0xfffffffe, N, 2},
    {"muls_wraps_to_zero", mul(0, 1, 2, true), 0x10000, 0x10000, 0, N, 0, Z, 4},
    {"mla", mla(0, 1, 2, 3), 3, 4, 5, 0, 17, 0, 3},
    {"mlas_wraps_to_zero", mla(0, 1, 2, 3, true), 0xffffffff, 1, 1, C, 0, Z | C, 3},
    {"umulls", mull(false, false, 0, 4, 1, 2, true), 0xffffffff, 0xffffffff, 0, V, 0xfffffffe00000001, N | V, 6},
    {"umulls_zero_needs_all_64_bits", mull(false, false, 0, 4, 1, 2, true), 0x10000, 0x10000, 0, Z, 0x100000000, 0, 5},
    {"umulls_zero", mull(false, false, 0, 4, 1, 2, true), 0, 0x12345678, 0, N | C, 0, Z | C, 6},
    {"smulls_negative", mull(true, false, 0, 4, 1, 2, true), 0xfffffffe, 3, 0, 0, 0xfffffffffffffffa, N, 3},
    {"umlal_carries_into_high", mull(false, true, 0, 4, 1, 2), 2, 3, 0x1ffffffff, 0, 0x200000005, 0, 4},
    {"smlals_to_zero", mull(true, true, 0, 4, 1, 2, true), 1, 0xffffffff, 1, N, 0, Z, 4},
    {"smlal_negative", mull(true, true, 0, 4, 1, 2), 0xffffffff, 1, 0, 0, 0xffffffffffffffff, 0, 4},
};
INSTANTIATE_TEST_SUITE_P(Results, MultiplyTest, ::testing::ValuesIn(kResults),
                         [](const auto& info) { return std::string(info.param.name); });

// m: 1 when Rs[31:8] are all zeros or (signed forms) all ones, 2 for Rs[31:16], 3 for
// Rs[31:24], else 4. MUL and MLA terminate early on ones too; UMULL and UMLAL only on zeros.
const MulCase kMultiplierCycles[] = {
    {"mul_m1", mul(0, 1, 2), 1, 0xff, 0, 0, 0xff, 0, 2},
    {"mul_m2", mul(0, 1, 2), 1, 0x100, 0, 0, 0x100, 0, 3},
    {"mul_m3", mul(0, 1, 2), 1, 0x10000, 0, 0, 0x10000, 0, 4},
    {"mul_m4", mul(0, 1, 2), 1, 0x1000000, 0, 0, 0x1000000, 0, 5},
    {"mul_m1_ones", mul(0, 1, 2), 1, 0xffffff80, 0, 0, 0xffffff80, 0, 2},
    {"mul_m2_ones", mul(0, 1, 2), 1, 0xffff8000, 0, 0, 0xffff8000, 0, 3},
    {"mul_m3_ones", mul(0, 1, 2), 1, 0xff800000, 0, 0, 0xff800000, 0, 4},
    {"mul_m4_ones", mul(0, 1, 2), 1, 0x80000000, 0, 0, 0x80000000, 0, 5},
    {"mla_m2", mla(0, 1, 2, 3), 1, 0xffff, 1, 0, 0x10000, 0, 4},
    {"umull_m1", mull(false, false, 0, 4, 1, 2), 1, 0xff, 0, 0, 0xff, 0, 3},
    {"umull_ones_m4", mull(false, false, 0, 4, 1, 2), 1, 0xffffff80, 0, 0, 0xffffff80, 0, 6},
    {"smull_ones_m1", mull(true, false, 0, 4, 1, 2), 1, 0xffffff80, 0, 0, 0xffffffffffffff80, 0, 3},
    {"smull_m3", mull(true, false, 0, 4, 1, 2), 1, 0x00800000, 0, 0, 0x00800000, 0, 5},
    {"umlal_m4", mull(false, true, 0, 4, 1, 2), 1, 0x80000000, 0, 0, 0x80000000, 0, 7},
    {"smlal_ones_m2", mull(true, true, 0, 4, 1, 2), 1, 0xffff0000, 0, 0, 0xffffffffffff0000, 0, 5},
};
INSTANTIATE_TEST_SUITE_P(MultiplierCycles, MultiplyTest, ::testing::ValuesIn(kMultiplierCycles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cputest
