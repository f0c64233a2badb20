// What the ARM7TDMI does not have: ARMv5 and later encodings, coprocessor instructions,
// BKPT. Each takes the undefined-instruction exception and is noted for the developer;
// condition 1111 never executes (not even ARMv5's BLX there).
#include "tests/cpu/core_fixture.h"

namespace cputest {
namespace {

struct UndefinedCase {
  const char* name;
  std::uint32_t insn;  // a Thumb halfword when `thumb`
  bool thumb;
  const char* text;
};
void PrintTo(const UndefinedCase& c, std::ostream* os) { *os << c.name; }

class UndefinedTest : public CoreTest, public ::testing::WithParamInterface<UndefinedCase> {};

TEST_P(UndefinedTest, TakesTheUndefinedExceptionAndNotesIt) {
  const UndefinedCase& c = GetParam();
  if (c.thumb)
    thumb({static_cast<std::uint16_t>(c.insn)});
  else
    arm({c.insn});
  const std::uint32_t before = kCpsrN | kCpsrC | static_cast<std::uint32_t>(Mode::User) | (c.thumb ? kCpsrT : 0);
  cpu.set_cpsr(before);
  step();
  EXPECT_EQ(cpu.mode(), Mode::Undefined);
  EXPECT_EQ(cpu.cpsr(), kCpsrN | kCpsrC | kCpsrI | static_cast<std::uint32_t>(Mode::Undefined));
  EXPECT_EQ(cpu.spsr(), before);
  EXPECT_EQ(cpu.reg(14), kCode + (c.thumb ? 2 : 4));  // the next instruction
  EXPECT_EQ(cpu.pc(), vector_address(Exception::Undefined));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].kind, sim::cpu::Note::Undefined);
  EXPECT_EQ(notes[0].pc, kCode);
  EXPECT_EQ(notes[0].insn, c.insn);
  EXPECT_EQ(notes[0].text, c.text);
}

const UndefinedCase kUndefined[] = {
    {"clz", 0xe16f0f11, false, "0xe16f0f11 CLZ: an ARMv5 instruction, undefined on the ARM7TDMI"},
    {"blx_register", 0xe12fff31, false, "0xe12fff31 BLX (register): an ARMv5 instruction, undefined on the ARM7TDMI"},
    {"ldrd", 0xe1c020d0, false, "0xe1c020d0 LDRD/STRD: an ARMv5TE instruction, undefined on the ARM7TDMI"},
    {"strd", 0xe1c020f0, false, "0xe1c020f0 LDRD/STRD: an ARMv5TE instruction, undefined on the ARM7TDMI"},
    {"qadd", 0xe1020051, false, "0xe1020051 QADD/QSUB/QDADD/QDSUB: an ARMv5TE instruction, undefined on the ARM7TDMI"},
    {"smlabb", 0xe1003281, false,
     "0xe1003281 SMLA<x><y>/SMULW<y>/SMLAL<x><y>/SMUL<x><y>: an ARMv5TE instruction, undefined on the ARM7TDMI"},
    {"mrc_p15", 0xee110f10, false, "0xee110f10 MRC p15: this chip has no coprocessor"},
    {"mcr_p15", 0xee010f10, false, "0xee010f10 MCR p15: this chip has no coprocessor"},
    {"cdp_p1", 0xee000100, false, "0xee000100 CDP p1: this chip has no coprocessor"},
    {"ldc_p2", 0xed900200, false, "0xed900200 LDC p2: this chip has no coprocessor"},
    {"bkpt", 0xe1200070, false, "0xe1200070 BKPT: an ARMv5 instruction, undefined on the ARM7TDMI"},
    {"permanently_undefined", 0xe7f000f0, false, "0xe7f000f0 the permanently undefined encoding"},
    {"thumb_bkpt", 0xbe00, true, "0xbe00 BKPT: an ARMv5 instruction, undefined on the ARM7TDMI"},
    {"thumb_blx_register", 0x4788, true, "0x4788 BLX (register): an ARMv5 instruction, undefined on the ARM7TDMI"},
    {"thumb_blx_second_half", 0xe800, true,
     "0xe800 BLX (second half): an ARMv5 instruction, undefined on the ARM7TDMI"},
    {"thumb_permanently_undefined", 0xde01, true, "0xde01 the permanently undefined Thumb encoding"},
    {"thumb_rev", 0xba08, true,
     "0xba08 an ARMv6 Thumb instruction (CBZ, CPS, REV, SXT, ...), undefined on the ARM7TDMI"},
    {"thumb_cbz", 0xb100, true,
     "0xb100 an ARMv6 Thumb instruction (CBZ, CPS, REV, SXT, ...), undefined on the ARM7TDMI"},
};
INSTANTIATE_TEST_SUITE_P(Encodings, UndefinedTest, ::testing::ValuesIn(kUndefined),
                         [](const auto& info) { return std::string(info.param.name); });

// Condition 1111 never executes on the ARM7TDMI: ARMv5's BLX (immediate) there is not a
// branch and does not trap; it is noted all the same.
TEST_F(CoreTest, BlxImmediateUnderConditionNeverDoesNotExecute) {
  arm({0xfa000010});
  set_mode(Mode::Supervisor);
  step();
  EXPECT_EQ(cpu.pc(), kCode + 4);
  EXPECT_EQ(cpu.mode(), Mode::Supervisor);
  EXPECT_EQ(cpu.reg(14), 0u);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].text, "BLX (immediate): an ARMv5 instruction; condition 1111 never executes on the ARM7TDMI");
}

TEST_F(CoreTest, ConditionNeverSkipsEveryInstruction) {
  // mov r0, #1; ldr r0, [r1]; swi 0; stmia r1, {r0}, each under condition 1111
  arm({0xf3a00001, 0xf5910000, 0xff000000, 0xf8810001});
  cpu.set_reg(1, kNothing);
  step(4);
  EXPECT_EQ(cpu.reg(0), 0u);
  EXPECT_EQ(cpu.pc(), kCode + 16);
  EXPECT_EQ(cpu.mode(), Mode::Supervisor);
  EXPECT_TRUE(notes.empty());
}

// An undefined encoding whose condition fails is skipped like any other instruction.
TEST_F(CoreTest, UndefinedEncodingFailingItsConditionIsSkipped) {
  arm({0x116f0f11});  // clzne r0, r1
  set_mode(Mode::Supervisor, kCpsrZ);
  step();
  EXPECT_EQ(cpu.pc(), kCode + 4);
  EXPECT_EQ(cpu.mode(), Mode::Supervisor);
}

}  // namespace
}  // namespace cputest
