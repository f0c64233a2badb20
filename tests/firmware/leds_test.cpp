// The LEDs on PB9 and PB10 and the seven-segment digit, on the real image.
#include <gtest/gtest.h>

#include "tests/support/firmware_board.h"

namespace {

using test::FirmwareBoard;
constexpr std::uint32_t PDATB = 0x01d2000c, PCONB = 0x01d20008, CLKCON = 0x01d80004;
constexpr std::uint32_t LEFT = 1, RIGHT = 2;

TEST(Leds, StartOffAndFollowTheirRecord) {
  FirmwareBoard board;
  EXPECT_EQ(board.call("led_status", {LEFT}), 0u);
  EXPECT_EQ(board.call("led_status", {RIGHT}), 0u);
  EXPECT_FALSE(board.status().left_led);
  const std::uint32_t before = board.bus().peek(PDATB);

  board.call("led_on", {RIGHT});
  EXPECT_EQ(board.bus().peek(PDATB), before & ~(1u << 10)) << "only bit 10 changes";
  EXPECT_EQ(board.call("led_status", {RIGHT}), 1u);
  EXPECT_TRUE(board.status().right_led);
  EXPECT_FALSE(board.status().left_led);

  board.call("led_toggle", {LEFT});
  board.call("led_toggle", {LEFT});
  EXPECT_EQ(board.bus().peek(PDATB), before & ~(1u << 10));
  EXPECT_EQ(board.call("led_status", {LEFT}), 0u);

  board.call("led_on", {LEFT | RIGHT});
  EXPECT_EQ(board.call("led_status", {LEFT | RIGHT}), 3u);
  EXPECT_TRUE(board.status().left_led && board.status().right_led);
  board.call("led_off", {LEFT | RIGHT});
  EXPECT_EQ(board.bus().peek(PDATB), before);
}

TEST(Leds, InitMakesThePinsOutputsWithBothOff) {
  FirmwareBoard board;
  board.call("led_on", {LEFT | RIGHT});
  board.bus().write(PCONB, board.bus().peek(PCONB) | 0x600, 4);  // pins back to their function
  board.call("leds_init", {});
  EXPECT_EQ(board.bus().peek(PCONB) & 0x600, 0u);
  EXPECT_EQ(board.call("led_status", {LEFT | RIGHT}), 0u);
  EXPECT_FALSE(board.status().left_led || board.status().right_led);
}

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
  for (std::uint32_t n : {16u, 0xffu}) {
    board.call("segs_putchar", {n});
    EXPECT_EQ(board.seven_segment().latch(), 0xff);
    EXPECT_EQ(board.call("segs_status", {}), 0xffu);
  }
  board.call("segs_putchar", {8});
  board.call("segs_off", {});
  EXPECT_EQ(board.seven_segment().latch(), 0xff);
  EXPECT_EQ(board.status().segments_show, "");
  EXPECT_EQ(board.call("segs_status", {}), 0xffu);
}

TEST(Segs, InitDarkensTheDisplayAndOnlyAddsItsOwnBits) {
  FirmwareBoard board;
  board.call("segs_putchar", {3});
  const std::uint32_t clkcon = board.bus().peek(CLKCON), pconb = board.bus().peek(PCONB);
  board.call("segs_init", {});
  EXPECT_EQ(board.bus().peek(CLKCON), clkcon | 0x480);
  EXPECT_EQ(board.bus().peek(PCONB), pconb | 0x40);
  EXPECT_EQ(board.seven_segment().latch(), 0xff);
  EXPECT_EQ(board.call("segs_status", {}), 0xffu);
}

}  // namespace
