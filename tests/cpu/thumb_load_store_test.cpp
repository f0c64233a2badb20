// Thumb loads and stores: PC-relative, register and immediate offsets of each size,
// SP-relative, PUSH/POP with LR and PC, LDMIA/STMIA with the base in the list and the
// empty list. Each with its value, base, memory and cycles.
#include "tests/cpu/core_fixture.h"

namespace cputest {
namespace {

using namespace thumb;

// The base (r1, or SP) points at B; each byte from B - 16 to B + 127 holds the low byte
// of 0x80 + its offset from B.
constexpr std::uint32_t B = kData + 0x100;
constexpr std::uint32_t kStored = 0xa1b2c3d4;  // r0 before: what a store writes

struct ThumbTransferCase {
  const char* name;
  std::uint16_t insn;
  std::uint32_t r2;  // the offset register
  std::uint32_t r0;  // expected after (kStored after a store)
  CycleCount cycles;
  std::uint32_t at = 0;  // a word of memory expected after (0: none)
  std::uint32_t word = 0;
};
void PrintTo(const ThumbTransferCase& c, std::ostream* os) { *os << c.name; }

class ThumbTransferTest : public CoreTest, public ::testing::WithParamInterface<ThumbTransferCase> {
 protected:
  ThumbTransferTest() {
    for (int i = -16; i < 128; ++i) bus.ram[B + i] = static_cast<std::uint8_t>(0x80 + i);
  }
};

TEST_P(ThumbTransferTest, ValueMemoryAndCycles) {
  const ThumbTransferCase& c = GetParam();
  use_distinct_timing();
  thumb({c.insn});
  cpu.set_reg(0, kStored);
  cpu.set_reg(1, B);
  cpu.set_reg(2, c.r2);
  cpu.set_reg(13, B);
  EXPECT_EQ(step(), cycles_of(c.cycles));
  EXPECT_EQ(cpu.reg(0), c.r0);
  EXPECT_EQ(cpu.reg(1), B);
  EXPECT_EQ(cpu.reg(13), B);
  if (c.at) {
    EXPECT_EQ(word(c.at), c.word) << "the word at " << std::hex << c.at;
  }
  EXPECT_EQ(cpu.pc(), kCode + 2);
}

constexpr CycleCount kLoad{.s = 1, .dn = 1, .i = 1};  // 1S + 1N + 1I
constexpr CycleCount kStore{.n = 1, .dn = 1};         // 2N

// STR, STRB, LDR, LDRB Rd, [Rb, Ro]; STRH, LDSB, LDRH, LDSH Rd, [Rb, Ro].
const ThumbTransferCase kRegisterOffset[] = {
    {"str", reg_offset(STR, 0, 1, 2), 4, kStored, kStore, B + 4, kStored},
    {"str_unaligned_stores_the_aligned_word", reg_offset(STR, 0, 1, 2), 6, kStored, kStore, B + 4, kStored},
    {"strb", reg_offset(STRB, 0, 1, 2), 1, kStored, kStore, B, 0x8382d480},
    {"ldr", reg_offset(LDR, 0, 1, 2), 4, 0x87868584, kLoad},
    {"ldr_unaligned_rotates", reg_offset(LDR, 0, 1, 2), 1, 0x80838281, kLoad},
    {"ldr_negative_offset_register", reg_offset(LDR, 0, 1, 2), 0xfffffff8, 0x7b7a7978, kLoad},
    {"ldrb", reg_offset(LDRB, 0, 1, 2), 3, 0x83, kLoad},
    {"ldrb_below_the_base", reg_offset(LDRB, 0, 1, 2), 0xffffffff, 0x7f, kLoad},
    {"strh", reg_offset_half(STRH, 0, 1, 2), 2, kStored, kStore, B, 0xc3d48180},
    {"strh_odd_stores_the_aligned_halfword", reg_offset_half(STRH, 0, 1, 2), 3, kStored, kStore, B, 0xc3d48180},
    {"ldrh", reg_offset_half(LDRH, 0, 1, 2), 2, 0x8382, kLoad},
    {"ldrh_odd_rotates_within_the_word", reg_offset_half(LDRH, 0, 1, 2), 1, 0x80000081, kLoad},
    {"ldsb_negative", reg_offset_half(LDSB, 0, 1, 2), 1, 0xffffff81, kLoad},
    {"ldsb_positive", reg_offset_half(LDSB, 0, 1, 2), 0xffffffff, 0x7f, kLoad},
    {"ldsh_negative", reg_offset_half(LDSH, 0, 1, 2), 2, 0xffff8382, kLoad},
    {"ldsh_positive", reg_offset_half(LDSH, 0, 1, 2), 0xfffffffe, 0x7f7e, kLoad},
    {"ldsh_odd_reads_the_byte_sign_extended", reg_offset_half(LDSH, 0, 1, 2), 1, 0xffffff81, kLoad},
};
INSTANTIATE_TEST_SUITE_P(RegisterOffset, ThumbTransferTest, ::testing::ValuesIn(kRegisterOffset),
                         [](const auto& info) { return std::string(info.param.name); });

// [Rb, #imm5] scaled by the size (× 4, × 1, × 2), and [SP, #imm8 × 4].
const ThumbTransferCase kImmediateOffset[] = {
    {"str", imm_offset(false, false, 0, 1, 1), 0, kStored, kStore, B + 4, kStored},
    {"ldr", imm_offset(false, true, 0, 1, 2), 0, 0x8b8a8988, kLoad},
    {"ldr_largest_offset", imm_offset(false, true, 0, 1, 31), 0, 0xfffefdfc, kLoad},
    {"strb", imm_offset(true, false, 0, 1, 3), 0, kStored, kStore, B, 0xd4828180},
    {"ldrb_largest_offset", imm_offset(true, true, 0, 1, 31), 0, 0x9f, kLoad},
    {"strh", half_offset(false, 0, 1, 1), 0, kStored, kStore, B, 0xc3d48180},
    {"ldrh", half_offset(true, 0, 1, 2), 0, 0x8584, kLoad},
    {"ldrh_largest_offset", half_offset(true, 0, 1, 31), 0, 0xbfbe, kLoad},
    {"str_sp", sp_rel(false, 0, 2), 0, kStored, kStore, B + 8, kStored},
    {"ldr_sp", sp_rel(true, 0, 1), 0, 0x87868584, kLoad},
    {"ldr_sp_31_words", sp_rel(true, 0, 31), 0, 0xfffefdfc, kLoad},
};
INSTANTIATE_TEST_SUITE_P(ImmediateOffset, ThumbTransferTest, ::testing::ValuesIn(kImmediateOffset),
                         [](const auto& info) { return std::string(info.param.name); });

// LDR Rd, [PC, #imm × 4] reads from the instruction's address + 4 with bit 1 cleared,
// whether the instruction is at a word boundary or not.
TEST_F(CoreTest, ThumbPcRelativeLoadReadsFromTheWordAlignedPc) {
  use_distinct_timing();
  for (std::uint32_t at : {kCode, kCode + 2}) {
    thumb({ldr_pc(0, 1), ldr_pc(5, 1), kNop, kNop}, kCode);
    set_word(kCode + 8, 0x600df00d);
    cpu.set_pc(at);
    SCOPED_TRACE(at);
    // The literal lies in page 0: its N cycle costs what a code N cycle does.
    EXPECT_EQ(step(), cycles_of({.s = 1, .n = 1, .i = 1}));
    EXPECT_EQ(cpu.reg(at == kCode ? 0 : 5), 0x600df00du);
  }
  thumb({ldr_pc(1, 255)});
  set_word(kCode + 4 + 1020, 0x12345678);
  step();
  EXPECT_EQ(cpu.reg(1), 0x12345678u);
}

// PUSH, POP, STMIA, LDMIA: r0..r7 start as 0x100 + n, the base (SP, or r1) at B, each
// word around it holding 0x80000 + its address's low half: an address in page 0, so
// that a PC loaded from it is timed as code.
constexpr std::uint32_t p(int offset) { return 0x80000u + ((B + offset) & 0xffff); }
constexpr std::uint32_t r(unsigned n) { return 0x100 + n; }
constexpr std::uint32_t kLr = 0x3001;  // a return address into Thumb code

struct ThumbBlockCase {
  const char* name;
  std::uint16_t insn;
  unsigned base;  // 13 or 1
  std::uint32_t base_after;
  std::vector<std::pair<unsigned, std::uint32_t>> regs;  // expected after (15: the PC)
  std::vector<std::pair<int, std::uint32_t>> memory;     // words expected after, at B + offset
  CycleCount cycles;
};
void PrintTo(const ThumbBlockCase& c, std::ostream* os) { *os << c.name; }

class ThumbBlockTest : public CoreTest, public ::testing::WithParamInterface<ThumbBlockCase> {};

TEST_P(ThumbBlockTest, RegistersMemoryBaseAndCycles) {
  const ThumbBlockCase& c = GetParam();
  use_distinct_timing();
  for (int off = -0x80; off < 0x80; off += 4) set_word(B + off, p(off));
  thumb({c.insn});
  for (unsigned n = 0; n < 8; ++n) cpu.set_reg(n, r(n));
  cpu.set_reg(14, kLr);
  cpu.set_reg(c.base, B);
  EXPECT_EQ(step(), cycles_of(c.cycles));
  EXPECT_EQ(cpu.reg(c.base), c.base_after);
  bool pc_expected = false;
  for (auto [n, v] : c.regs) {
    EXPECT_EQ(cpu.reg(static_cast<int>(n)), v) << "r" << n;
    pc_expected |= n == 15;
  }
  if (!pc_expected) {
    EXPECT_EQ(cpu.pc(), kCode + 2);
  }
  for (auto [off, v] : c.memory) EXPECT_EQ(word(B + off), v) << "the word at B + " << off;
  EXPECT_TRUE(cpu.thumb());
}

// Stores: (n-1)S + 2N; loads: nS + 1N + 1I, and with the PC one more S and N.
const ThumbBlockCase kBlocks[] = {
    {"push", push(0b0101), 13, B - 8, {}, {{-8, r(0)}, {-4, r(2)}, {0, p(0)}}, {.n = 1, .ds = 1, .dn = 1}},
    {"push_lr", push(0b0001, true), 13, B - 8, {}, {{-8, r(0)}, {-4, kLr}}, {.n = 1, .ds = 1, .dn = 1}},
    {"push_only_lr", push(0, true), 13, B - 4, {}, {{-4, kLr}, {-8, p(-8)}}, {.n = 1, .dn = 1}},
    {"push_all",
     push(0xff, true),
     13,
     B - 36,
     {{7, r(7)}},
     {{-36, r(0)}, {-8, r(7)}, {-4, kLr}},
     {.n = 1, .ds = 8, .dn = 1}},
    {"pop", pop(0b0110), 13, B + 8, {{1, p(0)}, {2, p(4)}, {0, r(0)}}, {}, {.s = 1, .ds = 1, .dn = 1, .i = 1}},
    {"pop_pc_stays_in_thumb",
     pop(0b0001, true),
     13,
     B + 8,
     {{0, p(0)}, {15, p(4)}},
     {},
     {.s = 2, .n = 1, .ds = 1, .dn = 1, .i = 1}},
    {"pop_only_pc", pop(0, true), 13, B + 4, {{15, p(0)}}, {}, {.s = 2, .n = 1, .dn = 1, .i = 1}},
    {"stmia", multiple(false, 1, 0b1100), 1, B + 8, {}, {{0, r(2)}, {4, r(3)}, {8, p(8)}}, {.n = 1, .ds = 1, .dn = 1}},
    {"stmia_base_lowest_stores_the_original_base",
     multiple(false, 1, 0b0110),
     1,
     B + 8,
     {},
     {{0, B}, {4, r(2)}},
     {.n = 1, .ds = 1, .dn = 1}},
    {"stmia_base_not_lowest_stores_the_written_back_base",
     multiple(false, 1, 0b0011),
     1,
     B + 8,
     {},
     {{0, r(0)}, {4, B + 8}},
     {.n = 1, .ds = 1, .dn = 1}},
    {"stmia_empty_list_stores_pc_moves_base_0x40",
     multiple(false, 1, 0),
     1,
     B + 0x40,
     {},
     {{0, kCode + 6}, {4, p(4)}},
     {.n = 1, .dn = 1}},
    {"ldmia",
     multiple(true, 1, 0b10001),
     1,
     B + 8,
     {{0, p(0)}, {4, p(4)}, {2, r(2)}},
     {},
     {.s = 1, .ds = 1, .dn = 1, .i = 1}},
    {"ldmia_base_in_list_loaded_value_wins",
     multiple(true, 1, 0b0110),
     1,
     p(0),
     {{2, p(4)}},
     {},
     {.s = 1, .ds = 1, .dn = 1, .i = 1}},
    {"ldmia_empty_list_loads_pc_moves_base_0x40",
     multiple(true, 1, 0),
     1,
     B + 0x40,
     {{15, p(0)}},
     {},
     {.s = 2, .n = 1, .dn = 1, .i = 1}},
};
INSTANTIATE_TEST_SUITE_P(Block, ThumbBlockTest, ::testing::ValuesIn(kBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

// A subroutine's frame: PUSH {r4, LR} on entry, POP {r4, PC} to return, in Thumb state.
TEST_F(CoreTest, ThumbPushLrThenPopPcReturns) {
  thumb({push(1 << 4, true), imm8(MOVI, 4, 9), pop(1 << 4, true)});
  cpu.set_reg(13, kStack + 0x100);
  cpu.set_reg(4, 0x44);
  cpu.set_reg(14, kLr);
  step(3);
  EXPECT_EQ(cpu.pc(), kLr & ~1u);
  EXPECT_EQ(cpu.reg(4), 0x44u);
  EXPECT_EQ(cpu.reg(13), kStack + 0x100);
  EXPECT_TRUE(cpu.thumb());
}

}  // namespace
}  // namespace cputest
