/*
 * Presses keys on the emulated keypad and checks the two ways a program sees them: row reads,
 * active low, and one key-down line shared by all keys, which reaches pin PG1 and the EINT1 logic.
 * The fixture wires keypad, port and interrupt controller together. A call of set changes a key at
 * once, while press asks for changes that happen as emulated time runs, so the snapshot tests save
 * and restore the scheduler along with the keypad.
 */
#include "sim/board/keypad.h"

#include <vector>

#include "sim/board/netlist.h"
#include "sim/chip/gpio.h"
#include "sim/chip/interrupts.h"
#include "tests/sim/device_fixture.h"

namespace {

using sim::Port;

constexpr std::uint32_t PCONB = 0x08, PCONG = 0x40, PDATG = 0x44, EXTINT = 0x50;
constexpr std::uint32_t I_ISPC = 0x24;
constexpr std::uint32_t kEint1 = 1u << sim::irq::EINT1;
constexpr sim::Picos kMs{1'000'000'000};

// Row by row as the board's keypad is wired: the offset that drives the row, and the
// key on data bits 3, 2, 1 and 0.
struct Row {
  std::uint32_t offset;
  int keys[4];
};
// The low bit of each offset picks the row: bit 1 in 0xfd, bit 4 in 0xef. Key 9 stands second in
// the 0xf7 row, so it is on data bit 2.
constexpr Row kRows[4] = {{0xfd, {0, 1, 2, 3}}, {0xfb, {4, 5, 6, 7}}, {0xf7, {8, 9, 10, 11}}, {0xef, {12, 13, 14, 15}}};

class KeypadTest : public test::DeviceTest {
 protected:
  KeypadTest() {
    sim::connect_s3cev40({.interrupts = &ints, .gpio = &gpio, .keypad = &keypad});
    ints.reset();
    gpio.reset();
    keypad.reset();
  }
  std::uint32_t row(std::uint32_t offset) { return keypad.read(offset, 1); }
  sim::Picos now() const { return clock.picos_at(sched.now()); }
  void run_to_picos(sim::Picos p) { run_to(clock.cycle_at_picos(p)); }
  // PG1 is bit 1 of PDATG: high at rest, low while a key is down.
  bool line() { return gpio.read(PDATG, 4) & 0x2; }

  sim::Interrupts ints{diag};
  sim::Gpio gpio{diag};
  sim::Keypad keypad{sched, diag};
};

TEST_F(KeypadTest, EachRowReadShowsItsFourKeysActiveLow) {
  for (const Row& r : kRows) EXPECT_EQ(row(r.offset), 0xffu) << "no key down";
  for (int key = 0; key < 16; ++key) {
    keypad.set(key, true, now());
    // The other three rows are read too, so a key that also showed up in a wrong row would fail.
    for (const Row& r : kRows) {
      std::uint32_t expected = 0xff;
      for (int bit = 3; bit >= 0; --bit)
        if (r.keys[3 - bit] == key) expected &= ~(1u << bit);
      EXPECT_EQ(row(r.offset), expected) << "key " << key << ", offset " << std::hex << r.offset;
    }
    keypad.set(key, false, now());
  }
  keypad.set(9, true, now());
  keypad.set(10, true, now());
  keypad.set(3, true, now());
  EXPECT_EQ(row(0xf7), 0xf9u) << "keys 9 and 10 together: bits 2 and 1";
  EXPECT_EQ(row(0xfd), 0xfeu);
  EXPECT_EQ(keypad.keys_down(), (1u << 3) | (1u << 9) | (1u << 10));
}

TEST_F(KeypadTest, ThePortAnswersOnlyWhilePb8IsNgcs3) {
  keypad.set(0, true, now());
  // With bit 8 of PCONB cleared the port reads 0xff though key 0 is down; once it is set again the
  // key shows on bit 3, as 0xf7.
  gpio.write(PCONB, 0x7ff & ~0x100u, 4);
  EXPECT_EQ(keypad.peek(0xfd, 1), 0xffu);
  EXPECT_FALSE(reported("PB8 is not nGCS3")) << "a peek is not the processor's read";
  EXPECT_EQ(row(0xfd), 0xffu);
  EXPECT_TRUE(reported("PB8 is not nGCS3"));
  gpio.write(PCONB, 0x7ff, 4);
  EXPECT_EQ(row(0xfd), 0xf7u);
}

// The key-down line through the port's EINT1 logic in each trigger mode (both encodings
// of each edge mode). The keys rest up, one goes down, then up; after each step the
// request is looked at, then cleared as a handler would and looked at again.
TEST_F(KeypadTest, TheKeyDownLineRaisesEint1InEachTriggerMode) {
  // The expected state of the EINT1 request at the five looks, in the order they are made.
  struct Mode {
    std::uint32_t field;
    const char* name;
    bool rest, press, press_cleared, release, release_cleared;
  };
  // An edge request stays away once cleared. A level request comes back while its level lasts, so
  // low level is pending again after the clear with the key still down, and that request outlives
  // the release until the next clear.
  const Mode modes[] = {
      {2, "falling", false, true, false, false, false}, {3, "falling", false, true, false, false, false},
      {4, "rising", false, false, false, true, false},  {5, "rising", false, false, false, true, false},
      {6, "both", false, true, false, true, false},     {7, "both", false, true, false, true, false},
      {0, "low level", false, true, true, true, false}, {1, "high level", true, true, false, true, true},
  };
  for (const Mode& m : modes) {
    const std::string what = std::string(m.name) + " (" + std::to_string(m.field) + ")";
    auto pending = [&] { return static_cast<bool>(ints.pending() & kEint1); };
    auto clear = [&] { ints.write(I_ISPC, kEint1, 4); };
    // The interrupt controller is not reset between modes, so the clear after this set-up drops
    // any request that the change of mode or pin raised.
    gpio.reset();
    gpio.write(EXTINT, m.field << 4, 4);
    gpio.write(PCONG, 0x3u << 2, 4);  // PG1 to EINT1
    clear();
    EXPECT_EQ(pending(), m.rest) << what << " at rest";
    keypad.set(6, true, now());
    EXPECT_FALSE(line());
    EXPECT_EQ(pending(), m.press) << what << " after the press";
    clear();
    EXPECT_EQ(pending(), m.press_cleared) << what << " after the press, cleared";
    keypad.set(6, false, now());
    EXPECT_TRUE(line());
    EXPECT_EQ(pending(), m.release) << what << " after the release";
    clear();
    EXPECT_EQ(pending(), m.release_cleared) << what << " after the release, cleared";
  }
}

TEST_F(KeypadTest, TheLineIsLowWhileAnyKeyIsDownAndTheContactsTellEachKey) {
  std::vector<std::uint16_t> contacts;
  keypad.contacts().on_value([&](const std::uint16_t& keys) {
    if (contacts.empty() || contacts.back() != keys) contacts.push_back(keys);
  });
  keypad.set(1, true, now());
  keypad.set(14, true, now());
  EXPECT_FALSE(line());
  keypad.set(1, false, now());
  EXPECT_FALSE(line());
  keypad.set(14, false, now());
  EXPECT_TRUE(line());
  EXPECT_EQ(contacts, (std::vector<std::uint16_t>{0x0002, 0x4002, 0x4000, 0})) << "the line alone hides the second key";
}

TEST_F(KeypadTest, APressHappensAtItsInstantsAndBounceChatters) {
  const sim::Picos t = now();
  // The transitions are 10 / 5 = 2 ms apart: down at 10, up at 12, down at 14, up at 16 and down
  // to stay at 18. The release at 10 + 40 = 50 ms chatters likewise until 58. The odd count leaves
  // the key in its new state.
  keypad.press(5, t + 10 * kMs, 40 * kMs, {5, 10 * kMs});  // 5 transitions over 10 ms, each way
  struct Sample {
    sim::Picos at;
    bool down;
  };
  const Sample samples[] = {
      {9 * kMs, false}, {10 * kMs, true},  {11 * kMs, true},  {12 * kMs, false}, {14 * kMs, true}, {16 * kMs, false},
      {18 * kMs, true}, {20 * kMs, true},  {49 * kMs, true},  {50 * kMs, false}, {52 * kMs, true}, {54 * kMs, false},
      {56 * kMs, true}, {58 * kMs, false}, {60 * kMs, false}, {99 * kMs, false},
  };
  for (const Sample& s : samples) {
    run_to_picos(t + s.at);
    EXPECT_EQ(keypad.keys_down() == (1u << 5), s.down) << "at " << s.at / kMs << " ms";
    EXPECT_EQ(line(), !s.down) << "at " << s.at / kMs << " ms";
  }
}

TEST_F(KeypadTest, ASnapshotCarriesTheKeysAndThePressesAskedFor) {
  keypad.press(7, now(), 20 * kMs);
  const auto saved = keypad.save();
  const auto events = sched.save();
  run_to_picos(now() + 30 * kMs);
  EXPECT_EQ(keypad.keys_down(), 0u);
  sched.restore(events);
  keypad.restore(saved);
  EXPECT_EQ(keypad.keys_down(), 1u << 7);
  EXPECT_FALSE(line());
  // The release asked for before the snapshot still comes, without a second call of press.
  run_to_picos(now() + 30 * kMs);
  EXPECT_EQ(keypad.keys_down(), 0u);
}

TEST_F(KeypadTest, EveryChangeAskedForIsMadeHoweverManyWait) {
  // A script's thousand presses asked for ahead of time: none is lost, the last release
  // included, and a snapshot taken halfway carries the rest.
  const sim::Picos t0 = now();
  // Press i goes down at 2 * (i + 1) ms and up 1 ms later, so no two overlap and keys_down has at
  // most one bit set.
  for (int i = 0; i < 1000; ++i) keypad.press(i % 16, t0 + static_cast<std::uint64_t>(i + 1) * 2 * kMs, kMs);
  // 1000.5 ms falls inside press 499, held from 1000 to 1001 ms, whose key is 499 % 16 = 3.
  run_to_picos(t0 + 1000 * kMs + kMs / 2);
  EXPECT_EQ(keypad.keys_down(), 1u << (499 % 16));
  const auto saved = keypad.save();
  const auto events = sched.save();
  for (int i = 500; i < 1000; ++i) {
    const sim::Picos down = t0 + static_cast<std::uint64_t>(i + 1) * 2 * kMs;
    run_to_picos(down + kMs / 2);
    ASSERT_EQ(keypad.keys_down(), 1u << (i % 16)) << "press " << i;
    run_to_picos(down + kMs + kMs / 2);
    ASSERT_EQ(keypad.keys_down(), 0u) << "release " << i;
  }
  // Back to the middle of press 499; the other 500 presses then run in one go, the last ending at
  // 2001 ms.
  sched.restore(events);
  keypad.restore(saved);
  EXPECT_EQ(keypad.keys_down(), 1u << (499 % 16));
  run_to_picos(t0 + 2002 * kMs);
  EXPECT_EQ(keypad.keys_down(), 0u);
  EXPECT_TRUE(line());
  EXPECT_TRUE(reports.empty());
}

}  // namespace
