// Exceptions: entry (mode, LR, SPSR, masks, vector) from both states, aborted transfers
// leaving their base as it was, interrupts at the instruction boundary where the line
// rises, priorities and masks, and the returns by SUBS pc, lr and LDM ^.
#include "tests/cpu/core_fixture.h"

namespace cputest {
namespace {

using namespace arm;

constexpr std::uint32_t kUsr = static_cast<std::uint32_t>(Mode::User);
constexpr std::uint32_t kLastRamWord = (kRamPages << 20) - 4;  // the hole starts after it

enum class Trigger { Instruction, PcInHole, Irq, Fiq };

struct EntryCase {
  const char* name;
  bool thumb;
  std::uint32_t insn;  // the instruction at kCode (a halfword in Thumb)
  Trigger trigger;
  Mode mode;
  std::uint32_t lr, vector;
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class EntryTest : public CoreTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryTest, ModeLinkSpsrMasksAndVector) {
  const EntryCase& c = GetParam();
  if (c.thumb)
    thumb({static_cast<std::uint16_t>(c.insn)});
  else
    arm({c.insn});
  const std::uint32_t before = kCpsrN | kCpsrV | kUsr | (c.thumb ? kCpsrT : 0);
  cpu.set_cpsr(before);
  cpu.set_reg(1, kNothing);
  if (c.trigger == Trigger::PcInHole) cpu.set_pc(kNothing);
  cpu.set_interrupt_lines(c.trigger == Trigger::Irq, c.trigger == Trigger::Fiq);
  step();
  EXPECT_EQ(cpu.mode(), c.mode);
  // Flags kept, ARM state, IRQ masked; FIQ masked only by FIQ entry.
  EXPECT_EQ(cpu.cpsr(),
            kCpsrN | kCpsrV | kCpsrI | (c.trigger == Trigger::Fiq ? kCpsrF : 0) | static_cast<std::uint32_t>(c.mode));
  EXPECT_EQ(cpu.spsr(), before);
  EXPECT_EQ(cpu.reg(14), c.lr);
  EXPECT_EQ(cpu.pc(), c.vector);
}

const std::uint16_t kThumbLoad = thumb::imm_offset(false, true, 0, 1, 0);  // ldr r0, [r1]
const EntryCase kEntries[] = {
    {"swi_arm", false, swi(0), Trigger::Instruction, Mode::Supervisor, kCode + 4,
     vector_address(Exception::SoftwareInterrupt)},
    {"swi_thumb", true, thumb::swi(0), Trigger::Instruction, Mode::Supervisor, kCode + 2,
     vector_address(Exception::SoftwareInterrupt)},
    {"undefined_arm", false, 0xe7f000f0, Trigger::Instruction, Mode::Undefined, kCode + 4,
     vector_address(Exception::Undefined)},
    {"undefined_thumb", true, 0xde00, Trigger::Instruction, Mode::Undefined, kCode + 2,
     vector_address(Exception::Undefined)},
    {"prefetch_abort_arm", false, kNop, Trigger::PcInHole, Mode::Abort, kNothing + 4,
     vector_address(Exception::PrefetchAbort)},
    {"prefetch_abort_thumb", true, thumb::kNop, Trigger::PcInHole, Mode::Abort, kNothing + 4,
     vector_address(Exception::PrefetchAbort)},
    {"data_abort_arm", false, ldr(0, 1), Trigger::Instruction, Mode::Abort, kCode + 8,
     vector_address(Exception::DataAbort)},
    {"data_abort_thumb", true, kThumbLoad, Trigger::Instruction, Mode::Abort, kCode + 8,
     vector_address(Exception::DataAbort)},
    {"irq_arm", false, kNop, Trigger::Irq, Mode::Irq, kCode + 4, vector_address(Exception::Irq)},
    {"irq_thumb", true, thumb::kNop, Trigger::Irq, Mode::Irq, kCode + 4, vector_address(Exception::Irq)},
    {"fiq_arm", false, kNop, Trigger::Fiq, Mode::Fiq, kCode + 4, vector_address(Exception::Fiq)},
    {"fiq_thumb", true, thumb::kNop, Trigger::Fiq, Mode::Fiq, kCode + 4, vector_address(Exception::Fiq)},
};
INSTANTIATE_TEST_SUITE_P(Entries, EntryTest, ::testing::ValuesIn(kEntries),
                         [](const auto& info) { return std::string(info.param.name); });

// An aborted load or store leaves its base register as it was (and the registers after
// the aborted transfer).
struct AbortCase {
  const char* name;
  bool thumb;
  std::uint32_t insn;
  std::uint32_t base;       // r1
  std::uint32_t unchanged;  // registers (r0, r2, r3) that must keep their values
};
void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }

class AbortTest : public CoreTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(AbortTest, BaseRestored) {
  const AbortCase& c = GetParam();
  if (c.thumb)
    thumb({static_cast<std::uint16_t>(c.insn)});
  else
    arm({c.insn});
  for (unsigned n : {0u, 2u, 3u}) cpu.set_reg(n, 0xa0 + n);
  cpu.set_reg(1, c.base);
  step();
  EXPECT_EQ(cpu.mode(), Mode::Abort);
  EXPECT_EQ(cpu.pc(), vector_address(Exception::DataAbort));
  EXPECT_EQ(cpu.reg(14), kCode + 8);
  EXPECT_EQ(cpu.reg(1), c.base);
  for (unsigned n : {0u, 2u, 3u}) {
    if (c.unchanged & (1u << n)) {
      EXPECT_EQ(cpu.reg(n), 0xa0 + n) << "r" << n;
    }
  }
}

const AbortCase kAborts[] = {
    {"ldr_pre_indexed", false, ldr(0, 1, 4, Pre), kNothing, 0b1101},
    {"ldr_post_indexed", false, ldr(0, 1, 4, Post), kNothing, 0b1101},
    {"str_pre_indexed", false, str(0, 1, -4, Pre), kNothing, 0b1101},
    {"str_post_indexed", false, str(0, 1, 4, Post), kNothing, 0b1101},
    {"ldrh_post_indexed", false, ldrh(0, 1, 2, Post), kNothing, 0b1101},
    {"strh_pre_indexed", false, strh(0, 1, 2, Pre), kNothing, 0b1101},
    {"ldm_second_word_aborts", false, ldm(IA, 1, 0b1101, true), kLastRamWord, 0b1000},
    {"ldm_base_loaded_before_the_abort", false, ldm(IA, 1, 0b0110, true), kLastRamWord, 0b1000},
    {"stm_second_word_aborts", false, stm(IA, 1, 0b0101, true), kLastRamWord, 0b1101},
    {"swp", false, swp(0, 2, 1), kNothing, 0b1101},
    {"thumb_ldmia_second_word_aborts", true, thumb::multiple(true, 1, 0b1101), kLastRamWord, 0b1000},
    {"thumb_stmia", true, thumb::multiple(false, 1, 0b0101), kLastRamWord, 0b1101},
};
INSTANTIATE_TEST_SUITE_P(DataAbort, AbortTest, ::testing::ValuesIn(kAborts),
                         [](const auto& info) { return std::string(info.param.name); });

// An IRQ is taken at the first instruction boundary after its line rises.
TEST_F(CoreTest, IrqTakenAtTheBoundaryWhereTheLineRises) {
  for (unsigned k = 0; k < 4; ++k) {
    arm({mov(0, imm(1)), mov(1, imm(1)), mov(2, imm(1)), mov(3, imm(1))});
    set_mode(Mode::Supervisor);
    for (int n = 0; n < 4; ++n) cpu.set_reg(n, 0);
    cpu.set_interrupt_lines(false, false);
    step(k);
    cpu.set_interrupt_lines(true, false);
    step();
    SCOPED_TRACE(k);
    EXPECT_EQ(cpu.mode(), Mode::Irq);
    EXPECT_EQ(cpu.reg(14), kCode + 4 * k + 4);
    for (unsigned n = 0; n < 4; ++n) EXPECT_EQ(cpu.reg(n), n < k ? 1u : 0u) << "r" << n;
  }
}

// A store to a device that raises the line: the next instruction is not executed.
TEST_F(CoreTest, IrqRaisedByAStoreInARunIsTakenAfterTheStore) {
  arm({str(0, 2), mov(5, imm(1)), b(kCode + 8, kCode + 8)});
  constexpr std::uint32_t kIrq = vector_address(Exception::Irq);
  put_arm(kIrq, {b(kIrq, kIrq)});
  set_mode(Mode::Supervisor);
  cpu.set_reg(2, kDevice);
  bus.on_device_write = [this](std::uint32_t, std::uint32_t) { cpu.set_interrupt_lines(true, false); };
  deadline = Cycles{200};
  while (now < deadline) cpu.run();
  ASSERT_EQ(bus.device_log.size(), 1u);
  EXPECT_EQ(cpu.mode(), Mode::Irq);
  EXPECT_EQ(cpu.reg(14), kCode + 8);
  EXPECT_EQ(cpu.reg(5), 0u);
  EXPECT_EQ(cpu.pc(), kIrq);
}

// Which request is taken with which masks: FIQ before IRQ; each masked by its bit.
struct MaskCase {
  const char* name;
  std::uint32_t masks;
  bool irq, fiq;
  Mode taken;  // Supervisor: none, the instruction executes
};
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }
class MaskTest : public CoreTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskTest, TakesTheRightRequest) {
  const MaskCase& c = GetParam();
  arm({kNop});
  constexpr std::uint32_t kIrq = vector_address(Exception::Irq), kFiq = vector_address(Exception::Fiq);
  put_arm(kIrq, {kNop});
  put_arm(kFiq, {kNop});
  set_mode(Mode::Supervisor, c.masks);
  cpu.set_interrupt_lines(c.irq, c.fiq);
  step();
  EXPECT_EQ(cpu.mode(), c.taken);
  EXPECT_EQ(cpu.pc(), c.taken == Mode::Fiq ? kFiq : c.taken == Mode::Irq ? kIrq : kCode + 4);
  if (c.taken == Mode::Fiq) {  // in the FIQ handler, I and F masked: its first instruction runs
    step();
    EXPECT_EQ(cpu.pc(), kFiq + 4);
  }
}

const MaskCase kMasks[] = {
    {"fiq_before_irq", 0, true, true, Mode::Fiq},
    {"irq_masked_by_i", kCpsrI, true, false, Mode::Supervisor},
    {"fiq_masked_by_f", kCpsrF, false, true, Mode::Supervisor},
    {"fiq_while_irq_masked", kCpsrI, true, true, Mode::Fiq},
    {"irq_while_fiq_masked", kCpsrF, true, true, Mode::Irq},
    {"both_masked", kCpsrI | kCpsrF, true, true, Mode::Supervisor},
};
INSTANTIATE_TEST_SUITE_P(Masks, MaskTest, ::testing::ValuesIn(kMasks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreTest, IrqTakenRightAfterMsrUnmasksIt) {
  arm({msr(FC, 1), kNop});
  set_mode(Mode::Supervisor, kCpsrI);
  cpu.set_reg(1, static_cast<std::uint32_t>(Mode::Supervisor));
  cpu.set_interrupt_lines(true, false);
  step();
  EXPECT_EQ(cpu.mode(), Mode::Supervisor);
  step();
  EXPECT_EQ(cpu.mode(), Mode::Irq);
  EXPECT_EQ(cpu.reg(14), kCode + 8);
}

// A data abort and a FIQ arising in one instruction: the abort is taken first, and the
// FIQ then interrupts the abort handler (abort entry masks IRQ only). Here the STM's
// first word goes to a device that raises FIQ, its second to where nothing answers.
TEST_F(CoreTest, DataAbortBeforeFiqRaisedInTheSameInstruction) {
  arm({stm(IA, 1, 0b0101)});
  constexpr std::uint32_t kDataAbort = vector_address(Exception::DataAbort);
  put_arm(kDataAbort, {kNop});
  set_mode(Mode::Supervisor);
  cpu.set_reg(1, kDevice + 0xffffc);
  bus.on_device_write = [this](std::uint32_t, std::uint32_t) { cpu.set_interrupt_lines(false, true); };
  step();
  EXPECT_EQ(cpu.mode(), Mode::Abort);
  EXPECT_EQ(cpu.reg(14), kCode + 8);
  step();
  EXPECT_EQ(cpu.mode(), Mode::Fiq);
  EXPECT_EQ(cpu.reg(14), kDataAbort + 4);
  EXPECT_EQ(cpu.spsr(), kCpsrI | static_cast<std::uint32_t>(Mode::Abort));
}

// The ARM7TDMI fetches ahead, but a fetch that nothing answers aborts only if its
// instruction would execute.
TEST_F(CoreTest, PrefetchAbortOnlyWhenTheInstructionWouldExecute) {
  arm({b(kLastRamWord, kCode)}, kLastRamWord);
  step();
  EXPECT_EQ(cpu.pc(), kCode);
  EXPECT_EQ(cpu.mode(), Mode::Supervisor);
}

// Returns: SUBS pc, lr, #4 from IRQ and FIQ, LDM ^ from IRQ, into ARM and Thumb. The
// interrupted instruction then executes in its state.
struct ExceptionReturnCase {
  const char* name;
  bool fiq, thumb;
  bool by_ldm;  // else SUBS pc, lr, #4
};
void PrintTo(const ExceptionReturnCase& c, std::ostream* os) { *os << c.name; }
class ExceptionReturnTest : public CoreTest, public ::testing::WithParamInterface<ExceptionReturnCase> {};

TEST_P(ExceptionReturnTest, BackToTheInterruptedInstruction) {
  const ExceptionReturnCase& c = GetParam();
  if (c.thumb)
    thumb({thumb::imm8(thumb::MOVI, 0, 1)});
  else
    arm({mov(0, imm(1))});
  const std::uint32_t vector = vector_address(c.fiq ? Exception::Fiq : Exception::Irq);
  if (c.by_ldm)  // sub lr, lr, #4; stmdb sp!, {r0, lr}; mov r0, #7; ldmia sp!, {r0, pc}^
    put_arm(vector, {alu(SUB, false, 14, 14, imm(4)), stm(DB, 13, 0x4001, true), mov(0, imm(7)),
                     ldm(IA, 13, 0x8001, true, true)});
  else
    put_arm(vector, {subs(15, 14, imm(4))});
  const std::uint32_t before = kCpsrZ | kCpsrC | kUsr | (c.thumb ? kCpsrT : 0);
  cpu.set_cpsr(before);
  cpu.set_banked(c.fiq ? Mode::Fiq : Mode::Irq, 13, kStack);
  cpu.set_reg(0, 0x55);
  cpu.set_interrupt_lines(!c.fiq, c.fiq);
  step();
  cpu.set_interrupt_lines(false, false);
  step(c.by_ldm ? 4 : 1);
  EXPECT_EQ(cpu.cpsr(), before);
  EXPECT_EQ(cpu.pc(), kCode);
  EXPECT_EQ(cpu.reg(0), 0x55u);
  EXPECT_EQ(cpu.banked(c.fiq ? Mode::Fiq : Mode::Irq, 13), kStack);
  step();
  EXPECT_EQ(cpu.reg(0), 1u);
  EXPECT_EQ(cpu.pc(), kCode + (c.thumb ? 2 : 4));
}

const ExceptionReturnCase kReturns[] = {
    {"irq_subs_to_arm", false, false, false},     {"irq_subs_to_thumb", false, true, false},
    {"fiq_subs_to_arm", true, false, false},      {"fiq_subs_to_thumb", true, true, false},
    {"irq_ldm_caret_to_arm", false, false, true}, {"irq_ldm_caret_to_thumb", false, true, true},
};
INSTANTIATE_TEST_SUITE_P(Returns, ExceptionReturnTest, ::testing::ValuesIn(kReturns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cputest
