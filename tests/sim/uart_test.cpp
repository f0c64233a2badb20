/*
 * Runs the UART against simulated time and checks when characters leave and arrive, what the
 * status registers say meanwhile, and what is lost when a buffer is full. The fixture sets up a 64
 * MHz clock, opens the UART's clock gate and records each transmitted character with its instant.
 * Tests write UTXH0 to send and call receive() to play the far end, then advance the scheduler by
 * multiples of kChar, the length of one character.
 */
#include "sim/chip/uart.h"

#include <string>
#include <utility>
#include <vector>

#include "sim/chip/clock_power.h"
#include "tests/sim/device_fixture.h"

namespace {

using sim::Cycles;

enum : std::uint32_t {
  ULCON0 = 0x00,
  UCON0 = 0x04,
  UFCON0 = 0x08,
  UTRSTAT0 = 0x10,
  UERSTAT0 = 0x14,
  UFSTAT0 = 0x18,
  UTXH0 = 0x20,
  URXH0 = 0x24,
  UBRDIV0 = 0x28
};
constexpr std::uint32_t PLLCON = 0x00, CLKCON = 0x04;
// Full flags of UFSTAT0. The receive count starts at bit 0 and the transmit count at bit 4.
constexpr std::uint32_t kTxFull = 1u << 9, kRxFull = 1u << 8;
// 8N1 at UBRDIV0 = 33: ten bits of 16 × 34 cycles.
constexpr Cycles kChar{10 * 16 * 34};

class UartTest : public test::DeviceTest {
 protected:
  UartTest() {
    uart.clock_gate().connect(clocks.gate_line(sim::clk::Uart0));
    clocks.reset();
    uart.reset();
    clocks.write(PLLCON, 0x00038021, 4);  // 64 MHz
    gate(true);
    uart.txd().on_value([this](const std::uint8_t& c) { sent.emplace_back(c, sched.now()); });
    // FIFOs on, 8N1, divisor 33, and both directions enabled; tests that need something else
    // overwrite these.
    w(UFCON0, 1);
    w(ULCON0, 3);
    w(UBRDIV0, 33);
    w(UCON0, 5);
  }
  void w(std::uint32_t offset, std::uint32_t v) { uart.write(offset, v, 4); }
  std::uint32_t r(std::uint32_t offset) { return uart.read(offset, 4); }
  // The two values differ only in bit 8, the UART's gate.
  void gate(bool on) { clocks.write(CLKCON, on ? 0x580 : 0x480, 4); }
  std::string text() const {
    std::string t;
    for (auto& [c, when] : sent) t += static_cast<char>(c);
    return t;
  }

  sim::ClockPower clocks{sched, diag};
  sim::Uart0 uart{sched, diag};
  std::vector<std::pair<std::uint8_t, Cycles>> sent;
};

TEST_F(UartTest, TransmitFifoDrainsOneCharacterPerCharacterTime) {
  ASSERT_EQ(clock.hz(), 64'000'000u);
  EXPECT_EQ(uart.character_cycles(), kChar);
  const Cycles t0 = sched.now();
  const std::string msg = "abcdefghijklmnopq";  // one into the shifter, sixteen into the FIFO
  for (char c : msg) {
    EXPECT_FALSE(r(UFSTAT0) & kTxFull);
    w(UTXH0, static_cast<std::uint8_t>(c));
  }
  EXPECT_EQ(r(UFSTAT0), kTxFull);  // a full FIFO counts 0
  EXPECT_EQ(r(UTRSTAT0), 0u);
  w(UTXH0, 'z');  // lost
  EXPECT_TRUE(reported("transmit FIFO is full"));

  run_to(t0 + kChar - Cycles{1});
  EXPECT_TRUE(sent.empty());
  run_to(t0 + kChar);
  // 'a' has left and 'b' has moved into the shifter, which leaves 15 of the 16 in the FIFO.
  EXPECT_EQ(r(UFSTAT0), 15u << 4);
  // The processor overshoots the next few deadlines (it stops only between blocks): the
  // line keeps its own phase.
  sched.advance_to(t0 + 4 * kChar + kChar / 2);
  sched.fire_due();
  EXPECT_EQ(text(), msg.substr(0, 4));
  run_to(t0 + 17 * kChar);
  ASSERT_EQ(text(), msg);
  // Starts at 4 because the characters caught up after the overshoot are stamped with the late
  // now(), not with their own instants. Character 4 must end at t0 + 5 * kChar, as if nothing had
  // been late.
  for (std::size_t k = 4; k < sent.size(); ++k) EXPECT_EQ(sent[k].second, t0 + (k + 1) * kChar) << k;
  EXPECT_EQ(r(UTRSTAT0), 0x6u);
  EXPECT_TRUE(uart.idle());
}

TEST_F(UartTest, CharacterLengthFollowsLineControlAndDivisor) {
  struct Case {
    std::uint32_t ulcon, ubrdiv;
    unsigned bits;
    std::uint8_t out;
  };
  // bits counts the start bit, data, parity and stop bits: 8E2 is 1 + 8 + 1 + 2 = 12. With divisor
  // 5 that makes 12 * 16 * 6 = 1152 cycles.
  const Case cases[] = {
      {0x03, 33, 10, 0xa5},  // 8N1
      {0x07, 33, 11, 0xa5},  // 8N2
      {0x23, 0, 11, 0xa5},   // 8O1
      {0x2f, 5, 12, 0xa5},   // 8E2
      {0x00, 1, 7, 0x05},    // 5N1: the top three bits never leave
      {0x02, 33, 9, 0x25},   // 7N1
  };
  for (const Case& c : cases) {
    sent.clear();
    w(ULCON0, c.ulcon);
    w(UBRDIV0, c.ubrdiv);
    const Cycles t0 = sched.now(), length = Cycles{c.bits} * 16 * (c.ubrdiv + 1);
    w(UTXH0, 0xa5);
    run_to(t0 + length - Cycles{1});
    EXPECT_TRUE(sent.empty()) << c.ulcon;
    run_to(t0 + length);
    ASSERT_EQ(sent.size(), 1u) << c.ulcon;
    EXPECT_EQ(sent[0].first, c.out) << c.ulcon;
  }
}

TEST_F(UartTest, WithoutFifoEachDirectionHasOneHoldingRegister) {
  w(UFCON0, 0);
  w(UTXH0, 'x');  // straight into the shifter
  // Bit 1 is set because the holding register is empty again; bit 2 stays 0 until the shifter has
  // finished too.
  EXPECT_EQ(r(UTRSTAT0), 0x2u);
  w(UTXH0, 'y');
  // Without the FIFO the count reads 1 beside the full flag, where a full FIFO reads 0.
  EXPECT_EQ(r(UFSTAT0), kTxFull | 1u << 4);
  w(UTXH0, 'z');
  EXPECT_TRUE(reported("transmit FIFO is full"));

  uart.receive('1');
  uart.receive('2');
  run_for(2 * kChar);
  EXPECT_EQ(text(), "xy");
  EXPECT_EQ(r(UFSTAT0), kRxFull | 1u);
  EXPECT_EQ(r(UERSTAT0), 1u);  // '2' overran the holding register
  EXPECT_EQ(r(URXH0), '1');
}

TEST_F(UartTest, ReceivedCharactersEnterTheFifoOneCharacterTimeApart) {
  const Cycles t0 = sched.now();
  // All three are handed over at once and wait in the host's queue; the line still takes one
  // character time for each.
  for (char c : std::string("hi!")) uart.receive(static_cast<std::uint8_t>(c));
  run_to(t0 + kChar - Cycles{1});
  EXPECT_EQ(r(UTRSTAT0) & 1, 0u);
  run_to(t0 + kChar);
  EXPECT_EQ(r(UFSTAT0) & 0xf, 1u);
  EXPECT_EQ(r(UTRSTAT0) & 1, 1u);
  run_to(t0 + 3 * kChar);
  EXPECT_EQ(r(UFSTAT0) & 0xf, 3u);
  std::string got;
  for (int i = 0; i < 3; ++i) got += static_cast<char>(r(URXH0));
  EXPECT_EQ(got, "hi!");
  EXPECT_EQ(r(UTRSTAT0) & 1, 0u);
  EXPECT_TRUE(uart.idle());
}

TEST_F(UartTest, CharacterFindingTheReceiveFifoFullIsLostAsOverrun) {
  // Eighteen characters, two more than the FIFO holds. Those already in it are kept and the last
  // two are dropped, sharing one error flag.
  const std::string typed = "ABCDEFGHIJKLMNOPQR";
  for (char c : typed) uart.receive(static_cast<std::uint8_t>(c));
  run_for(16 * kChar);
  EXPECT_EQ(r(UFSTAT0), kRxFull);  // sixteen: the count field wraps to 0
  EXPECT_EQ(r(UERSTAT0), 0u);
  run_for(2 * kChar);
  EXPECT_TRUE(reported("overrun"));
  EXPECT_EQ(r(UERSTAT0), 1u);
  EXPECT_EQ(r(UERSTAT0), 0u);  // reading cleared it
  std::string got;
  while (r(UTRSTAT0) & 1) got += static_cast<char>(r(URXH0));
  EXPECT_EQ(got, typed.substr(0, 16));
}

TEST_F(UartTest, APeekShowsWhatAReadWouldWithoutTakingOrClearingAnything) {
  for (char c : std::string("ABCDEFGHIJKLMNOPQ")) uart.receive(static_cast<std::uint8_t>(c));
  run_for(17 * kChar);  // sixteen in the FIFO, the seventeenth overran
  // Twice, because a peek that took or cleared something would show only in the next one.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(uart.peek(URXH0, 4), 'A');
    EXPECT_EQ(uart.peek(UERSTAT0, 4), 1u);
    EXPECT_EQ(uart.peek(UFSTAT0, 4), kRxFull);
  }
  EXPECT_EQ(r(UERSTAT0), 1u);
  EXPECT_EQ(r(URXH0), 'A');
  EXPECT_EQ(uart.peek(URXH0, 4), 'B') << "the read took 'A'";
  EXPECT_EQ(uart.peek(UERSTAT0, 4), 0u) << "the read cleared it";
  EXPECT_EQ(uart.peek(UFSTAT0, 4), 15u);
  EXPECT_EQ(uart.peek(URXH0 + 1, 1), 0u) << "a byte lane of the register";
}

TEST_F(UartTest, NothingMovesWhileTheClockGateIsOffOrTheModesAreOff) {
  gate(false);
  w(UTXH0, 'a');
  w(UTXH0, 'b');
  uart.receive('x');
  run_for(100 * kChar);
  EXPECT_TRUE(sent.empty());
  // Both characters are still counted: with the gate off the first doesn't move on into the
  // shifter.
  EXPECT_EQ(r(UFSTAT0), 2u << 4);

  // The modes go off before the gate comes on, so nothing can start in between and the modes alone
  // hold the line.
  w(UCON0, 0);
  gate(true);
  run_for(100 * kChar);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(r(UFSTAT0), 2u << 4);

  Cycles t = sched.now();
  w(UCON0, 5);
  run_to(t + kChar);
  EXPECT_EQ(text(), "a");
  EXPECT_EQ(r(UFSTAT0), 1u);  // 'x' arrived, 'b' is on the line

  // The gate going off in the middle of 'b': it is sent again whole once the gate is back.
  run_for(kChar / 2);
  gate(false);
  run_for(10 * kChar);
  EXPECT_EQ(text(), "a");
  EXPECT_FALSE(uart.idle());
  gate(true);
  // Timed from the gate's return: 'b' needs a full kChar again, although half of it had gone out
  // before.
  t = sched.now();
  run_to(t + kChar - Cycles{1});
  EXPECT_EQ(text(), "a");
  run_to(t + kChar);
  EXPECT_EQ(text(), "ab");
}

TEST_F(UartTest, HostQueueIsBounded) {
  // With the gate off nothing drains the queue, so it fills exactly to its limit without a report,
  // and one more is refused.
  gate(false);
  for (int i = 0; i < sim::Uart0::kHostQueueSize; ++i) uart.receive('.');
  EXPECT_TRUE(reports.empty());
  uart.receive('!');
  EXPECT_TRUE(reported("input queue full"));
}

TEST_F(UartTest, SnapshotResumesTheLineWhereItWas) {
  for (char c : std::string("snapshot")) w(UTXH0, static_cast<std::uint8_t>(c));
  uart.receive('r');
  // A third of the way into the fourth character, so the snapshot has to carry a half-sent one.
  run_for(3 * kChar + kChar / 3);
  const auto device = uart.save();
  const auto events = sched.save();
  const std::size_t before = sent.size();

  run_for(10 * kChar);
  // The pairs hold instants as well as characters, so the replay must match in time too. That
  // works because restoring the scheduler also sets the time back.
  const auto first = std::vector(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end());
  // This read takes 'r' out of the FIFO; the restore has to bring it back for the second read.
  const auto rx_first = r(URXH0);
  // The record of sent characters belongs to the test, not the snapshot, so it is cut back by
  // hand.
  sent.resize(before);
  uart.restore(device);
  sched.restore(events);
  run_for(10 * kChar);
  EXPECT_EQ(std::vector(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()), first);
  EXPECT_EQ(r(URXH0), rx_first);
  EXPECT_EQ(text(), "snapshot");
}

}  // namespace
