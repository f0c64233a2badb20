// timers_init and its calibration, the delays, the stopwatch and the timeout, on the real image.
#include <gtest/gtest.h>

#include "sim/board/rom_monitor.h"
#include "tests/support/firmware_board.h"
#include "tests/support/registers.h"

namespace {

using test::FirmwareBoard;
using test::reg;

// The booted image after one timers_init, restored for every test.
class Timers : public ::testing::Test {
 protected:
  Timers() {
    static std::shared_ptr<const sim::Board::Snapshot> calibrated;
    if (!calibrated) {
      board.call("timers_init", {});
      calibrated = board.snapshot();
    }
    board.restore(*calibrated);
  }
  // Emulated seconds that the call takes.
  double seconds_of(const char* function, std::initializer_list<std::uint32_t> args) {
    const double t0 = board.seconds();
    board.call(function, args);
    return board.seconds() - t0;
  }
  std::uint32_t loop_s() const { return board.read32(board.symbol("loop_s")); }
  std::uint32_t loop_ms() const { return board.read32(board.symbol("loop_ms")); }

  FirmwareBoard board;
};

TEST(TimersInit, ResetsTheSixTimersThenCalibratesOnTimer3) {
  FirmwareBoard board;
  EXPECT_EQ(board.read32(board.symbol("loop_s")), 0u) << "0 until the first calibration";
  board.start_trace();
  board.call("timers_init", {});
  const auto writes = test::write_sequence(board.stop_trace());
  const std::vector<std::string> expected = {
      "CLKCON=0x00000588", "PCONE=0x000155a9", "PUPE=0x000001ff", "TCFG0=0x00000000", "TCFG1=0x00000000",
      "TCNTB0=0x00000000", "TCMPB0=0x00000000", "TCNTB1=0x00000000", "TCMPB1=0x00000000", "TCNTB2=0x00000000",
      "TCMPB2=0x00000000", "TCNTB3=0x00000000", "TCMPB3=0x00000000", "TCNTB4=0x00000000", "TCMPB4=0x00000000",
      "TCNTB5=0x00000000", "TCON=0x02222202", "TCON=0x00000000",
      // the stopwatch around one million passes: prescaler 199, 1/32, 0xffff, update, start, stop
      "TCFG0=0x0000c700", "TCFG1=0x00004000", "TCNTB3=0x0000ffff", "TCON=0x00020000", "TCON=0x00010000",
      "TCON=0x00000000"};
  EXPECT_EQ(writes, expected);
  const std::uint32_t loop_s = board.read32(board.symbol("loop_s"));
  EXPECT_GT(loop_s, 0u);
  EXPECT_EQ(board.read32(board.symbol("loop_ms")), loop_s / 1000);
}

// The calibration's arithmetic, with the stopwatch made to read a given number of ticks:
// once the loop has started, timer 3 is loaded with 0xffff - ticks and held there.
TEST(TimersInit, CalibrationTurnsTicksIntoPassesPerSecondAndSaturates) {
  struct Case {
    std::uint32_t ticks, loop_s;
  };
  const Case cases[] = {
      {1250, 8000000},                    // one million passes in 125 ms
      {3, 3333333333u}, {2, 0xffffffff},  // 5e9 passes a second do not fit: the most the count can hold
      {1, 0xffffffff},  {0, 0xffffffff},  // faster than the stopwatch can tell: no division by zero
  };
  for (const Case& c : cases) {
    FirmwareBoard board;
    board.start_call(board.symbol("timers_init"), {});
    ASSERT_TRUE(board.run_to(board.symbol("busy_wait"), 1));
    board.bus().write(reg("TCNTB3"), 0xffff - c.ticks, 4);
    board.bus().write(reg("TCON"), (board.bus().peek(reg("TCON")) & ~0xf0000u) | 0x20000, 4);
    ASSERT_TRUE(board.run_to(sim::monitor::kCallReturn, 5));
    EXPECT_EQ(board.read32(board.symbol("loop_s")), c.loop_s) << c.ticks << " ticks";
    EXPECT_EQ(board.read32(board.symbol("loop_ms")), c.loop_s / 1000) << c.ticks << " ticks";
  }
}

TEST_F(Timers, DelaysLastWhatTheyAskFor) {
  struct Case {
    const char* function;
    std::uint32_t n;
    double seconds, tolerance;
  };
  const Case cases[] = {
      {"sw_delay_ms", 1000, 1.0, 0.02},   {"sw_delay_s", 3, 3.0, 0.06},
      {"sw_delay_ms", 30, 0.030, 0.0006}, {"timer3_delay_ms", 250, 0.25, 0.001},
      {"timer3_delay_s", 2, 2.0, 0.001},  {"sw_delay_ms", 0, 0, 1e-5},
      {"sw_delay_s", 0, 0, 1e-5},         {"timer3_delay_ms", 0, 0, 1e-5},
      {"timer3_delay_s", 0, 0, 1e-5},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(seconds_of(c.function, {c.n}), c.seconds, c.tolerance) << c.function << "(" << c.n << ")";
}

TEST(SoftwareDelays, ReturnAtOnceBeforeAnyCalibration) {
  FirmwareBoard board;
  const double t0 = board.seconds();
  board.call("sw_delay_s", {60});
  EXPECT_LT(board.seconds() - t0, 1e-5);
}

TEST_F(Timers, SoftwareDelaysTouchNoTimer) {
  board.call("timer3_start", {});
  board.start_trace();
  board.call("sw_delay_ms", {500});
  EXPECT_TRUE(board.stop_trace().empty());
  // As long as asked, but for the passes loop_ms loses to its rounding down (one in loop_ms).
  const double loop_ms = board.read32(board.symbol("loop_ms"));
  EXPECT_NEAR(board.call("timer3_stop", {}), 5000u, 2 + 5000 / loop_ms);
}

TEST_F(Timers, StopwatchCountsTenthsOfMillisecondsAndSaturates) {
  struct Case {
    double seconds;
    std::uint32_t ticks, tolerance;
  };
  const Case cases[] = {{0, 0, 1}, {0.5, 5000, 1}, {1, 10000, 1}, {6.5, 65000, 1}, {7, 65535, 0}, {60, 65535, 0}};
  for (const Case& c : cases) {
    board.call("timer3_start", {});
    board.run_for_seconds(c.seconds);
    EXPECT_NEAR(board.call("timer3_stop", {}), c.ticks, c.tolerance) << c.seconds << " s";
  }
}

TEST_F(Timers, TimeoutRunsOutAfterItsTicks) {
  board.call("timer3_start_timeout", {10000});
  board.run_for_seconds(0.999);
  EXPECT_EQ(board.call("timer3_timeout", {}), 0u);
  board.run_for_seconds(0.002);
  EXPECT_EQ(board.call("timer3_timeout", {}), 1u);
  EXPECT_EQ(board.call("timer3_timeout", {}), 1u) << "and stays run out";
}

TEST_F(Timers, ATimeoutOfZeroHasRunOutAtOnce) {
  EXPECT_LT(seconds_of("timer3_start_timeout", {0}), 1e-5);
  EXPECT_EQ(board.call("timer3_timeout", {}), 1u);
}

// At 64 MHz: the millisecond count 32000 at prescaler 0 and 1/2, the second count 31250
// at prescaler 63 and 1/32, as written.
TEST_F(Timers, TimerDelaysLoadTheirCountsFromMclk) {
  board.start_trace();
  board.call("timer3_delay_ms", {1});
  board.call("timer3_delay_s", {1});
  const auto trace = board.stop_trace();
  EXPECT_EQ(test::writes_to(trace, "TCNTB3"), (std::vector<std::uint32_t>{32000, 31250}));
  EXPECT_EQ(test::writes_to(trace, "TCFG0"), (std::vector<std::uint32_t>{0x0000, 0x3f00}));
  EXPECT_EQ(test::writes_to(trace, "TCFG1"), (std::vector<std::uint32_t>{0x0000, 0x4000}));
  EXPECT_EQ(test::writes_to(trace, "TCON"), (std::vector<std::uint32_t>{0x20000, 0x10000, 0x20000, 0x10000}));
}

}  // namespace
