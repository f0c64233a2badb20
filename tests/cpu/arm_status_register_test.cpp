// MRS and MSR: the field masks (only f and c exist on the ARM7TDMI), what user mode may
// write, mode changes switching register banks, and T never changed by MSR.
#include "tests/cpu/core_fixture.h"

namespace cputest {
namespace {

using namespace arm;

// Mode numbers as they stand in CPSR bits 4:0, so a case can OR them with flags and mask bits to
// spell out a whole register value.
constexpr std::uint32_t kSvc = static_cast<std::uint32_t>(Mode::Supervisor);
constexpr std::uint32_t kUsr = static_cast<std::uint32_t>(Mode::User);
constexpr std::uint32_t kIrq = static_cast<std::uint32_t>(Mode::Irq);
constexpr std::uint32_t kSys = static_cast<std::uint32_t>(Mode::System);

// One MSR run from a known CPSR and SPSR. Both are compared afterwards, so a case also checks that
// the register it did not aim at kept its value.
struct PsrCase {
  const char* name;
  std::uint32_t cpsr_in, spsr_in;  // spsr_in only where the mode has one
  std::uint32_t insn;              // reads r1
  std::uint32_t r1;
  std::uint32_t cpsr, spsr;  // expected
};
void PrintTo(const PsrCase& c, std::ostream* os) { *os << c.name; }

class PsrTest : public CoreTest, public ::testing::WithParamInterface<PsrCase> {};

TEST_P(PsrTest, Writes) {
  const PsrCase& c = GetParam();
  arm({c.insn});
  // Set after arm(), which edits the CPSR itself, and before set_spsr(), which takes no mode and
  // so depends on the current one.
  cpu.set_cpsr(c.cpsr_in);
  cpu.set_spsr(c.spsr_in);
  cpu.set_reg(1, c.r1);
  step();
  EXPECT_EQ(cpu.cpsr(), c.cpsr);
  EXPECT_EQ(cpu.spsr(), c.spsr);
}

// The values written set bits outside the chosen fields, so a leak shows. In
// cpsr_f_writes_the_flags_only the low byte 0xff would change the mode and masks; in spsr_f_only,
// 0x5000001f may change only the top nibble, and the low byte stays kUsr.
const PsrCase kWrites[] = {
    {"cpsr_f_writes_the_flags_only", kSvc | kCpsrI, 0, msr(FF, 1), 0xf00000ff, 0xf0000000 | kSvc | kCpsrI, 0},
    {"cpsr_c_writes_mode_and_masks_only", kCpsrZ | kSvc, 0, msr(FC, 1), 0xf0000000 | kSys | kCpsrF,
     kCpsrZ | kSys | kCpsrF, 0},
    {"cpsr_fc", kSvc, 0, msr(FF | FC, 1), 0x60000000 | kSys, 0x60000000 | kSys, 0},
    {"cpsr_x_and_s_fields_do_not_exist", kSvc, 0, msr(FX | FS, 1), 0xffffffff, kSvc, 0},
    {"cpsr_bits_27_to_8_do_not_exist", kSvc, 0, msr(FF | FC, 1), 0x0fffff00 | kSvc, kSvc, 0},
    {"cpsr_never_sets_t", kSvc, 0, msr(FC, 1), kSvc | kCpsrT | kCpsrI, kSvc | kCpsrI, 0},
    {"cpsr_immediate_flags", kSvc, 0, msr_imm(FF, 0xa0000000), 0, 0xa0000000 | kSvc, 0},
    {"user_writes_only_the_flags", kUsr, 0, msr(FF | FC, 1), 0xf0000000 | kSvc | kCpsrI | kCpsrF, 0xf0000000 | kUsr, 0},
    {"spsr_fc_may_hold_t", kIrq, kUsr, msr(FF | FC, 1, true), 0x80000000 | kSvc | kCpsrT, kIrq,
     0x80000000 | kSvc | kCpsrT},
    {"spsr_f_only", kIrq, kUsr, msr(FF, 1, true), 0x5000001f, kIrq, 0x50000000 | kUsr},
    {"spsr_c_only", kIrq, kUsr | kCpsrN, msr(FC, 1, true), 0xf00000d3, kIrq, kCpsrN | 0xd3},
    {"spsr_bits_27_to_8_do_not_exist", kIrq, kUsr, msr(FF | FC, 1, true), 0xffffffff, kIrq, 0xf00000ff},
    {"spsr_in_user_mode_does_nothing", kUsr, 0, msr(FF | FC, 1, true), 0xf00000d3, kUsr, 0},
};
// The case name becomes part of the test name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Msr, PsrTest, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreTest, MrsReadsCpsrAndSpsr) {
  arm({mrs(0), mrs(1, true)});
  // IRQ mode is chosen because it has an SPSR. T in the SPSR is only stored data there, so the
  // core stays in ARM state for the second MRS.
  cpu.set_cpsr(kCpsrN | kCpsrV | kIrq | kCpsrI);
  cpu.set_spsr(kCpsrZ | kUsr | kCpsrT);
  step(2);
  EXPECT_EQ(cpu.reg(0), kCpsrN | kCpsrV | kIrq | kCpsrI);
  EXPECT_EQ(cpu.reg(1), kCpsrZ | kUsr | kCpsrT);
}

// A mode change by MSR switches r8..r12 (FIQ) and r13, r14 (each bank), keeping the
// registers of the bank it left.
TEST_F(CoreTest, MsrModeChangesSwitchBanks) {
  // The operands are r1 to r3 because no mode banks them: values loaded in Supervisor mode are
  // still readable after each switch.
  arm({msr(FC, 1), msr(FC, 2), msr(FC, 3)});
  set_mode(Mode::Supervisor);
  // Run in Supervisor mode, so r13 and r14 land in that mode's bank. The 0x5000 and 0xf000 bases
  // tell which bank a value came from.
  for (int n = 0; n < 15; ++n) cpu.set_reg(n, 0x5000 + n);
  cpu.set_reg(1, static_cast<std::uint32_t>(Mode::Fiq));
  cpu.set_reg(2, kUsr);
  cpu.set_reg(3, kSvc);  // refused: user mode cannot leave itself
  for (int n = 8; n < 15; ++n) cpu.set_banked(Mode::Fiq, n, 0xf000 + n);
  cpu.set_banked(Mode::User, 13, 0x1013);
  cpu.set_banked(Mode::User, 14, 0x1014);

  step();
  EXPECT_EQ(cpu.mode(), Mode::Fiq);
  for (int n = 8; n < 15; ++n) EXPECT_EQ(cpu.reg(n), 0xf000u + n) << "r" << n << "_fiq";
  EXPECT_EQ(cpu.reg(7), 0x5007u);

  step();
  EXPECT_EQ(cpu.mode(), Mode::User);
  for (int n = 8; n < 13; ++n) EXPECT_EQ(cpu.reg(n), 0x5000u + n) << "r" << n << " shared by user and svc";
  EXPECT_EQ(cpu.reg(13), 0x1013u);
  EXPECT_EQ(cpu.reg(14), 0x1014u);

  step();
  EXPECT_EQ(cpu.mode(), Mode::User);
  // Read through banked() because the core is still in User mode; 0x500d is the 0x5000 + 13
  // written at the start.
  EXPECT_EQ(cpu.banked(Mode::Supervisor, 13), 0x500du);
  EXPECT_EQ(cpu.banked(Mode::Supervisor, 14), 0x500eu);
  EXPECT_EQ(cpu.banked(Mode::Fiq, 8), 0xf008u);
}

}  // namespace
}  // namespace cputest
