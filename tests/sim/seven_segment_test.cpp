/*
 * Checks how a latch byte is turned into the text a viewer would see, and when the display takes a
 * byte from the bus at all. The fixture joins the display to a GPIO block, because the function
 * chosen for pin PB6 decides whether a write gets through.
 */
#include "sim/board/seven_segment.h"

#include <vector>

#include "sim/board/netlist.h"
#include "sim/chip/gpio.h"
#include "tests/sim/device_fixture.h"

namespace {

TEST(SevenSegmentShows, DecodesTheDigitsThePointAndAnythingElse) {
  struct Case {
    std::uint8_t latch;
    const char* shows;
  };
  // A 0 bit lights its segment, so 0xff is dark. Clearing bit 4 adds the point, turning 0x9f, "1",
  // into 0x8f, "1.". Patterns that match no digit or letter are spelled out by segment.
  const Case cases[] = {
      {0x12, "0"},
      {0x9f, "1"},
      {0x31, "2"},
      {0x15, "3"},
      {0x9c, "4"},
      {0x54, "5"},
      {0x50, "6"},
      {0x1f, "7"},
      {0x10, "8"},
      {0x1c, "9"},
      {0x18, "A"},
      {0xd0, "b"},
      {0x72, "C"},
      {0x91, "d"},
      {0x70, "E"},
      {0x78, "F"},
      {0xff, ""},    // dark
      {0x00, "8."},  // every segment and the point
      {0x8f, "1."},
      {0xef, "segments P"},  // the point alone
      {0x7f, "segments A"},
      {0x3d, "segments A B G"},
      {0x01, "segments A B C D E G P"},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::seven_segment_shows(c.latch), c.shows) << std::hex << int(c.latch);
}

class SevenSegmentTest : public test::DeviceTest {
 protected:
  SevenSegmentTest() {
    // Only these two parts are named; the other members of the argument keep their defaults.
    sim::connect_s3cev40({.gpio = &gpio, .seven_segment = &segs});
    gpio.reset();
    segs.reset();
  }
  sim::Gpio gpio{diag};
  sim::SevenSegment segs{diag};
};

TEST_F(SevenSegmentTest, LatchesOnlyWhileBankOneIsSelectedByPb6) {
  constexpr std::uint32_t PCONB = 0x08;
  std::vector<std::uint8_t> latched;
  segs.latched().on_value([&](const std::uint8_t& v) { latched.push_back(v); });
  EXPECT_EQ(segs.latch(), 0xff);  // powers up dark
  gpio.write(PCONB, 0x14f, 4);    // PB6 nGCS1
  segs.write(0, 0x10, 1);
  EXPECT_EQ(segs.latch(), 0x10);
  gpio.write(PCONB, 0x10f, 4);  // PB6 a plain output
  // The refused write must leave the old byte in place, tell no listener and be reported.
  segs.write(0, 0x9f, 1);
  EXPECT_EQ(segs.latch(), 0x10);
  EXPECT_TRUE(reported("nGCS1"));
  gpio.write(PCONB, 0x14f, 4);
  segs.write(0, 0x9f, 1);
  EXPECT_EQ(segs.latch(), 0x9f);
  EXPECT_EQ(latched, (std::vector<std::uint8_t>{0x10, 0x9f})) << "each byte taken, none refused";
}

}  // namespace
