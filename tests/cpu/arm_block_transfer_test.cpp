// LDM and STM: every addressing mode, the base in the list, the empty list, and the
// user-bank (^) forms.
#include "tests/cpu/core_fixture.h"

namespace cputest {
namespace {

using namespace arm;

// The base r4 points at B; every word around B holds its own address's low half tagged
// with 0xc0de; r0..r14 (but r4) start as 0x100 + n.
constexpr std::uint32_t B = kData + 0x200;
// The offset may be negative; only the low half of the address is kept, so a word read from the
// wrong place shows which address it came from.
constexpr std::uint32_t p(int offset) { return 0xc0de0000u | ((B + offset) & 0xffff); }
constexpr std::uint32_t r(unsigned n) { return 0x100 + n; }

// The test always checks r4 against its own field, so a case lists only the other registers and
// the words it cares about.
struct BlockCase {
  const char* name;
  std::uint32_t insn;
  std::uint32_t r4;                                      // expected after
  std::vector<std::pair<unsigned, std::uint32_t>> regs;  // expected after (15: the PC)
  std::vector<std::pair<int, std::uint32_t>> memory;     // words expected after, at B + offset
};
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class BlockFixture : public CoreTest {
 protected:
  BlockFixture() {
    // This covers 32 words on each side of B, enough for the 0x40 bytes that an empty list moves
    // the base either way.
    for (int off = -0x80; off < 0x80; off += 4) set_word(B + off, p(off));
    arm({});
    for (unsigned n = 0; n < 15; ++n) cpu.set_reg(n, r(n));
    // The base comes after the loop, which has just given r4 the value 0x104.
    cpu.set_reg(4, B);
  }
};

// The parameter is added in a derived class so that the plain TEST_F cases below can share the
// fixture without one.
class BlockTest : public BlockFixture, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockTest, RegistersMemoryAndBase) {
  const BlockCase& c = GetParam();
  put_arm(kCode, {c.insn});
  step();
  EXPECT_EQ(cpu.reg(4), c.r4);
  // A case that lists register 15 expects a loaded PC; every other case must fall through to the
  // next instruction.
  bool pc_expected = false;
  for (auto [n, v] : c.regs) {
    EXPECT_EQ(cpu.reg(static_cast<int>(n)), v) << "r" << n;
    pc_expected |= n == 15;
  }
  if (!pc_expected) {
    EXPECT_EQ(cpu.pc(), kCode + 4);
  }
  for (auto [off, v] : c.memory) EXPECT_EQ(word(B + off), v) << "the word at B + " << off;
}

// In every mode the lowest register takes the lowest address: with three registers, DA reads B -
// 8, B - 4 and B in that order. An empty list transfers only the PC but moves the base as sixteen
// registers would, so DA starts at B - 0x40 + 4 = B - 0x3c. List 0x31 is r0, r4 and r5, so r4 ends
// as the word at B + 4, not as B + 12.
const BlockCase kLoads[] = {
    {"ldmia", ldm(IA, 4, 0x7), B, {{0, p(0)}, {1, p(4)}, {2, p(8)}}, {}},
    {"ldmia_writeback", ldm(IA, 4, 0x7, true), B + 12, {{0, p(0)}, {1, p(4)}, {2, p(8)}}, {}},
    {"ldmib_writeback", ldm(IB, 4, 0x7, true), B + 12, {{0, p(4)}, {1, p(8)}, {2, p(12)}}, {}},
    {"ldmda_writeback", ldm(DA, 4, 0x7, true), B - 12, {{0, p(-8)}, {1, p(-4)}, {2, p(0)}}, {}},
    {"ldmdb_writeback", ldm(DB, 4, 0x7, true), B - 12, {{0, p(-12)}, {1, p(-8)}, {2, p(-4)}}, {}},
    {"ldm_base_in_list_loaded_value_wins_over_writeback", ldm(IA, 4, 0x31, true), p(4), {{0, p(0)}, {5, p(8)}}, {}},
    {"ldm_base_in_list_without_writeback", ldm(IA, 4, 0x11), p(4), {{0, p(0)}}, {}},
    {"ldmia_empty_list_loads_pc_moves_base_0x40", ldm(IA, 4, 0, true), B + 0x40, {{15, p(0)}}, {}},
    {"ldmib_empty_list", ldm(IB, 4, 0, true), B + 0x40, {{15, p(4)}}, {}},
    {"ldmda_empty_list", ldm(DA, 4, 0, true), B - 0x40, {{15, p(-0x3c)}}, {}},
    {"ldmdb_empty_list", ldm(DB, 4, 0, true), B - 0x40, {{15, p(-0x40)}}, {}},
    {"ldm_pc", ldm(IA, 4, 0x8001), B, {{0, p(0)}, {15, p(4)}}, {}},
};
// The case names become test names, so they must be unique within a table and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Load, BlockTest, ::testing::ValuesIn(kLoads),
                         [](const auto& info) { return std::string(info.param.name); });

// What a stored base holds depends on its place in the list. 0x30 is r4 and r5: r4 goes first and
// is stored as B. 0x18 is r3 and r4: r4 goes second, after write-back, and is stored as B + 8.
// Words expected as p(...) are neighbours that the store must leave alone.
const BlockCase kStores[] = {
    {"stmia", stm(IA, 4, 0x7), B, {}, {{0, r(0)}, {4, r(1)}, {8, r(2)}, {12, p(12)}}},
    {"stmib_writeback", stm(IB, 4, 0x7, true), B + 12, {}, {{0, p(0)}, {4, r(0)}, {8, r(1)}, {12, r(2)}}},
    {"stmda_writeback", stm(DA, 4, 0x7, true), B - 12, {}, {{-8, r(0)}, {-4, r(1)}, {0, r(2)}, {4, p(4)}}},
    {"stmdb_writeback", stm(DB, 4, 0x7, true), B - 12, {}, {{-12, r(0)}, {-8, r(1)}, {-4, r(2)}, {0, p(0)}}},
    {"stm_base_lowest_stores_the_original_base", stm(IA, 4, 0x30, true), B + 8, {}, {{0, B}, {4, r(5)}}},
    {"stm_base_not_lowest_stores_the_written_back_base", stm(IA, 4, 0x18, true), B + 8, {}, {{0, r(3)}, {4, B + 8}}},
    {"stmdb_base_not_lowest", stm(DB, 4, 0x18, true), B - 8, {}, {{-8, r(3)}, {-4, B - 8}}},
    {"stm_base_in_list_without_writeback", stm(IA, 4, 0x18), B, {}, {{0, r(3)}, {4, B}}},
    {"stmia_empty_list_stores_pc_moves_base_0x40", stm(IA, 4, 0, true), B + 0x40, {}, {{0, kCode + 12}, {4, p(4)}}},
    {"stmda_empty_list", stm(DA, 4, 0, true), B - 0x40, {}, {{-0x3c, kCode + 12}, {-0x40, p(-0x40)}}},
    {"stm_pc_stores_address_plus_12", stm(IA, 4, 0x8001), B, {}, {{0, r(0)}, {4, kCode + 12}}},
};
INSTANTIATE_TEST_SUITE_P(Store, BlockTest, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

// The low two bits of the base do not reach the bus; write-back adds to the base as it was.
TEST_F(BlockFixture, UnalignedBaseTransfersAlignedWords) {
  // The load reads back what the store wrote, so r2 and r3 check the addresses of both. Write-back
  // keeps the low bits: B + 2 + 8 = B + 10.
  put_arm(kCode, {stm(IA, 4, 0x3, true), ldm(DB, 5, 0xc)});
  cpu.set_reg(4, B + 2);
  cpu.set_reg(5, B + 11);
  step(2);
  EXPECT_EQ(word(B), r(0));
  EXPECT_EQ(word(B + 4), r(1));
  EXPECT_EQ(cpu.reg(4), B + 10);
  EXPECT_EQ(cpu.reg(2), r(0));  // from B: B + 11 - 8 aligned down
  EXPECT_EQ(cpu.reg(3), r(1));
}

// ^ without the PC: the user bank's registers, whatever the mode.
TEST_F(BlockFixture, StmCaretStoresTheUserBankFromFiq) {
  // The mode must change before the registers are set, because set_reg writes the current mode's
  // bank. The base r4 is not banked, so it still holds B.
  set_mode(Mode::Fiq);
  for (int n : {8, 13, 14}) {
    // The two banks get different values, so a store from the wrong one shows as 0xf.. instead of
    // 0x8...
    cpu.set_banked(Mode::User, n, 0x800 + n);
    cpu.set_reg(n, 0xf00 + n);
  }
  put_arm(kCode, {stm(IA, 4, (1 << 8) | (1 << 13) | (1 << 14), false, true)});
  step();
  EXPECT_EQ(word(B), 0x808u);
  EXPECT_EQ(word(B + 4), 0x80du);
  EXPECT_EQ(word(B + 8), 0x80eu);
}

TEST_F(BlockFixture, LdmCaretLoadsTheUserBankFromFiq) {
  set_mode(Mode::Fiq);
  for (int n : {8, 13, 14}) cpu.set_reg(n, 0xf00 + n);
  put_arm(kCode, {ldm(IA, 4, (1 << 8) | (1 << 13) | (1 << 14), false, true)});
  step();
  EXPECT_EQ(cpu.banked(Mode::User, 8), p(0));
  EXPECT_EQ(cpu.banked(Mode::User, 13), p(4));
  EXPECT_EQ(cpu.banked(Mode::User, 14), p(8));
  // The FIQ registers must keep their values, and the mode must not change: without the PC in the
  // list, ^ only selects the bank.
  for (int n : {8, 13, 14}) EXPECT_EQ(cpu.reg(n), 0xf00u + n) << "r" << n << "_fiq";
  EXPECT_EQ(cpu.mode(), Mode::Fiq);
}

TEST_F(BlockFixture, StmCaretStoresUserSpFromSupervisor) {
  // The current bank's r13 holds 0x10d from the fixture, so 0x1313 in memory can only come from
  // the user bank.
  cpu.set_banked(Mode::User, 13, 0x1313);
  put_arm(kCode, {stm(IA, 4, 1 << 13, false, true)});
  step();
  EXPECT_EQ(word(B), 0x1313u);
}

// ^ with the PC: the current mode's registers are loaded, then the CPSR comes back
// from the SPSR.
TEST_F(BlockFixture, LdmCaretWithPcLoadsTheCurrentBankThenRestoresCpsr) {
  set_mode(Mode::Irq);
  cpu.set_banked(Mode::User, 13, 0x1313);
  // The SPSR belongs to the current mode, so this has to follow the switch to IRQ.
  cpu.set_spsr(kCpsrC | static_cast<std::uint32_t>(Mode::User));
  put_arm(kCode, {ldm(IA, 4, (1 << 13) | (1 << 15), false, true)});
  step();
  EXPECT_EQ(cpu.cpsr(), kCpsrC | static_cast<std::uint32_t>(Mode::User));
  // Had the CPSR been restored before the transfer, p(0) would have landed in the user r13. It is
  // in the IRQ bank instead, and the user value shows through after the switch.
  EXPECT_EQ(cpu.reg(13), 0x1313u);
  EXPECT_EQ(cpu.banked(Mode::Irq, 13), p(0));
  EXPECT_EQ(cpu.pc(), p(4));
}

}  // namespace
}  // namespace cputest
