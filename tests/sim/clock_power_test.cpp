/*
 * Checks the clock block: how its registers set the master clock, which blocks have their clock,
 * and when the processor idles. A register write can change the rate of the fixture's clock and
 * move simulated time on, so the tests compare both with what cp reports. Gate and idle changes
 * are heard through callbacks on cp's wires.
 */
#include "sim/chip/clock_power.h"

#include "tests/sim/device_fixture.h"

namespace {

constexpr std::uint32_t PLLCON = 0x00, CLKCON = 0x04, CLKSLOW = 0x08, LOCKTIME = 0x0c;

class ClockPowerTest : public test::DeviceTest {
 protected:
  ClockPowerTest() {
    cp.reset();
    cp.idle_request().on_pulse([this] { ++idles; });
  }
  void w(std::uint32_t offset, std::uint32_t v) { cp.write(offset, v, 4); }
  std::uint32_t r(std::uint32_t offset) { return cp.read(offset, 4); }

  sim::ClockPower cp{sched, diag};
  int idles = 0;
};

TEST(PllOutput, FollowsMdivPdivSdiv) {
  struct Case {
    std::uint32_t pllcon, hz;
  };
  // The rate is input * (M + 8) / ((P + 2) * 2^S), with M from bit 12 up, P from bit 4 and S at
  // the bottom. 0x00038021 has M = 56, P = 2 and S = 1: 8 MHz * 64 / 8 = 64 MHz.
  const Case cases[] = {
      {0x00038021, 64'000'000}, {0x00000021, 8'000'000}, {0x00038080, 51'200'000}, {0x00048032, 32'000'000}};
  for (const Case& c : cases) EXPECT_EQ(sim::clk::pll_output(c.pllcon, 8'000'000), c.hz) << std::hex << c.pllcon;
}

TEST_F(ClockPowerTest, PllconSetsMclkAfterTheLockTime) {
  w(LOCKTIME, 0xfff);
  const sim::Picos before = clock.picos_at(sched.now());
  w(PLLCON, 0x00038021);
  EXPECT_EQ(cp.mclk(), 64'000'000u);
  EXPECT_EQ(clock.hz(), 64'000'000u);
  // LOCKTIME counts the 8 MHz input clock: 4095 × 125 ns.
  EXPECT_EQ((clock.picos_at(sched.now()) - before).count(), 4095u * 125'000u);
  const sim::Cycles t1 = sched.now();
  w(PLLCON, 0x00038021);  // the same setting: no new lock
  EXPECT_EQ(sched.now(), t1);
}

TEST_F(ClockPowerTest, SlowClockDividesTheInputClock) {
  w(PLLCON, 0x00038021);
  struct Case {
    std::uint32_t clkslow, hz;
  };
  // Bit 4 selects the slow clock, and the low bits divide the 8 MHz input by twice their value:
  // 0x18 gives 8 / 16 = 0.5 MHz. A value of 0 leaves it undivided, and without bit 4 the PLL's 64
  // MHz returns.
  const Case cases[] = {{0x08, 64'000'000}, {0x18, 500'000}, {0x11, 4'000'000}, {0x10, 8'000'000}, {0x09, 64'000'000}};
  for (const Case& c : cases) {
    w(CLKSLOW, c.clkslow);
    EXPECT_EQ(cp.mclk(), c.hz) << c.clkslow;
    EXPECT_EQ(clock.hz(), c.hz) << c.clkslow;
  }
}

TEST_F(ClockPowerTest, EachGateWireFollowsItsClkconBitAndIsHeardOncePerChange) {
  struct Heard {
    sim::clk::Gate gate;
    bool level;
  };
  std::vector<Heard> heard;
  const sim::clk::Gate gates[] = {sim::clk::Pwm,   sim::clk::Lcd,  sim::clk::Bdma,
                                  sim::clk::Uart0, sim::clk::Gpio, sim::clk::Iis};
  for (sim::clk::Gate g : gates) {
    EXPECT_TRUE(cp.gate_line(g).level()) << g;  // out of reset every block has its clock
    cp.gate_line(g).on_change([&heard, g](bool level) { heard.push_back({g, level}); });
  }
  struct Case {
    std::uint32_t clkcon;
    std::vector<sim::clk::Gate> changed;
  };
  // Each row lists the changes from the row before, in the order they are heard, and only for the
  // gates watched: 0x4d88 also sets bit 11, which none of them follows.
  const Case cases[] = {
      {0x7ff8, {}},  // as it was: nothing heard
      {0x0480, {sim::clk::Uart0, sim::clk::Pwm, sim::clk::Lcd, sim::clk::Iis}},
      {0x0580, {sim::clk::Uart0}},
      {0x0584, {}},  // the idle bit is no block's clock
      {0x4d88, {sim::clk::Pwm, sim::clk::Iis}},
  };
  for (const Case& c : cases) {
    heard.clear();
    w(CLKCON, c.clkcon);
    cp.wake();
    ASSERT_EQ(heard.size(), c.changed.size()) << std::hex << c.clkcon;
    for (std::size_t i = 0; i < heard.size(); ++i) {
      EXPECT_EQ(heard[i].gate, c.changed[i]) << std::hex << c.clkcon;
      EXPECT_EQ(heard[i].level, cp.gate(heard[i].gate)) << std::hex << c.clkcon;
    }
    for (sim::clk::Gate g : gates) EXPECT_EQ(cp.gate_line(g).level(), cp.gate(g)) << std::hex << c.clkcon << " " << g;
  }
}

TEST_F(ClockPowerTest, IdleBitStopsTheProcessorUntilWake) {
  w(CLKCON, 0x480);
  EXPECT_TRUE(cp.gate(sim::clk::Gpio));
  EXPECT_FALSE(cp.gate(sim::clk::Uart0));
  EXPECT_EQ(idles, 0);
  w(CLKCON, 0x484);
  EXPECT_TRUE(cp.idle());
  EXPECT_EQ(idles, 1);
  cp.wake();
  EXPECT_FALSE(cp.idle());
  EXPECT_EQ(r(CLKCON), 0x480u);

  w(CLKCON, 0x481);  // STOP: taken as IDLE
  EXPECT_TRUE(reported("STOP"));
  EXPECT_TRUE(cp.idle());
  EXPECT_EQ(idles, 2);
  // The STOP bit 0 is not kept; the IDLE bit 2 reads back in its place.
  EXPECT_EQ(r(CLKCON), 0x484u);
}

}  // namespace
