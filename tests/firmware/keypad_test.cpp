// The keypad driver on the real image, with keys pressed on the simulated board.
#include <gtest/gtest.h>

#include "sim/board/keypad.h"
#include "sim/board/rom_monitor.h"
#include "sim/board/status.h"
#include "sim/chip/interrupts.h"
#include "tests/support/firmware_board.h"
#include "tests/support/registers.h"

namespace {

using test::FirmwareBoard;
using test::reg;

// Runs the keypad functions against key presses planned in simulated time and checks both the code
// returned and the moment of return. Tests of the fixture start from one shared snapshot taken
// after keypad_init, and count milliseconds from t0. A press is planned before the blocking driver
// call, because simulated time moves on only while the board runs. The recurring times are a 30 ms
// delay before the scan and 100 ms after the release. The last test follows the interrupt path
// through the handler slot, the mask and the pending bit.
constexpr std::uint32_t BIT_KEYPAD = 1u << 24, BIT_GLOBAL = 1u << 26;
const std::uint32_t pISR_KEYPAD = sim::monitor::slot_address("pISR_KEYPAD");
// The result word, the interrupt counter and the handler's code lie 0x100 bytes apart in the same
// memory, so none overwrites another.
constexpr std::uint32_t kScratch = 0x0c000000, kHandler = 0x0c000200, kCounter = 0x0c000100;
// Both lie above the key codes 0 to 15, so a result cannot be mistaken for a key.
constexpr std::uint32_t FAILURE = 0xff, TIMEOUT = 0xfe;
constexpr sim::Picos kMs{1'000'000'000};

// The booted image after one keypad_init, restored for every test; times in ms from its start.
class Keypad : public ::testing::Test {
 protected:
  Keypad() { start_again(); }
  void start_again() {
    // Static, so keypad_init runs once for the whole program, on the board of the first test;
    // later boards only restore the result.
    static std::shared_ptr<const sim::Board::Snapshot> ready;
    if (!ready) {
      board.call("keypad_init", {});
      ready = board.snapshot();
    }
    board.restore(*ready);
    // Read after the restore, which brings the board to the snapshot's moment.
    t0 = board.picos();
  }
  // at_ms counts from t0 and not from the present, so a test that moves t0 also moves the presses
  // it plans next.
  void press(int key, std::uint64_t at_ms, std::uint64_t for_ms, sim::Bounce bounce = {}) {
    board.keypad().press(key, t0 + at_ms * kMs, for_ms * kMs, bounce);
  }
  // Takes effect at once and lasts until the key is set to false, unlike press(), which plans its
  // own release.
  void hold(int key) { board.keypad().set(key, true, board.picos()); }
  double ms() const { return static_cast<double>((board.picos() - t0).count()) / static_cast<double>(kMs.count()); }
  // Bit 1 of port G reads 0 while a key is down.
  bool line_low() { return !(board.bus().peek(reg("PDATG")) & 0x2); }
  std::uint32_t getchartime(std::uint32_t* press_ms) {
    // The firmware writes the measured time through the pointer to kScratch, as 16 bits.
    const std::uint32_t code = board.call("keypad_getchartime", {kScratch}, 60);
    *press_ms = board.read16(kScratch);
    return code;
  }

  FirmwareBoard board;
  sim::Picos t0;
};

// Uses its own board, because the fixture has already run keypad_init before a trace could start.
TEST(KeypadInit, SetsUpTheLineAndThePortThenTheTimers) {
  FirmwareBoard board;
  board.start_trace();
  board.call("keypad_init", {});
  const auto writes = test::write_sequence(board.stop_trace());
  const std::vector<std::string> expected = {"CLKCON=0x00000580", "PCONB=0x0000014f",  "PCONG=0x0000555d",
                                             "PUPG=0x000000fd",   "EXTINT=0x22222222", "CLKCON=0x00000588"};
  // timers_init writes more registers after these six, so only the beginning is compared; the
  // length check keeps begin() + 6 within the vector.
  ASSERT_GE(writes.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 6), expected);
  EXPECT_GT(board.read32(board.symbol("loop_s")), 0u) << "timers_init calibrated";
}

TEST_F(Keypad, ScanReturnsTheSmallestCodeOfTheKeysDown) {
  struct Case {
    std::vector<int> keys;
    std::uint32_t code;
  };
  // With two keys down the order in which they are pressed must not matter: {15, 0} gives 0 and
  // {14, 13} gives 13.
  std::vector<Case> cases = {{{}, FAILURE}, {{3, 4}, 3}, {{9, 10}, 9}, {{15, 0}, 0}, {{12, 7}, 7}, {{14, 13}, 13}};
  for (int k = 0; k < 16; ++k) cases.push_back({{k}, static_cast<std::uint32_t>(k)});
  for (const Case& c : cases) {
    for (int k : c.keys) hold(k);
    std::string what;
    for (int k : c.keys) what += std::to_string(k) + " ";
    EXPECT_EQ(board.call("keypad_scan", {}), c.code) << "keys " << what;
    // Released again, or the key would still be down in the next case and could win with a smaller
    // code.
    for (int k : c.keys) board.keypad().set(k, false, board.picos());
  }
}

TEST_F(Keypad, GetcharReturnsAfterTheReleaseAndTheKeyUpDelay) {
  press(11, 10, 200);
  EXPECT_EQ(board.call("keypad_getchar", {}), 11u);
  // Down at 10, up at 210, and 100 ms of key-up delay make 310.
  EXPECT_NEAR(ms(), 310, 1);
}

// A press that ends before the 30 ms delay, or a contact bouncing open across the scan,
// leaves the scan with no key down; a short bounce does not.
TEST_F(Keypad, APressTheScanMissesGivesFailure) {
  struct Case {
    const char* what;
    std::uint64_t length;
    sim::Bounce bounce;
    std::uint32_t code;
    double returns_ms;
  };
  // The scan comes at 10 + 30 = 40 ms. In the first case the key went up at 30, in the second the
  // contact is open until 50, so both fail and return 100 ms later, at 140. In the third the
  // bouncing is over by 15 ms, and the code is found.
  const Case cases[] = {
      {"released within 30 ms", 20, {}, FAILURE, 140},
      {"bouncing open from 30 to 50 ms", 200, {3, 60 * kMs}, FAILURE, 140},
      {"bouncing for 5 ms on each edge", 200, {5, 5 * kMs}, 6, 310},
  };
  for (const Case& c : cases) {
    // Each case needs its own restored start, as its times are counted from zero.
    start_again();
    press(6, 10, c.length, c.bounce);
    EXPECT_EQ(board.call("keypad_getchar", {}), c.code) << c.what;
    EXPECT_NEAR(ms(), c.returns_ms, 1) << c.what;
  }
}

TEST_F(Keypad, WaitKeydownWaitsOutAnotherKeyAndReturnsWithItsOwnDown) {
  // Key 2 is a decoy: a function that took any key would return at 40 ms instead of 430.
  press(2, 10, 200);
  press(5, 400, 300);
  board.call("keypad_wait_keydown", {5});
  EXPECT_NEAR(ms(), 430, 1) << "30 ms after key 5 went down";
  EXPECT_EQ(board.keypad().keys_down(), 1u << 5);
  EXPECT_TRUE(line_low());
}

TEST_F(Keypad, WaitKeyupReturnsOnlyAfterItsOwnKeyHasBeenReleased) {
  press(2, 10, 200);
  press(5, 400, 300);
  board.call("keypad_wait_keyup", {5});
  // Key 5 is up at 700; the release of key 2 at 210 must not end the wait.
  EXPECT_NEAR(ms(), 800, 1) << "100 ms after key 5 went up";
}

TEST_F(Keypad, WaitAnyKeydownAndKeyup) {
  press(8, 10, 200);
  board.call("keypad_wait_any_keydown", {});
  EXPECT_NEAR(ms(), 40, 1);
  board.call("keypad_wait_any_keyup", {});
  EXPECT_NEAR(ms(), 310, 1) << "the key was still down: 30 ms, its release at 210, 100 ms";
}

TEST_F(Keypad, GetchartimeMeasuresThePressAndSaturatesAt6553) {
  struct Case {
    std::uint64_t length;
    std::uint32_t measured;
  };
  // The last press is longer than the result can express, yet the call still waits for the
  // release: it returns at 10 + 7000 + 100 ms.
  const Case cases[] = {{2000, 2000}, {500, 500}, {7000, 6553}};
  for (const Case& c : cases) {
    t0 = board.picos();
    press(7, 10, c.length);
    std::uint32_t measured = 0;
    EXPECT_EQ(getchartime(&measured), 7u);
    EXPECT_NEAR(measured, c.measured, 1) << c.length << " ms";
    EXPECT_NEAR(ms(), 10 + static_cast<double>(c.length) + 100, 1) << "the key-up delay is not measured";
  }
}

TEST_F(Keypad, TimeoutGetcharOfZeroGivesUpAtOnceKeyOrNot) {
  EXPECT_EQ(board.call("keypad_timeout_getchar", {0}), TIMEOUT);
  hold(4);
  EXPECT_EQ(board.call("keypad_timeout_getchar", {0}), TIMEOUT);
  // Far less than the 30 ms delay, so with a bound of 0 not even a key that is already down gets
  // scanned.
  EXPECT_LT(ms(), 0.1);
}

TEST_F(Keypad, TimeoutGetcharBoundsEachWait) {
  press(9, 300, 200);
  EXPECT_EQ(board.call("keypad_timeout_getchar", {2}), 9u) << "a press within the bound";
  // Down at 300, up at 500, plus 100 ms.
  EXPECT_NEAR(ms(), 600, 1);

  t0 = board.picos();
  EXPECT_EQ(board.call("keypad_timeout_getchar", {1}), TIMEOUT) << "no press";
  const double no_press = ms();
  EXPECT_GT(no_press, 1000) << "n x loop_s polls take somewhat more than n seconds";
  EXPECT_LT(no_press, 3000);

  t0 = board.picos();
  press(9, 10, 10000);
  EXPECT_EQ(board.call("keypad_timeout_getchar", {1}), TIMEOUT) << "the key held past the second bound";
  EXPECT_TRUE(line_low()) << "still down";
  // The key is accepted at 40 ms, and the bound of a second for the release starts afresh from
  // there.
  EXPECT_GT(ms(), 40 + 1000);
}

// keypad_open: the slot filled first, the stale request dropped, then unmasked;
// keypad_close: masked first, then the dummy back in the slot.
TEST_F(Keypad, OpenAndCloseInstallAndRemoveTheHandlerInOrder) {
  // The handler counts its runs at kCounter and writes the keypad bit to I_ISPC, so that one
  // request is served once.
  board.place_irq_handler(kHandler, kCounter, {{reg("I_ISPC"), BIT_KEYPAD}});
  board.write32(kCounter, 0);
  press(1, 0, 50);
  board.run_for_seconds(0.1);
  EXPECT_TRUE(board.interrupts().pending() & BIT_KEYPAD) << "pending while masked";

  std::vector<std::string> seen;  // each write of INTMSK and I_ISPC, with the slot at that moment
  // The slot is read at the moment of the write, which shows the order of a memory store and a
  // register write that the final state could not.
  board.set_trace([&](const sim::TraceRecord& r) {
    const std::string name = r.name;
    if (r.write && (name == "INTMSK" || name == "I_ISPC"))
      seen.push_back(name + " slot " + (board.read32(pISR_KEYPAD) == kHandler ? "handler" : "dummy"));
  });
  board.call("keypad_open", {kHandler});
  // The handler is in place before anything is unmasked, and the old request is dropped first;
  // otherwise it would interrupt as soon as the mask opened.
  EXPECT_EQ(seen, (std::vector<std::string>{"I_ISPC slot handler", "INTMSK slot handler"}));
  EXPECT_EQ(board.read32(pISR_KEYPAD), kHandler);
  EXPECT_EQ(board.bus().peek(reg("INTMSK")) & (BIT_KEYPAD | BIT_GLOBAL), 0u);
  EXPECT_FALSE(board.interrupts().pending() & BIT_KEYPAD) << "the request from before was dropped";
  board.run_for_seconds(0.01);
  EXPECT_EQ(board.read32(kCounter), 0u);

  t0 = board.picos();
  press(1, 10, 50);
  board.run_for_seconds(0.1);
  EXPECT_EQ(board.read32(kCounter), 1u) << "one press, one interrupt";

  seen.clear();
  board.call("keypad_close", {});
  // The slot still holds the handler when the mask closes, so an interrupt arriving just before
  // that is still served.
  EXPECT_EQ(seen, (std::vector<std::string>{"INTMSK slot handler"}));
  EXPECT_EQ(board.read32(pISR_KEYPAD), board.symbol("isr_KEYPAD_dummy"));
  EXPECT_TRUE(board.bus().peek(reg("INTMSK")) & BIT_KEYPAD);
  t0 = board.picos();
  press(1, 10, 50);
  board.run_for_seconds(0.1);
  EXPECT_EQ(board.read32(kCounter), 1u) << "closed: no interrupt";
  EXPECT_TRUE(board.interrupts().pending() & BIT_KEYPAD) << "the request waits, masked";
  EXPECT_FALSE(board.status().catching_handler);
}

}  // namespace
