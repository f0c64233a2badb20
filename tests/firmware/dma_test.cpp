// The dma module on the real image: BDMA channel 0 cleared, its handler installed and removed.
#include <gtest/gtest.h>

#include "sim/board/rom_monitor.h"
#include "sim/chip/bdma.h"
#include "tests/support/firmware_board.h"
#include "tests/support/registers.h"

namespace {

using test::FirmwareBoard;
using test::reg;
const std::uint32_t kSlotBdma0 = sim::monitor::slot_address("pISR_BDMA0");
constexpr std::uint32_t kHandler = 0x0c000100;  // any address: the slot is only written

// Reads the whole table in slot order, so a test can show that one entry changed and the others
// did not.
std::vector<std::uint32_t> slots(const FirmwareBoard& board) {
  std::vector<std::uint32_t> v;
  for (int i = 0; i < sim::monitor::kSlots; ++i) v.push_back(board.read32(sim::monitor::slot_address(i)));
  return v;
}

TEST(Bdma0, InitTurnsTheClockOnAndClearsTheChannelInOrder) {
  FirmwareBoard board;
  // Leaves the channel busy first; on an idle one the check that it has stopped would prove
  // nothing.
  board.write32(reg("BDICNT0"), 0x44100010);  // a channel left running
  ASSERT_TRUE(board.bdma().running());
  const std::uint32_t clkcon = board.bus().peek(reg("CLKCON"));
  board.start_trace();
  board.call("bdma0_init");
  // The sequence must match whole: an extra, missing or reordered write fails. CLKCON is built
  // from its value before the call, so bit 7 is set and the other clocks stay as they were.
  const std::vector<std::string> expected = {"CLKCON=" + sim::hex32(clkcon | 0x80), "BDCON0=0x00000000",
                                             "BDISRC0=0x00000000", "BDIDES0=0x00000000", "BDICNT0=0x00000000"};
  EXPECT_EQ(test::write_sequence(board.stop_trace()), expected);
  EXPECT_FALSE(board.bdma().running());
}

TEST(Bdma0, OpenInstallsTheHandlerAndUnmasksItsSourceAndTheGlobalBit) {
  FirmwareBoard board;
  const std::uint32_t intmsk = board.bus().peek(reg("INTMSK"));
  board.start_trace();
  board.call("bdma0_open", {kHandler});
  // 0x00020000 is bit 17, the BDMA0 source: its pending bit is cleared before the unmasking, so an
  // old request does not enter the new handler. The mask 0xfbfdffff clears bits 26 and 17 and
  // keeps the rest.
  const std::vector<std::string> expected = {"I_ISPC=0x00020000", "INTMSK=" + sim::hex32(intmsk & 0xfbfdffff)};
  EXPECT_EQ(test::write_sequence(board.stop_trace()), expected);
  // The slot's write is not among the two traced above, so it is read back here.
  EXPECT_EQ(board.read32(kSlotBdma0), kHandler);
  EXPECT_EQ(board.bus().peek(reg("INTMSK")) & ((1u << 26) | (1u << 17)), 0u);
}

TEST(Bdma0, CloseMasksItAndPutsBackTheDummyAlone) {
  FirmwareBoard board;
  board.call("bdma0_open", {kHandler});
  auto before = slots(board);
  const std::uint32_t intmsk = board.bus().peek(reg("INTMSK"));
  board.call("bdma0_close");
  // Only bit 17 is set again; the global bit 26 stays clear for the other sources.
  EXPECT_EQ(board.bus().peek(reg("INTMSK")), intmsk | (1u << 17));
  // Slots are 4 bytes each, so the distance from the table's start divided by 4 is the index.
  // Patching the earlier copy gives the whole table expected after closing.
  before[(kSlotBdma0 - sim::monitor::kVectorTable) / 4] = board.symbol("isr_BDMA0_dummy");
  EXPECT_EQ(slots(board), before) << "only the BDMA0 slot changes";
}

}  // namespace
