// The seven-segment digit behind the SEGS latch, on the real image.
#include <gtest/gtest.h>

#include "sim/board/seven_segment.h"
#include "sim/board/status.h"
#include "tests/support/firmware_board.h"
#include "tests/support/registers.h"

namespace {

using test::FirmwareBoard;
using test::reg;

// Each digit goes in through segs_putchar and is checked three ways: the raw latch, the character
// the simulated display shows, and segs_status, which gives back the digit and not the latch
// pattern.
TEST(Segs, ShowsTheSixteenDigitsAndDarkensOnAnythingElse) {
  const char* shows[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "b", "C", "d", "E", "F"};
  const std::uint8_t bytes[] = {0x12, 0x9f, 0x31, 0x15, 0x9c, 0x54, 0x50, 0x1f,
                                0x10, 0x1c, 0x18, 0xd0, 0x72, 0x91, 0x70, 0x78};
  FirmwareBoard board;
  for (std::uint32_t n = 0; n < 16; ++n) {
    board.call("segs_putchar", {n});
    EXPECT_EQ(board.seven_segment().latch(), bytes[n]) << n;
    EXPECT_EQ(board.status().segments_show, shows[n]) << n;
    EXPECT_EQ(board.call("segs_status", {}), n);
  }
  // 16 is the first value past the sixteen digits; both values must leave the latch at 0xff, which
  // is the dark pattern.
  for (std::uint32_t n : {16u, 0xffu}) {
    board.call("segs_putchar", {n});
    EXPECT_EQ(board.seven_segment().latch(), 0xff);
    EXPECT_EQ(board.call("segs_status", {}), 0xffu);
  }
  // The 8 is shown first so that segs_off has a lit display to darken.
  board.call("segs_putchar", {8});
  board.call("segs_off", {});
  EXPECT_EQ(board.seven_segment().latch(), 0xff);
  EXPECT_EQ(board.status().segments_show, "");
  EXPECT_EQ(board.call("segs_status", {}), 0xffu);
}

TEST(Segs, InitDarkensTheDisplayAndOnlyAddsItsOwnBits) {
  FirmwareBoard board;
  board.call("segs_putchar", {3});
  const std::uint32_t clkcon = board.bus().peek(reg("CLKCON")), pconb = board.bus().peek(reg("PCONB"));
  board.call("segs_init", {});
  // The registers were read before the call, so a segs_init that overwrote them instead of setting
  // bits would lose the others and fail here.
  EXPECT_EQ(board.bus().peek(reg("CLKCON")), clkcon | 0x480);
  EXPECT_EQ(board.bus().peek(reg("PCONB")), pconb | 0x40);
  EXPECT_EQ(board.seven_segment().latch(), 0xff);
  EXPECT_EQ(board.call("segs_status", {}), 0xffu);
}

}  // namespace
