// Thumb branches: conditional and unconditional B at their furthest reach, the two
// halves of BL, BX into either state, SWI and an undefined encoding, with their cycles.
#include "tests/cpu/core_fixture.h"

namespace cputest {
namespace {

using namespace thumb;

constexpr std::uint32_t N = kCpsrN, Z = kCpsrZ, C = kCpsrC, V = kCpsrV;
constexpr std::uint32_t kLrBefore = 0x3000;  // an ARM address
constexpr std::uint32_t kR1 = 0x2001;        // a Thumb one

struct ThumbBranchCase {
  const char* name;
  std::uint32_t at;                 // the first instruction's address
  std::vector<std::uint16_t> code;  // executed one after the other
  std::uint32_t flags_in;
  std::uint32_t pc;   // expected after
  bool thumb;         // the state after
  std::uint32_t lr;   // expected after (LR starts as kLrBefore, r1 as kR1)
  CycleCount cycles;  // of all the instructions
};
void PrintTo(const ThumbBranchCase& c, std::ostream* os) { *os << c.name; }

class ThumbBranchTest : public CoreTest, public ::testing::WithParamInterface<ThumbBranchCase> {};

TEST_P(ThumbBranchTest, TargetStateLinkAndCycles) {
  const ThumbBranchCase& c = GetParam();
  use_distinct_timing();
  set_mode(Mode::Supervisor, c.flags_in);
  thumb({}, c.at);
  for (std::size_t i = 0; i < c.code.size(); ++i) put_thumb(c.at + 2 * static_cast<std::uint32_t>(i), {c.code[i]});
  cpu.set_reg(1, kR1);
  cpu.set_reg(14, kLrBefore);
  EXPECT_EQ(step(static_cast<unsigned>(c.code.size())), cycles_of(c.cycles));
  EXPECT_EQ(cpu.pc(), c.pc);
  EXPECT_EQ(cpu.thumb(), c.thumb);
  EXPECT_EQ(cpu.reg(14), c.lr);
  EXPECT_EQ(flags(), c.flags_in);
}

constexpr CycleCount kTaken{.s = 2, .n = 1};  // 2S + 1N
constexpr std::uint32_t kFar = kCode + 0x1000;

const ThumbBranchCase kBranches[] = {
    {"beq_taken", kCode, {b_cond(EQ, kCode, kCode + 0x40)}, Z, kCode + 0x40, true, kLrBefore, kTaken},
    {"beq_not_taken", kCode, {b_cond(EQ, kCode, kCode + 0x40)}, 0, kCode + 2, true, kLrBefore, {.s = 1}},
    {"bne_furthest_back", kFar, {b_cond(NE, kFar, kFar + 4 - 256)}, 0, kFar + 4 - 256, true, kLrBefore, kTaken},
    {"bgt_furthest_forward", kFar, {b_cond(GT, kFar, kFar + 4 + 254)}, N | V, kFar + 4 + 254, true, kLrBefore, kTaken},
    {"bhi_not_taken_on_z", kCode, {b_cond(HI, kCode, kCode + 8)}, C | Z, kCode + 2, true, kLrBefore, {.s = 1}},
    {"blt_taken_when_n_differs_from_v", kCode, {b_cond(LT, kCode, kCode + 8)}, N, kCode + 8, true, kLrBefore, kTaken},
    {"b_furthest_forward", kFar, {b(kFar, kFar + 4 + 2046)}, 0, kFar + 4 + 2046, true, kLrBefore, kTaken},
    {"b_furthest_back", kFar, {b(kFar, kFar + 4 - 2048)}, 0, kFar + 4 - 2048, true, kLrBefore, kTaken},
    // BL: the first half 1S, the second 2S + 1N; LR the address after the pair, bit 0 set.
    {"bl_forward",
     kCode,
     {bl_high(kCode, 0x13344), bl_low(kCode, 0x13344)},
     0,
     0x13344,
     true,
     (kCode + 4) | 1,
     {.s = 3, .n = 1}},
    {"bl_far_back",
     0xf0000,
     {bl_high(0xf0000, kCode), bl_low(0xf0000, kCode)},
     0,
     kCode,
     true,
     0xf0004 | 1,
     {.s = 3, .n = 1}},
    {"bl_high_half_alone_sets_lr",
     kCode,
     {bl_high(kCode, kCode + 4 + 0x5000)},
     0,
     kCode + 2,
     true,
     kCode + 4 + 0x5000,
     {.s = 1}},
    {"bl_low_half_alone_branches_from_lr",
     kCode,
     {u16(0xf800 | 0x10)},
     0,
     kLrBefore + 0x20,
     true,
     (kCode + 2) | 1,
     kTaken},
    {"bx_into_thumb_clears_bit_0", kCode, {bx(1)}, 0, kR1 & ~1u, true, kLrBefore, kTaken},
    {"bx_lr_into_arm", kCode, {bx(14)}, 0, kLrBefore, false, kLrBefore, kTaken},
    {"bx_pc_word_aligned_into_arm", kCode, {bx(15)}, 0, kCode + 4, false, kLrBefore, kTaken},
    {"swi", kCode, {swi(0x12)}, C, vector_address(Exception::SoftwareInterrupt), false, kCode + 2, kTaken},
    // Undefined: 2S + 1I + 1N.
    {"undefined", kCode, {0xde00}, C, vector_address(Exception::Undefined), false, kCode + 2, {.s = 2, .n = 1, .i = 1}},
};
INSTANTIATE_TEST_SUITE_P(Branches, ThumbBranchTest, ::testing::ValuesIn(kBranches),
                         [](const auto& info) { return std::string(info.param.name); });

// BX to ARM and back: the second BX runs in ARM state, returning to the halfword after
// the first.
TEST_F(CoreTest, BxToArmAndBackToThumb) {
  constexpr std::uint32_t kArm = 0x2000;
  thumb({bx(1), imm8(MOVI, 0, 7)});
  put_arm(kArm, {arm::bx(14)});
  cpu.set_reg(1, kArm);
  cpu.set_reg(14, (kCode + 2) | 1);
  step(3);
  EXPECT_EQ(cpu.reg(0), 7u);
  EXPECT_TRUE(cpu.thumb());
  EXPECT_EQ(cpu.pc(), kCode + 4);
}

}  // namespace
}  // namespace cputest
