/*
 * Wires two simulated push buttons through port G to the interrupt controller and checks what
 * software would see of them. A press pulls a line low, the GPIO turns the falling edge into a bit
 * of EXTINTPND, and that raises the one request EINT4 to EINT7 share. Some tests set a button
 * directly; the last schedules presses with contact bounce and samples the lines as simulated time
 * advances.
 */
#include "sim/board/push_buttons.h"

#include "sim/board/netlist.h"
#include "sim/chip/gpio.h"
#include "sim/chip/interrupts.h"
#include "tests/sim/device_fixture.h"

namespace {

using sim::Button;

constexpr std::uint32_t PCONG = 0x40, PDATG = 0x44, EXTINT = 0x50, EXTINTPND = 0x54;
constexpr std::uint32_t kEint4567 = 1u << sim::irq::EINT4567;
constexpr std::uint32_t kLeftLine = 1u << 6, kRightLine = 1u << 7;
// One millisecond in picoseconds, the unit in which presses are timed.
constexpr sim::Picos kMs{1'000'000'000};

class PushButtonsTest : public test::DeviceTest {
 protected:
  PushButtonsTest() {
    sim::connect_s3cev40({.interrupts = &ints, .gpio = &gpio, .push_buttons = &buttons});
    ints.reset();
    gpio.reset();
    buttons.reset();
    gpio.write(EXTINT, 0x22000000, 4);
  }
  sim::Picos now() const { return clock.picos_at(sched.now()); }
  // A set bit is a released button, since a press pulls the line low.
  std::uint32_t lines() { return gpio.read(PDATG, 4) & (kLeftLine | kRightLine); }

  sim::Interrupts ints{diag};
  sim::Gpio gpio{diag};
  sim::PushButtons buttons{sched};
};

TEST_F(PushButtonsTest, EachButtonPullsItsLineLowAndRequestsItsEint) {
  gpio.write(PCONG, 0xf000, 4);  // PG6 to EINT6, PG7 to EINT7
  struct Case {
    Button button;
    std::uint32_t line, pending;
  };
  const Case cases[] = {{Button::Left, kLeftLine, 0x4}, {Button::Right, kRightLine, 0x8}};
  for (const Case& c : cases) {
    EXPECT_EQ(lines(), kLeftLine | kRightLine);
    buttons.set(c.button, true, now());
    EXPECT_TRUE(buttons.down(c.button));
    EXPECT_EQ(lines(), (kLeftLine | kRightLine) & ~c.line);
    EXPECT_EQ(gpio.read(EXTINTPND, 4), c.pending);
    EXPECT_TRUE(ints.pending() & kEint4567);
    // Both levels are cleared, or the first button's request would still be pending in the
    // controller and hide a missing one from the second.
    gpio.write(EXTINTPND, c.pending, 4);
    ints.write(0x24, kEint4567, 4);
    buttons.set(c.button, false, now());
    EXPECT_EQ(gpio.read(EXTINTPND, 4), 0u) << "a falling edge only";
  }
}

TEST_F(PushButtonsTest, PinsLeftAsOutputsReadTheirLatchNotTheButtons) {
  gpio.write(PCONG, 0x5555, 4);  // all of port G outputs, as the port base state leaves it
  gpio.write(PDATG, 0xff, 4);
  buttons.set(Button::Left, true, now());
  buttons.set(Button::Right, true, now());
  EXPECT_EQ(lines(), kLeftLine | kRightLine);
  EXPECT_EQ(gpio.read(EXTINTPND, 4), 0u);
  // The buttons are still held, so turning the pins into inputs is enough to show both lines low.
  gpio.write(PCONG, 0x0000, 4);  // inputs
  EXPECT_EQ(lines(), 0u);
}

TEST_F(PushButtonsTest, PressesAndBounceHappenAtTheirInstants) {
  gpio.write(PCONG, 0xf000, 4);
  const sim::Picos t = now();
  buttons.press(Button::Right, t + 5 * kMs, 100 * kMs, {4, 8 * kMs});  // right: 4 transitions over 8 ms
  buttons.press(Button::Left, t + 20 * kMs, 10 * kMs);
  struct Sample {
    sim::Picos at;
    std::uint32_t lines;
  };
  // Four bounces over 8 ms are 2 ms apart: the right button closes at 5, 9 and 13 ms, and on
  // release opens at 105, closes at 107 and 111 and stays open from 113.
  const Sample samples[] = {
      {4 * kMs, kLeftLine | kRightLine},
      {5 * kMs, kLeftLine},
      {7 * kMs, kLeftLine | kRightLine},
      {9 * kMs, kLeftLine},
      {11 * kMs, kLeftLine | kRightLine},
      {13 * kMs, kLeftLine},
      {20 * kMs, 0},
      {30 * kMs, kLeftLine},
      {105 * kMs, kLeftLine | kRightLine},
      {107 * kMs, kLeftLine},
      {113 * kMs, kLeftLine | kRightLine},
  };
  int falling_edges = 0;
  for (const Sample& s : samples) {
    run_to(clock.cycle_at_picos(t + s.at));
    EXPECT_EQ(lines(), s.lines) << "at " << s.at / kMs << " ms";
    if (gpio.read(EXTINTPND, 4) & 0x8) ++falling_edges;
    // Clearing both bits makes the next sample see only new edges. At most one right-hand falling
    // edge lies between samples; the one at 111 ms is caught at 113.
    gpio.write(EXTINTPND, 0xc, 4);
  }
  EXPECT_EQ(falling_edges, 5) << "three closings while pressing, two while releasing";
}

}  // namespace
