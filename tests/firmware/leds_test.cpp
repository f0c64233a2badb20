// The LEDs on PB9 and PB10, on the real image.
#include <gtest/gtest.h>

#include "sim/board/status.h"
#include "tests/support/firmware_board.h"
#include "tests/support/registers.h"

namespace {

using test::FirmwareBoard;
using test::reg;
// Bit masks, so they combine: LEFT | RIGHT is 3, the status expected below when both are lit.
constexpr std::uint32_t LEFT = 1, RIGHT = 2;

TEST(Leds, StartOffAndFollowTheirRecord) {
  FirmwareBoard board;
  EXPECT_EQ(board.call("led_status", {LEFT}), 0u);
  EXPECT_EQ(board.call("led_status", {RIGHT}), 0u);
  EXPECT_FALSE(board.status().left_led);
  // Taken with both LEDs off, this is the reference for the later port comparisons. Lighting an
  // LED clears its bit, so the right one turns this value into before & ~(1u << 10).
  const std::uint32_t before = board.bus().peek(reg("PDATB"));

  board.call("led_on", {RIGHT});
  EXPECT_EQ(board.bus().peek(reg("PDATB")), before & ~(1u << 10)) << "only bit 10 changes";
  EXPECT_EQ(board.call("led_status", {RIGHT}), 1u);
  EXPECT_TRUE(board.status().right_led);
  EXPECT_FALSE(board.status().left_led);

  // Two toggles must cancel out while the right LED stays lit, so a toggle that disturbed the
  // other pin would show up in PDATB.
  board.call("led_toggle", {LEFT});
  board.call("led_toggle", {LEFT});
  EXPECT_EQ(board.bus().peek(reg("PDATB")), before & ~(1u << 10));
  EXPECT_EQ(board.call("led_status", {LEFT}), 0u);

  board.call("led_on", {LEFT | RIGHT});
  EXPECT_EQ(board.call("led_status", {LEFT | RIGHT}), 3u);
  EXPECT_TRUE(board.status().left_led && board.status().right_led);
  board.call("led_off", {LEFT | RIGHT});
  EXPECT_EQ(board.bus().peek(reg("PDATB")), before);
}

// The LEDs are lit and PCONB bits 9 and 10 (0x600) set first, so that the init has both a pin
// setting and a lit state to undo; on a fresh board the LEDs are off already.
TEST(Leds, InitMakesThePinsOutputsWithBothOff) {
  FirmwareBoard board;
  board.call("led_on", {LEFT | RIGHT});
  board.bus().write(reg("PCONB"), board.bus().peek(reg("PCONB")) | 0x600, 4);  // pins back to their function
  board.call("leds_init", {});
  EXPECT_EQ(board.bus().peek(reg("PCONB")) & 0x600, 0u);
  EXPECT_EQ(board.call("led_status", {LEFT | RIGHT}), 0u);
  EXPECT_FALSE(board.status().left_led || board.status().right_led);
}

}  // namespace
