/*
 * Drives port B of a simulated GPIO wired to the two LEDs and checks which are lit for each pair
 * of configuration and data values.
 */
#include "sim/board/leds.h"

#include "sim/board/netlist.h"
#include "sim/chip/gpio.h"
#include "tests/sim/device_fixture.h"

namespace {

class LedsTest : public test::DeviceTest {
 protected:
  LedsTest() {
    sim::connect_s3cev40({.gpio = &gpio, .leds = &leds});
    gpio.reset();
  }
  sim::Gpio gpio{diag};
  sim::Leds leds;
};

TEST_F(LedsTest, LitWhileTheirPinIsAnOutputDrivenLow) {
  constexpr std::uint32_t PCONB = 0x08, PDATB = 0x0c;
  struct Case {
    std::uint32_t pconb, pdatb;
    bool left, right;
  };
  // Left hangs on bit 9 (0x200), right on bit 10 (0x400), both active low. With 0x14f | 0x400 and
  // a zero latch, only the left lights.
  const Case cases[] = {
      {0x14f, 0x7ff, false, false},  // the start-up state: outputs, high
      {0x14f, 0x7ff & ~0x200u, true, false},
      {0x14f, 0x7ff & ~0x400u, false, true},
      {0x14f, 0, true, true},
      {0x14f | 0x400, 0, true, false},  // PB10 in its bus function: the latch does not reach it
      {0x7ff, 0, false, false},
  };
  for (const Case& c : cases) {
    gpio.write(PCONB, c.pconb, 4);
    gpio.write(PDATB, c.pdatb, 4);
    EXPECT_EQ(leds.left(), c.left) << std::hex << c.pconb << " " << c.pdatb;
    EXPECT_EQ(leds.right(), c.right) << std::hex << c.pconb << " " << c.pdatb;
  }
}

}  // namespace
