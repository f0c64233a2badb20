// The push-button driver on the real image, with the buttons pressed on the simulated board.
#include <gtest/gtest.h>

#include "sim/board/rom_monitor.h"
#include "sim/board/status.h"
#include "sim/chip/interrupts.h"
#include "tests/support/firmware_board.h"
#include "tests/support/registers.h"

namespace {

using sim::Button;
using test::FirmwareBoard;
using test::reg;

constexpr std::uint32_t BIT_PB = 1u << 21, BIT_GLOBAL = 1u << 26;
const std::uint32_t pISR_PB = sim::monitor::slot_address("pISR_PB");
constexpr std::uint32_t kScratch = 0x0c000000, kHandler = 0x0c000200, kCounter = 0x0c000100;
// LEFT and RIGHT serve both as masks for the driver calls and as the codes it returns. FAILURE and
// TIMEOUT come back through the same return value.
constexpr std::uint32_t LEFT = 0x40, RIGHT = 0x80, FAILURE = 0xff, TIMEOUT = 0xfe, DOWN = 1, UP = 0;
constexpr sim::Picos kMs{1'000'000'000};

// The booted image after one pbs_init, restored for every test; times in ms from its start.
class Pbs : public ::testing::Test {
 protected:
  // The first test to run pays for pbs_init and keeps the snapshot in a static; later ones only
  // restore it. t0 is read after the restore, since press times and ms() count from the restored
  // clock.
  Pbs() {
    static std::shared_ptr<const sim::Board::Snapshot> ready;
    if (!ready) {
      board.call("pbs_init", {});
      ready = board.snapshot();
    }
    board.restore(*ready);
    t0 = board.picos();
  }
  // Schedules a press relative to t0, so a test that has already let time pass must set t0 again
  // first. set() acts at the current time instead and holds until changed.
  void press(Button b, std::uint64_t at_ms, std::uint64_t for_ms) {
    board.push_buttons().press(b, t0 + at_ms * kMs, for_ms * kMs);
  }
  void set(Button b, bool down) { board.push_buttons().set(b, down, board.picos()); }
  double ms() const { return static_cast<double>((board.picos() - t0).count()) / static_cast<double>(kMs.count()); }

  FirmwareBoard board;
  sim::Picos t0;
};

// Uses its own board instead of the fixture, whose snapshot already has pbs_init behind it. The
// left button is held throughout, so the same pb_status call goes from UP to DOWN purely because
// of the init.
TEST(PbsInit, MakesTheButtonsSeenOnlyOnceTheirPinsAreInputs) {
  FirmwareBoard board;
  board.push_buttons().set(Button::Left, true, board.picos());
  EXPECT_EQ(board.call("pb_status", {LEFT}), UP) << "PG6 is still an output: it reads its latch";
  board.start_trace();
  board.call("pbs_init", {});
  const auto writes = test::write_sequence(board.stop_trace());
  const std::vector<std::string> expected = {"CLKCON=0x00000580", "PCONG=0x0000f555", "PUPG=0x0000003f",
                                             "EXTINT=0x22222222", "CLKCON=0x00000588"};
  // Guards the begin() + 5 below. Only the first five writes are compared, so pbs_init may write
  // more after them.
  ASSERT_GE(writes.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 5), expected);
  EXPECT_EQ(board.call("pb_status", {LEFT}), DOWN);
}

TEST_F(Pbs, StatusIsDownOnlyWhileEveryButtonOfTheMaskIs) {
  struct Case {
    bool left, right;
    std::uint32_t mask, status;
  };
  const Case cases[] = {
      {false, false, LEFT, UP},        {true, false, LEFT, DOWN},       {false, true, LEFT, UP},
      {false, true, RIGHT, DOWN},      {true, false, RIGHT, UP},        {false, false, LEFT | RIGHT, UP},
      {true, false, LEFT | RIGHT, UP}, {false, true, LEFT | RIGHT, UP}, {true, true, LEFT | RIGHT, DOWN},
  };
  for (const Case& c : cases) {
    set(Button::Left, c.left);
    set(Button::Right, c.right);
    EXPECT_EQ(board.call("pb_status", {c.mask}), c.status)
        << "left " << c.left << ", right " << c.right << ", mask " << std::hex << c.mask;
  }
}

TEST_F(Pbs, GetcharScansThirtyMillisecondsAfterTheFirstPressAndWaitsForBoth) {
  struct Case {
    const char* what;
    std::uint64_t left_at, left_for, right_at, right_for;
    std::uint32_t code;
    double returns_ms;
  };
  // The return time is the last release plus 100 ms. In the second case the scan at 40 ms sees
  // only the right; it is up at 310, but the left stays down until 500, hence 600. In the last
  // case the button is up at 30, the scan at 40 finds nothing, and 40 + 100 gives 140.
  const Case cases[] = {
      {"both together: the left wins", 10, 200, 10, 200, LEFT, 310},
      {"right, then left after the scan, before the right is up", 100, 400, 10, 300, RIGHT, 600},
      {"left alone", 10, 100, 0, 0, LEFT, 210},
      {"right released within 30 ms", 0, 0, 10, 20, FAILURE, 140},
  };
  for (const Case& c : cases) {
    board.run_for_seconds(0.5);
    t0 = board.picos();
    if (c.left_for) press(Button::Left, c.left_at, c.left_for);
    if (c.right_for) press(Button::Right, c.right_at, c.right_for);
    EXPECT_EQ(board.call("pb_getchar", {}), c.code) << c.what;
    EXPECT_NEAR(ms(), c.returns_ms, 1) << c.what;
  }
}

// The left is down from 10 to 310 ms, so a wait that reacted to it would return near 40 rather
// than at 400 + 30.
TEST_F(Pbs, WaitKeydownOfTheRightIgnoresTheLeft) {
  press(Button::Left, 10, 300);
  press(Button::Right, 400, 300);
  board.call("pb_wait_keydown", {RIGHT});
  EXPECT_NEAR(ms(), 430, 1);
  board.call("pb_wait_keyup", {RIGHT});
  EXPECT_NEAR(ms(), 800, 1) << "30 ms more while still down, its release at 700, then 100 ms";
}

TEST_F(Pbs, GetchartimeMeasuresThePress) {
  press(Button::Right, 10, 500);
  EXPECT_EQ(board.call("pb_getchartime", {kScratch}), RIGHT);
  // The stored time is the 500 ms the button was held, without the 100 ms that pass after the
  // release at 510 before the call returns at 610.
  EXPECT_NEAR(board.read16(kScratch), 500, 1);
  EXPECT_NEAR(ms(), 610, 1);
}

TEST_F(Pbs, TimeoutGetchar) {
  EXPECT_EQ(board.call("pb_timeout_getchar", {0}), TIMEOUT);
  set(Button::Left, true);
  EXPECT_EQ(board.call("pb_timeout_getchar", {0}), TIMEOUT) << "at once, a button down or not";
  EXPECT_LT(ms(), 0.1);
  set(Button::Left, false);

  t0 = board.picos();
  press(Button::Left, 300, 200);
  // The argument is in seconds. Release at 500 ms plus 100 gives 600, well inside the bound of 2
  // s.
  EXPECT_EQ(board.call("pb_timeout_getchar", {2}), LEFT);
  EXPECT_NEAR(ms(), 600, 1);

  t0 = board.picos();
  press(Button::Right, 10, 10000);
  EXPECT_EQ(board.call("pb_timeout_getchar", {1}), TIMEOUT) << "held past the second bound";
  EXPECT_TRUE(board.push_buttons().down(Button::Right));
  // The wait for the release has a full second of its own, starting after the scan at 10 + 30 ms,
  // so the call lasts longer than 1040 ms.
  EXPECT_GT(ms(), 40 + 1000);
}

// pbs_open: the slot first, then the buttons' pending bits and BIT_PB cleared, then
// unmasked; pbs_close: masked first, then the dummy back.
TEST_F(Pbs, OpenAndCloseInstallAndRemoveTheHandlerInOrder) {
  // The handler acknowledges by writing 0xc to EXTINTPND, bit 2 for the left button and bit 3 for
  // the right, and then BIT_PB to I_ISPC.
  board.place_irq_handler(kHandler, kCounter, {{reg("EXTINTPND"), 0xc}, {reg("I_ISPC"), BIT_PB}});
  board.write32(kCounter, 0);
  // A press before pbs_open leaves the right button's pending bit set. Opening must discard it, or
  // the new handler would run for an old press; the counter still at 0 after the open checks this.
  press(Button::Right, 0, 50);
  board.run_for_seconds(0.1);
  EXPECT_EQ(board.bus().peek(reg("EXTINTPND")), 0x8u);

  std::vector<std::string> seen;
  // Notes what the slot holds at the moment of each of these writes, which turns the order of slot
  // and register changes into a list that can be compared.
  board.set_trace([&](const sim::TraceRecord& r) {
    const std::string name = r.name;
    if (r.write && (name == "INTMSK" || name == "I_ISPC" || name == "EXTINTPND"))
      seen.push_back(name + " slot " + (board.read32(pISR_PB) == kHandler ? "handler" : "dummy"));
  });
  board.call("pbs_open", {kHandler});
  EXPECT_EQ(seen, (std::vector<std::string>{"EXTINTPND slot handler", "I_ISPC slot handler", "INTMSK slot handler"}));
  EXPECT_EQ(board.bus().peek(reg("EXTINTPND")), 0u);
  EXPECT_EQ(board.bus().peek(reg("INTMSK")) & (BIT_PB | BIT_GLOBAL), 0u);
  EXPECT_FALSE(board.interrupts().pending() & BIT_PB);
  board.run_for_seconds(0.01);
  EXPECT_EQ(board.read32(kCounter), 0u);

  t0 = board.picos();
  press(Button::Left, 10, 50);
  press(Button::Right, 100, 50);
  board.run_for_seconds(0.2);
  EXPECT_EQ(board.read32(kCounter), 2u) << "one interrupt per button";

  // The handler's own acknowledging writes were traced too during the two presses, so the list is
  // emptied to hold only what pbs_close does.
  seen.clear();
  board.call("pbs_close", {});
  // The slot still holds the handler when the mask is written, so the dummy can only have gone in
  // afterwards.
  EXPECT_EQ(seen, (std::vector<std::string>{"INTMSK slot handler"}));
  EXPECT_EQ(board.read32(pISR_PB), board.symbol("isr_PB_dummy"));
  t0 = board.picos();
  press(Button::Left, 10, 50);
  board.run_for_seconds(0.1);
  EXPECT_EQ(board.read32(kCounter), 2u) << "closed: no interrupt";
  // Masking stops the interrupt but not the latching: the left press still sets bit 2, the kind of
  // leftover that the next pbs_open has to clear.
  EXPECT_EQ(board.bus().peek(reg("EXTINTPND")), 0x4u);
  EXPECT_FALSE(board.status().catching_handler);
}

}  // namespace
