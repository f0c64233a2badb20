// The memory controller's costs, worked out by hand from the chip's bus timing: a ROM or
// SRAM transfer is Tacs + Tcos + Tacc + Tcoh + Tcah (Tacp for the later transfers of a
// page), an SDRAM access Trp + Trcd + CL + one clock a transfer (at least Trc) when it
// opens a row and CL + one clock a transfer in the open row.
#include "sim/chip/memory_controller.h"

#include <utility>
#include <vector>

#include "tests/sim/device_fixture.h"

namespace {

using sim::Cycles;
using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // offset, value

// BANKCONn lies at 4 + 4n, so BANKCON2 is at 0x0c and BANKCON6 at 0x1c.
constexpr std::uint32_t BWSCON = 0x00, BANKCON0 = 0x04, BANKCON2 = 0x0c, BANKCON6 = 0x1c, REFRESH = 0x24, MRSRB6 = 0x2c;

// What the ROM monitor writes, BWSCON to MRSRB7 (docs/memory-timing.md).
const Writes kMonitor = {{0x00, 0x11000002}, {0x04, 0x00000400}, {0x08, 0x00002c50}, {0x0c, 0x00000700},
                         {0x10, 0x00002c50}, {0x14, 0x00000700}, {0x18, 0x00000700}, {0x1c, 0x00018000},
                         {0x20, 0x00018000}, {0x24, 0x00840419}, {0x28, 0x00000006}, {0x2c, 0x00000020},
                         {0x30, 0x00000020}};

// One access and its expected cost. The cost is asked for once straight after the register writes,
// so an open row or page comes from the sequential flag and the address, not from an earlier
// access.
struct Case {
  const char* what;
  Writes writes;  // after reset (and the monitor's values, where the table says so)
  std::uint32_t address;
  unsigned width;
  bool sequential;
  std::uint64_t cycles;
};

class MemoryControllerTest : public test::DeviceTest {
 protected:
  MemoryControllerTest() { mc.reset(); }
  // Writes go in as whole words in list order, so a later value for the same offset replaces the
  // whole register, not just the field a case is about.
  void apply(const Writes& writes) {
    for (auto [offset, value] : writes) mc.write(offset, value, 4);
  }
  // The reset keeps one row's settings out of the next. The base goes in before the case's own
  // writes, which therefore override it.
  void check(const Writes& base, const Case& c) {
    mc.reset();
    apply(base);
    apply(c.writes);
    EXPECT_EQ(mc.access_cycles(c.address, c.width, c.sequential), Cycles{c.cycles})
        << c.what << " (" << std::hex << c.address << ", " << c.width << (c.sequential ? " S)" : " N)");
  }
  // 16 is the width of bank 0's bus in bits, which the OM pins fix and software cannot change.
  sim::MemoryController mc{16, diag};
};

TEST_F(MemoryControllerTest, AtResetEveryRomBankTakes14CyclesATransferAndSdramTheSlowestSettings) {
  // A ROM cost is the number of bus transfers times 14: a word at 0x0bfffffc on an 8-bit bus takes
  // four, 56 cycles. An SDRAM row here is 256 bytes, so the sequential word at 0x0c100100 starts a
  // new row and pays 4 + 4 + 1 + 4 = 13 instead of 5.
  const Case cases[] = {
      {"flash, 16 bits by the OM pins", {}, 0x00000100, 2, false, 14},
      {"flash byte", {}, 0x00000101, 1, false, 14},
      {"flash word: two transfers", {}, 0x00000100, 4, false, 28},
      {"no page mode: S as N", {}, 0x00000104, 4, true, 28},
      {"bank 1, 8 bits: a halfword is two transfers", {}, 0x02140000, 2, false, 28},
      {"bank 5 word: four transfers", {}, 0x0bfffffc, 4, false, 56},
      {"bank 6, 8-bit SDRAM, Trp 4 + Trcd 4 + CL 1 + 4", {}, 0x0c100000, 4, false, 13},
      {"SDRAM byte opening a row", {}, 0x0c100001, 1, false, 10},
      {"SDRAM word in the open row: CL 1 + 4", {}, 0x0c100004, 4, true, 5},
      {"SDRAM halfword in the open row", {}, 0x0c100002, 2, true, 3},
      {"SDRAM row of 256 columns of a byte ends", {}, 0x0c100100, 4, true, 13},
      {"32 MB banks: 0x0c800000 is still bank 6", {}, 0x0c800000, 4, false, 13},
      {"bank 7 from 0x0e000000", {}, 0x0e000000, 4, false, 13},
      {"special function register", {}, 0x01d00000, 4, false, sim::MemoryController::kRegisterCycles.count()},
      {"on-chip SRAM", {}, 0x10001ffc, 4, false, 1},
  };
  for (const Case& c : cases) check({}, c);
}

TEST_F(MemoryControllerTest, AtTheMonitorsValues) {
  // BWSCON holds four bits a bank, and 0x11000002 makes banks 6 and 7 16 bits wide. A word there
  // is two transfers, and a row of 256 columns is 512 bytes, so 0x0c100200 opens a new one: 2 + 2
  // + 2 + 2 = 8. With 8 MB banks, bank 7 ends at 0x0d000000, where an access costs a single cycle.
  const Case cases[] = {
      {"flash: Tacc 6", {}, 0x00000100, 2, false, 6},
      {"flash word: two transfers of 6", {}, 0x00000100, 4, false, 12},
      {"flash word, S: no page mode", {}, 0x00000104, 4, true, 12},
      {"flash byte", {}, 0x00000103, 1, false, 6},
      {"SEGS: 1 + 1 + 6 + 1 + 1", {}, 0x02140000, 1, false, 10},
      {"keypad port", {}, 0x060000fd, 1, false, 10},
      {"bank 3 word: four 8-bit transfers", {}, 0x06000000, 4, false, 40},
      {"bank 2 keeps its reset timing", {}, 0x04000000, 1, false, 14},
      {"SDRAM word: Trp 2 + Trcd 2 + CL 2 + 2", {}, 0x0c100000, 4, false, 8},
      {"SDRAM word in the open row: CL 2 + 2", {}, 0x0c100004, 4, true, 4},
      {"SDRAM halfword in the open row", {}, 0x0c100002, 2, true, 3},
      {"SDRAM byte opening a row", {}, 0x0c100003, 1, false, 7},
      {"SDRAM row of 256 columns of 16 bits ends", {}, 0x0c100200, 4, true, 8},
      {"8 MB banks: bank 7 at 0x0c800000, set as bank 6", {}, 0x0c800000, 4, false, 8},
      {"past bank 7", {}, 0x0d000000, 4, false, 1},
      {"special function register byte", {}, 0x01e0000c, 1, false, sim::MemoryController::kRegisterCycles.count()},
      {"on-chip SRAM", {}, 0x10000000, 2, true, 1},
  };
  for (const Case& c : cases) check(kMonitor, c);
}

TEST_F(MemoryControllerTest, EachFieldOfTheBankRegisters) {
  // Each row changes one or more registers on top of the monitor's values. In page mode with
  // 0x405, a word at 0x100 costs Tacc 6 + Tacp 3 = 9, a sequential word at 0x104 stays in the
  // 8-byte page for 3 + 3 = 6, and 0x108 starts the next page and costs 9 again. With 10 column
  // bits on a 16-bit bus a row is 1024 * 2 = 0x800 bytes, so 0x200 is still inside it and 0x800 is
  // not.
  const Case cases[] = {
      {"every edge at its longest: 4 + 4 + 14 + 4 + 4", {{BANKCON2, 0x7ff0}}, 0x04000000, 1, false, 30},
      {"32-bit bank: a word is one transfer", {{BWSCON, 0x00000200}}, 0x04000000, 4, false, 14},
      {"16-bit bank: a word is two transfers", {{BWSCON, 0x00000100}}, 0x04000000, 4, false, 28},
      {"16-bit bank: a byte is one", {{BWSCON, 0x00000100}}, 0x04000001, 1, false, 14},
      {"DW0 is the pins'", {{BWSCON, 0x00000004}}, 0x00000000, 4, false, 12},
      // Page mode, 4 halfwords (8 bytes) a page, Tacc 6, Tacp 3.
      {"page mode: opening a page", {{BANKCON0, 0x405}}, 0x00000100, 2, false, 6},
      {"page mode: a word opens the page and reads on in it", {{BANKCON0, 0x405}}, 0x00000100, 4, false, 9},
      {"page mode: a sequential word in the page", {{BANKCON0, 0x405}}, 0x00000104, 4, true, 6},
      {"page mode: a sequential word opening the next page", {{BANKCON0, 0x405}}, 0x00000108, 4, true, 9},
      {"page mode, 16 data of Tacp 6", {{BANKCON0, 0x40f}}, 0x00000110, 2, true, 6},
      {"page of 16 halfwords: 0x108 is within it", {{BANKCON0, 0x40f}}, 0x00000108, 4, true, 12},
      // SDRAM on the monitor's values.
      {"Trcd 4", {{BANKCON6, 0x18008}}, 0x0c000000, 4, false, 10},
      {"CL 3 in the open row", {{MRSRB6, 0x30}}, 0x0c000004, 4, true, 5},
      {"MRSRB6 is bank 6's alone", {{MRSRB6, 0x30}}, 0x0c800004, 4, true, 4},
      {"Trp 4", {{REFRESH, 0x00a40419}}, 0x0c000000, 4, false, 10},
      {"Trc 7 spaces two row openings: 2 + 2 + 1 + 1 < 7",
       {{BWSCON, 0x12000002}, {REFRESH, 0x008c0419}, {MRSRB6, 0x00}},
       0x0c000000,
       4,
       false,
       7},
      {"10 column bits: the row is 2 KB", {{BANKCON6, 0x18002}}, 0x0c000200, 4, true, 4},
      {"10 column bits: the next row", {{BANKCON6, 0x18002}}, 0x0c000800, 4, true, 8},
      {"bank 6 as ROM/SRAM", {{BANKCON6, 0x00400}}, 0x0c000000, 4, false, 12},
  };
  for (const Case& c : cases) check(kMonitor, c);
}

TEST_F(MemoryControllerTest, BwsconReadsTheOmPinsForBankZero) {
  // The low four bits come from the pins, not from the write: 9 goes in and 2, the code for 16
  // bits, comes back, while the upper 28 bits are stored as written.
  mc.write(BWSCON, 0xfffffff9, 4);
  EXPECT_EQ(mc.read(BWSCON, 4), 0xfffffff2u);
  // A 32-bit boot bus reads as 4 in the same bits and moves a word in one transfer, so it costs 14
  // cycles where the 16-bit bus needs 28.
  sim::MemoryController wide{32, diag};
  wide.reset();
  EXPECT_EQ(wide.read(BWSCON, 4), 0x4u);
  EXPECT_EQ(wide.access_cycles(0, 4, false), Cycles{14});
}

TEST_F(MemoryControllerTest, DramIsReportedAndTimedAtFourteenATransfer) {
  // The monitor's values make bank 6 16 bits wide, so the word below is two transfers of 14, 28
  // cycles.
  apply(kMonitor);
  mc.write(BANKCON6, 0x08000, 4);
  EXPECT_TRUE(reported("FP/EDO DRAM"));
  EXPECT_EQ(mc.access_cycles(0x0c000000, 4, false), Cycles{28});
}

TEST_F(MemoryControllerTest, GenerationChangesOnWritesResetAndRestore) {
  std::uint32_t g = mc.generation();
  // Each write must give a new number, even the one to BANKCON2, which leaves that bank's timing
  // as it was at reset. g moves along with the loop, so each comparison is with the write just
  // before.
  for (auto [offset, value] : kMonitor) {
    mc.write(offset, value, 4);
    EXPECT_NE(mc.generation(), g) << std::hex << offset;
    g = mc.generation();
  }
  mc.read(BANKCON0, 4);
  EXPECT_EQ(mc.generation(), g) << "a read";
  // The snapshot holds the monitor's registers. The reset then brings back the slow SDRAM timing
  // (13 cycles), so the 8 cycles after the restore can only come from the snapshot.
  const auto saved = mc.save();
  mc.reset();
  EXPECT_NE(mc.generation(), g);
  EXPECT_EQ(mc.access_cycles(0x0c000000, 4, false), Cycles{13});
  // Taken again after the reset, so that the restore is compared with the state it replaces.
  g = mc.generation();
  mc.restore(saved);
  EXPECT_NE(mc.generation(), g);
  EXPECT_EQ(mc.access_cycles(0x0c000000, 4, false), Cycles{8}) << "the restored registers";
}

TEST(MemoryRegion, BanksRegistersAndSramByBanksize) {
  struct Case {
    std::uint32_t address, banksize;
    int region;
  };
  // Below 0x0c000000 a bank is 32 MB, which puts 0x05ffffff in bank 2, with the register space cut
  // out of the top of bank 0. Bank 7 starts where bank 6 ends, so its address moves with the size:
  // code 4 (2 MB) puts it at 0x0c200000 and leaves nothing from 0x0c400000. Only the low three
  // bits choose the size: 0x16 acts as 6.
  const Case cases[] = {
      {0x00000000, 0, 0},
      {0x01bfffff, 0, 0},
      {0x01c00000, 0, sim::kRegisterSpace},
      {0x01ffffff, 0, sim::kRegisterSpace},
      {0x02000000, 0, 1},
      {0x05ffffff, 0, 2},
      {0x0bffffff, 0, 5},
      // 32 MB (and the reserved codes), 2, 4, 8 and 16 MB banks 6 and 7.
      {0x0dffffff, 0, 6},
      {0x0e000000, 0, 7},
      {0x0fffffff, 0, 7},
      {0x0e000000, 1, 7},
      {0x0c1fffff, 4, 6},
      {0x0c200000, 4, 7},
      {0x0c3fffff, 4, 7},
      {0x0c400000, 4, sim::kNoMemory},
      {0x0c400000, 5, 7},
      {0x0c800000, 5, sim::kNoMemory},
      {0x0c7fffff, 6, 6},
      {0x0c800000, 6, 7},
      {0x0cffffff, 6, 7},
      {0x0d000000, 6, sim::kNoMemory},
      {0x0cffffff, 7, 6},
      {0x0d000000, 7, 7},
      {0x0e000000, 7, sim::kNoMemory},
      {0x0c800000, 0x16, 7},  // the power-saving bits do not move the banks
      {0x10000000, 0, sim::kInternalSram},
      {0x10001fff, 0, sim::kInternalSram},
      {0x10002000, 0, sim::kNoMemory},
      {0xffffffff, 0, sim::kNoMemory},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sim::memory_region(c.address, c.banksize), c.region) << std::hex << c.address << " " << c.banksize;
}

}  // namespace
