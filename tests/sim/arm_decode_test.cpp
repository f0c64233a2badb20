/*
 * Checks how an ARM instruction word, its address and the register values give the bytes a load or
 * store touches. Each kCases row runs as its own test through DecodeAccess; the second test
 * searches a small program for the instruction behind a known access, with lambdas standing in for
 * memory and registers.
 */
#include "sim/core/arm_decode.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct Case {
  const char* what;
  std::uint32_t insn;
  // Both ends are inclusive: a word at 0x1000 ends at 0x1003, and stmdb of four registers from
  // 0x1000 covers 0x0ff0 to 0x0fff.
  std::uint32_t first, last;
  bool load;
};

// r1 = 0x1000, r2 = 8, pc = 0x0c100000 for every case.
const Case kCases[] = {
    {"ldr r0, [r1]", 0xe5910000, 0x1000, 0x1003, true},
    {"str r0, [r1, #-4]", 0xe5010004, 0x0ffc, 0x0fff, false},
    {"ldrb r0, [r1, r2]", 0xe7d10002, 0x1008, 0x1008, true},
    {"str r0, [r1], #4 (post-indexed)", 0xe4810004, 0x1000, 0x1003, false},
    {"ldr r0, [r1, r2, lsl #2]", 0xe7910102, 0x1020, 0x1023, true},
    {"ldrh r0, [r1, #6]", 0xe1d100b6, 0x1006, 0x1007, true},
    {"strh r0, [r1, -r2]", 0xe10100b2, 0x0ff8, 0x0ff9, false},
    {"ldmia r1, {r0, r3}", 0xe8910009, 0x1000, 0x1007, true},
    {"stmdb r1!, {r0-r3}", 0xe921000f, 0x0ff0, 0x0fff, false},
    {"ldr r0, [pc, #4]", 0xe59f0004, 0x0c10000c, 0x0c10000f, true},
};

class DecodeAccess : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeAccess, GivesTheBytesTouched) {
  const Case& c = GetParam();
  auto reg = [](int n) -> std::uint32_t { return n == 1 ? 0x1000 : n == 2 ? 8 : 0; };
  // The decoder adds the pipeline offset itself: with the instruction at 0x0c100000, ldr r0, [pc,
  // #4] reads 0x0c100000 + 8 + 4 = 0x0c10000c.
  const auto a = sim::decode_access(c.insn, 0x0c100000, reg);
  ASSERT_TRUE(a) << c.what;
  EXPECT_EQ(a->first, c.first) << c.what;
  EXPECT_EQ(a->last, c.last) << c.what;
  EXPECT_EQ(a->load, c.load) << c.what;
}

INSTANTIATE_TEST_SUITE_P(LoadsAndStores, DecodeAccess, ::testing::ValuesIn(kCases));

TEST(FindAccessingInstruction, PicksTheInstructionWhoseAddressMatches) {
  // mov r4, #0x40000000 ; add r5, r5, #1 ; ldr r6, [r4] ; str r6, [r4, #4]
  const std::map<std::uint32_t, std::uint32_t> code = {
      {0x100, 0xe3a04101}, {0x104, 0xe2855001}, {0x108, 0xe5946000}, {0x10c, 0xe5846004}};
  auto fetch = [&](std::uint32_t a) { return code.count(a) ? code.at(a) : 0u; };
  auto reg = [](int n) -> std::uint32_t { return n == 4 ? 0x40000000 : 0; };
  // The flag is true for a store, the reverse of Case::load.
  EXPECT_EQ(sim::find_accessing_instruction(0x100, 16, 0x40000000, false, fetch, reg), 0x108u);
  EXPECT_EQ(sim::find_accessing_instruction(0x100, 16, 0x40000004, true, fetch, reg), 0x10cu);
  EXPECT_FALSE(sim::find_accessing_instruction(0x100, 16, 0x50000000, false, fetch, reg));
  EXPECT_FALSE(sim::decode_access(0xe2855001, 0, reg));  // add: no access
}

}  // namespace
