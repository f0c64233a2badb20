/*
 * Drives the PWM timer block through its registers and reads the counts and interrupt requests
 * back at exact cycles of simulated time. start() loads a count and sets a timer going, run_to()
 * and run_for() move the scheduler on, and the block's pulses land in a real interrupt controller,
 * where pending() looks for them. With TCFG0 and TCFG1 at 0 a tick takes 2 cycles, which most of
 * the expected numbers rest on.
 */
#include "sim/chip/pwm_timers.h"

#include "sim/chip/interrupts.h"
#include "tests/sim/device_fixture.h"

namespace {

using sim::Cycles;

enum : std::uint32_t { TCFG0 = 0x00, TCFG1 = 0x04, TCON = 0x08 };
// Each timer's registers lie 12 bytes on from the last one's, so TCNTB(3) is 0x30 and TCNTO(3) is
// 0x38. Timer 5 breaks the pattern: its TCNTO comes right after TCNTB(5) = 0x48, at 0x4c instead
// of 0x50.
constexpr std::uint32_t TCNTB(int n) { return 0x0c + 0xc * static_cast<std::uint32_t>(n); }
constexpr std::uint32_t TCNTO(int n) { return n == 5 ? 0x4c : 0x14 + 0xc * static_cast<std::uint32_t>(n); }
constexpr std::uint32_t INTCON = 0x00, INTMSK = 0x0c;
// Where each timer's control bits begin in TCON. Timers 0 and 1 are 8 bits apart, the later ones
// 4, so the shift can't be computed as 4 * n.
constexpr int kShift[6] = {0, 8, 12, 16, 20, 24};
constexpr std::uint32_t kStart = 1, kUpdate = 2;
// Timer 5 has its auto-reload bit one place lower in its group than the others, at bit 2 instead
// of bit 3.
constexpr std::uint32_t reload_bit(int n) { return n == 5 ? 4u : 8u; }
constexpr int kSource[6] = {sim::irq::TIMER0, sim::irq::TIMER1, sim::irq::TIMER2,
                            sim::irq::TIMER3, sim::irq::TIMER4, sim::irq::TIMER5};

// The timers alone with their wires: a clock gate, and each request wired to its
// source of an interrupt controller, as the board does.
class PwmTimersTest : public test::DeviceTest {
 protected:
  PwmTimersTest() {
    pwm.clock_gate().connect(clock);
    // n is captured by value because each callback outlives the loop.
    for (int n = 0; n < 6; ++n) pwm.interrupt(n).on_pulse([this, n] { ints.pulse(kSource[n]); });
    ints.reset();
    pwm.reset();
  }
  void w(std::uint32_t offset, std::uint32_t v) { pwm.write(offset, v, 4); }
  std::uint32_t r(std::uint32_t offset) { return pwm.read(offset, 4); }
  // Loads timer n with `count` by a manual update, then starts it; the other timers' bits kept.
  void start(int n, std::uint32_t count, bool reload = false) {
    // The update bit holds the count, so loading and starting take two writes: for timer 3, 2 <<
    // 16 loads TCNTB and 1 << 16 then drops the hold and starts. The count is decremented from the
    // second write on.
    const std::uint32_t others = r(TCON) & ~(0xfu << kShift[n]);
    w(TCNTB(n), count);
    w(TCON, others | kUpdate << kShift[n]);
    w(TCON, others | (kStart | (reload ? reload_bit(n) : 0)) << kShift[n]);
  }
  // Looks at the controller's pending bits, which are set for masked sources too, so a request can
  // be seen without irq() going up.
  bool pending(int n) const { return ints.pending() & (1u << kSource[n]); }
  void clear_pending(int n) { ints.write(0x24, 1u << kSource[n], 4); }

  // Declared before pwm, so destroyed after it: pwm's interrupt callbacks refer to ints.
  sim::Interrupts ints{diag};
  sim::Wire clock{true};
  sim::PwmTimers pwm{sched, diag};
};

// Timer 3 as TCFG0, TCFG1 and TCNTB3 set it up: the count seen a number of MCLK cycles
// after the start.
TEST_F(PwmTimersTest, Timer3CountsAsPrescalerDividerAndModeSay) {
  struct Sample {
    // Cycles since the start, in rising order within a case, since time is only run forward.
    std::uint64_t at;
    std::uint32_t count;
  };
  struct Case {
    const char* name;
    std::uint32_t tcfg0, tcfg1, tcntb;
    bool reload;
    std::vector<Sample> samples;
  };
  // A tick lasts (prescaler + 1) * divider cycles, with timer 3's prescaler in bits 8 and up of
  // TCFG0 and its divider in bits 12 to 15 of TCFG1. Prescaler 199 with 1/32 gives 200 * 32 = 6400
  // cycles, so after 10000 ticks 65535 has become 55535. With auto-reload the zero lasts a tick of
  // its own: from 9, zero comes at cycle 18 and 9 is back at cycle 20.
  const Case cases[] = {
      {"prescaler 0, 1/2: 32 MHz, one-shot",
       0x0000,
       0x0000,
       100,
       false,
       {{0, 100}, {1, 100}, {2, 99}, {80, 60}, {199, 1}, {200, 0}, {100000, 0}}},
      {"1/4", 0x0000, 0x1000, 10, false, {{3, 10}, {4, 9}, {40, 0}}},
      {"1/8", 0x0000, 0x2000, 10, false, {{7, 10}, {8, 9}, {80, 0}}},
      {"1/16", 0x0000, 0x3000, 10, false, {{15, 10}, {16, 9}, {160, 0}}},
      {"01xx is 1/32", 0x0000, 0x7000, 10, false, {{31, 10}, {32, 9}, {320, 0}}},
      {"prescaler 63, 1/32: one second of 64 MHz in 31250",
       0x3f00,
       0x4000,
       31250,
       false,
       {{2048, 31249}, {2048ull * 31250 - 1, 1}, {2048ull * 31250, 0}}},
      {"stopwatch: prescaler 199, 1/32, 100 us ticks, saturating",
       199u << 8,
       0x4000,
       0xffff,
       false,
       {{6400ull * 10000, 55535}, {6400ull * 65535 - 1, 1}, {6400ull * 65535, 0}, {6400ull * 70000, 0}}},
      {"the other prescalers leave timer 3 alone", 0x00ff00ff, 0x0f0f0f, 10, false, {{2, 9}, {20, 0}}},
      {"auto-reload: a period of TCNTB + 1 ticks",
       0x0000,
       0x0000,
       9,
       true,
       {{18, 0}, {20, 9}, {30, 4}, {38, 0}, {40, 9}, {2000, 9}}},
      {"auto-reload from 0: every tick is zero", 0x0000, 0x0000, 0, true, {{1, 0}, {2, 0}, {2001, 0}}},
  };
  for (const Case& c : cases) {
    pwm.reset();
    w(TCFG0, c.tcfg0);
    w(TCFG1, c.tcfg1);
    start(3, c.tcntb, c.reload);
    const Cycles t0 = sched.now();
    for (const Sample& smp : c.samples) {
      run_to(t0 + Cycles{smp.at});
      EXPECT_EQ(r(TCNTO(3)), smp.count) << c.name << ", cycle " << smp.at;
    }
  }
}

TEST_F(PwmTimersTest, ManualUpdateLoadsAndHoldsAndStoppingHoldsTheCount) {
  w(TCNTB(3), 500);
  EXPECT_EQ(r(TCNTO(3)), 0u) << "the buffer alone changes nothing";
  // With both bits set the update wins: the count is loaded but doesn't run.
  w(TCON, (kUpdate | kStart) << 16);
  run_for(Cycles{100});
  EXPECT_EQ(r(TCNTO(3)), 500u) << "held while the update bit is set";
  w(TCON, kStart << 16);
  run_for(Cycles{100});
  EXPECT_EQ(r(TCNTO(3)), 450u);
  w(TCON, 0);
  run_for(Cycles{1000});
  EXPECT_EQ(r(TCNTO(3)), 450u) << "stopped";
  // No update bit this time, so the count isn't reloaded from the buffer: 20 cycles take 10 ticks
  // off 450.
  w(TCON, kStart << 16);
  run_for(Cycles{20});
  EXPECT_EQ(r(TCNTO(3)), 440u) << "goes on from where it stopped";
  w(TCNTB(3), 7);
  EXPECT_EQ(r(TCNTO(3)), 440u) << "a new buffer waits for the next update";
}

TEST_F(PwmTimersTest, SettingsChangedMidCountApplyFromThen) {
  start(3, 1000);
  run_for(Cycles{100});  // 50 ticks of 2 cycles
  w(TCFG0, 1u << 8);     // ticks of 4 cycles from now
  run_for(Cycles{400});
  EXPECT_EQ(r(TCNTO(3)), 850u);
  // Prescaler 1 is still in force, so a tick is 2 * 4 = 8 cycles. Each change has to settle the
  // ticks already counted at the old rate: 1000 - 50 - 100 = 850, where reckoning all 500 cycles
  // at the new rate of 4 would give 875.
  w(TCFG1, 0x1000);  // 1/4: ticks of 8
  run_for(Cycles{80});
  EXPECT_EQ(r(TCNTO(3)), 840u);
}

TEST_F(PwmTimersTest, TheClockGateHoldsEveryTimer) {
  start(3, 1000);
  start(0, 1000);
  run_for(Cycles{100});
  clock.set(false);
  // Ungated, these 1000 cycles would take off 500 ticks. They must not be made up later either,
  // hence 900 after the next 100 cycles.
  run_for(Cycles{1000});
  EXPECT_EQ(r(TCNTO(3)), 950u);
  EXPECT_EQ(r(TCNTO(0)), 950u);
  EXPECT_FALSE(pending(3));
  clock.set(true);
  run_for(Cycles{100});
  EXPECT_EQ(r(TCNTO(3)), 900u);
}

// Every timer counts and requests its interrupt when it reaches zero: once one-shot,
// once a period with auto-reload; the request reaches the CPU only when unmasked.
TEST_F(PwmTimersTest, EachTimerRequestsItsInterruptAtZero) {
  for (int n = 0; n < 6; ++n) {
    pwm.reset();
    ints.reset();
    start(n, 5);
    const Cycles t0 = sched.now();
    run_to(t0 + Cycles{9});
    EXPECT_EQ(r(TCNTO(n)), 1u) << n;
    EXPECT_FALSE(pending(n)) << n;
    run_to(t0 + Cycles{10});
    EXPECT_EQ(r(TCNTO(n)), 0u) << n;
    EXPECT_TRUE(pending(n)) << "timer " << n;
    EXPECT_FALSE(ints.irq()) << "masked";
    // Cleared so that a second request from the one-shot timer would show.
    clear_pending(n);
    run_to(t0 + Cycles{1000});
    EXPECT_FALSE(pending(n)) << "one-shot: once, timer " << n;

    pwm.reset();
    ints.write(INTCON, 0x5, 4);  // IRQ line on
    // A 1 in INTMSK masks, so the source's own bit and the global bit must both be 0 for its
    // request to raise irq().
    ints.write(INTMSK, ~((1u << kSource[n]) | sim::irq::kGlobal), 4);
    start(n, 4, true);
    const Cycles t1 = sched.now();
    int zeros = 0;
    // One cycle at a time, to catch the request at its very cycle. From 4 the period is 5 ticks or
    // 10 cycles with zero after 8, so requests come at 8, 18 and so on to 98: ten in all.
    for (std::uint64_t c = 1; c <= 100; ++c) {
      run_to(t1 + Cycles{c});
      if (pending(n)) {
        EXPECT_EQ(c % 10, 8u) << "at the count's zero, timer " << n;
        EXPECT_TRUE(ints.irq()) << "unmasked, timer " << n;
        ++zeros;
        clear_pending(n);
      }
    }
    EXPECT_EQ(zeros, 10) << "one a period, timer " << n;
  }
}

TEST_F(PwmTimersTest, ANewBufferTakesEffectAtTheNextReload) {
  start(2, 9, true);
  const Cycles t0 = sched.now();
  run_to(t0 + Cycles{10});
  // Written halfway through the first period, which must still end at cycle 18. The reload at 20
  // takes the 19, and 19 ticks later, at 20 + 38 = 58, the count is zero again.
  w(TCNTB(2), 19);
  run_to(t0 + Cycles{18});
  EXPECT_EQ(r(TCNTO(2)), 0u);
  clear_pending(2);
  run_to(t0 + Cycles{20});
  EXPECT_EQ(r(TCNTO(2)), 19u);
  run_to(t0 + Cycles{58});
  EXPECT_EQ(r(TCNTO(2)), 0u);
  EXPECT_TRUE(pending(2));
}

TEST_F(PwmTimersTest, AnExternalClockIsReportedAndStandsStill) {
  w(TCFG1, 0x4u << 16);  // timer 4 from EXTCLK
  // The manual update still loads 100, but no MCLK cycles are counted for this timer.
  start(4, 100);
  run_for(Cycles{1000});
  EXPECT_EQ(r(TCNTO(4)), 100u);
  EXPECT_TRUE(reported("external clock"));
}

TEST_F(PwmTimersTest, ASnapshotCarriesTheCountAndItsZero) {
  start(3, 1000);
  run_for(Cycles{600});
  // The device and the scheduler are saved and restored as a pair, so that the count and the
  // instant of its zero agree. The interrupt controller is left out, which is why the pending bit
  // is cleared by hand. At 600 cycles 700 ticks remain, so zero is due exactly 1400 cycles after
  // the restore.
  const auto saved = pwm.save();
  const auto events = sched.save();
  run_for(Cycles{5000});
  EXPECT_TRUE(pending(3));
  clear_pending(3);
  pwm.restore(saved);
  sched.restore(events);
  EXPECT_EQ(r(TCNTO(3)), 700u);
  run_for(Cycles{1399});
  EXPECT_FALSE(pending(3));
  run_for(Cycles{1});
  EXPECT_TRUE(pending(3));
}

}  // namespace
