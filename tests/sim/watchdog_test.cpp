#include "sim/chip/watchdog.h"

#include "sim/chip/interrupts.h"
#include "tests/sim/device_fixture.h"

namespace {

using sim::Cycles;

constexpr std::uint32_t WTCON = 0x00, WTDAT = 0x04, WTCNT = 0x08;
constexpr std::uint32_t I_ISPC = 0x24;
constexpr std::uint32_t kEnable = 0x20, kInterrupt = 0x04, kReset = 0x01;
constexpr std::uint32_t kWdtBit = 1u << sim::irq::WDT;

class WatchdogTest : public test::DeviceTest {
 protected:
  WatchdogTest() {
    ints.reset();
    wd.reset();
    wd.interrupt().on_pulse([this] { ints.pulse(sim::irq::WDT); });
    wd.reset_request().on_pulse([this] { ++resets; });
  }
  void w(std::uint32_t offset, std::uint32_t v) { wd.write(offset, v, 4); }
  std::uint32_t r(std::uint32_t offset) { return wd.read(offset, 4); }
  bool wdt_pending() const { return ints.pending() & kWdtBit; }

  sim::Interrupts ints{diag};
  sim::Watchdog wd{sched, diag};
  int resets = 0;
};

TEST_F(WatchdogTest, TimesOutAfterCountTimesPrescalerTimesDivision) {
  struct Case {
    std::uint32_t wtcon, wtcnt;
    Cycles expiry;
  };
  const Case cases[] = {
      {0, 0, Cycles{0x8000} * 129 * 16},  // out of reset: running, reset enabled
      {0x0000 | kEnable | kReset, 100, Cycles{100 * 16}},
      {0x0008 | kEnable | kReset, 100, Cycles{100 * 32}},
      {0x0010 | kEnable | kReset, 100, Cycles{100 * 64}},
      {0xff18 | kEnable | kReset, 3, Cycles{3 * 256 * 128}},
  };
  for (const Case& c : cases) {
    wd.reset();
    resets = 0;
    if (c.wtcon) {
      w(WTCON, c.wtcon);
      w(WTCNT, c.wtcnt);
    }
    const Cycles t0 = sched.now();
    run_to(t0 + c.expiry - Cycles{1});
    EXPECT_EQ(resets, 0) << std::hex << c.wtcon;
    run_to(t0 + c.expiry);
    EXPECT_EQ(resets, 1) << std::hex << c.wtcon;
    EXPECT_FALSE(wdt_pending());  // the interrupt is not enabled
  }
}

TEST_F(WatchdogTest, InterruptModeReloadsFromWtdatAndGoesOn) {
  w(WTDAT, 50);
  w(WTCON, kEnable | kInterrupt);  // prescaler 0, division 16, no reset
  w(WTCNT, 10);
  run_to(Cycles{10 * 16 - 1});
  EXPECT_FALSE(wdt_pending());
  sched.advance_to(Cycles{10 * 16 + 7});  // the processor overshot the deadline: the count keeps its phase
  sched.fire_due();
  EXPECT_TRUE(wdt_pending());
  EXPECT_EQ(r(WTCNT), 50u);
  ints.write(I_ISPC, kWdtBit, 4);
  run_to(Cycles{10 * 16 + 50 * 16 - 1});
  EXPECT_FALSE(wdt_pending());
  run_to(Cycles{10 * 16 + 50 * 16});
  EXPECT_TRUE(wdt_pending());
  EXPECT_EQ(resets, 0);
}

TEST_F(WatchdogTest, CountReadsLiveAndHoldsWhileDisabled) {
  w(WTCON, kEnable);
  w(WTCNT, 1000);
  run_for(Cycles{10 * 16 + 5});
  EXPECT_EQ(r(WTCNT), 990u);
  w(WTDAT, 1234);  // for the next reload only
  run_for(Cycles{11});
  EXPECT_EQ(r(WTCNT), 989u);
  w(WTCON, 0);
  run_for(Cycles{1'000'000});
  EXPECT_EQ(r(WTCNT), 989u);
  w(WTCON, kEnable | 0x0100);  // prescaler 1: 32 cycles a count
  run_for(Cycles{5 * 32});
  EXPECT_EQ(r(WTCNT), 984u);
  w(WTCNT, 7);
  EXPECT_EQ(r(WTCNT), 7u);
  w(WTCON, kEnable | kReset | 0x0100);
  const Cycles t = sched.now();
  run_to(t + Cycles{7 * 32 - 1});
  EXPECT_EQ(resets, 0);
  run_to(t + Cycles{7 * 32});
  EXPECT_EQ(resets, 1);
}

}  // namespace
