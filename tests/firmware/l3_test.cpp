// L3_init and L3_putByte on the real image: the words they write to ports A and B.
#include <gtest/gtest.h>

#include "sim/board/status.h"
#include "tests/support/firmware_board.h"
#include "tests/support/l3_trace.h"
#include "tests/support/registers.h"

namespace {

using test::FirmwareBoard;
using test::reg;
constexpr std::uint32_t LEFT = 1, RIGHT = 2, ADDR_MODE = 0, DATA_MODE = 1;

std::vector<std::uint32_t> port_b_writes(const std::vector<sim::TraceRecord>& trace) {
  return test::writes_to(trace, "PDATB");
}

TEST(L3, InitMakesThePinsOutputsAndRaisesModeAndClock) {
  FirmwareBoard board;
  const std::uint32_t clkcon = board.bus().peek(reg("CLKCON")), pcona = board.bus().peek(reg("PCONA")),
                      pconb = board.bus().peek(reg("PCONB"));
  board.write32(reg("PCONA"), pcona | 0x200);  // PA9 back to its bus function
  board.start_trace();
  board.call("L3_init");
  const std::vector<std::string> expected = {"CLKCON=" + sim::hex32(clkcon | 0x480),
                                             "PCONA=" + sim::hex32(pcona & ~0x200u),
                                             "PCONB=" + sim::hex32(pconb & ~0x30u), "PDATB=0x00000630"};
  EXPECT_EQ(test::write_sequence(board.stop_trace()), expected);
}

TEST(L3, AnAddressByteGoesOutLeastSignificantBitFirstWithModeLow) {
  FirmwareBoard board;
  board.call("L3_init");
  board.start_trace();
  board.call("L3_putByte", {0x16, ADDR_MODE});
  const auto trace = board.stop_trace();

  const auto bits = test::l3_bits(trace, board.bus().peek(reg("PDATA")), 0x630);
  EXPECT_EQ(bits.data, (std::vector<int>{0, 1, 1, 0, 1, 0, 0, 0}));
  EXPECT_EQ(bits.mode, std::vector<int>(8, 0));
  // 26 port writes: clock high with the mode, then per bit clock low, PDATA whole, clock
  // high, and at the end mode and clock high.
  std::vector<std::string> expected = {"PDATB=0x00000620"};
  for (int i = 0; i < 8; ++i) {
    expected.push_back("PDATB=0x00000600");
    expected.push_back("PDATA=" + sim::hex32((0x16u >> i) << 9));
    expected.push_back("PDATB=0x00000620");
  }
  expected.push_back("PDATB=0x00000630");
  EXPECT_EQ(test::write_sequence(trace), expected);
}

TEST(L3, EveryPortBWordCarriesTheLedsFromTheirRecord) {
  struct Case {
    const char* lit;
    std::uint32_t led_on;    // LEDs lit before the bus is used
    std::uint32_t led_bits;  // bits 10 and 9 of every PDATB word
  };
  const Case cases[] = {{"none", 0, 0x600}, {"right", RIGHT, 0x200}, {"left", LEFT, 0x400}};
  for (const Case& c : cases) {
    FirmwareBoard board;
    if (c.led_on) board.call("led_on", {c.led_on});
    const sim::BoardStatus before = board.status();
    board.start_trace();
    board.call("L3_init");
    board.call("L3_putByte", {0xa5, DATA_MODE});
    board.call("L3_putByte", {0x5a, ADDR_MODE});
    const auto words = port_b_writes(board.stop_trace());
    ASSERT_EQ(words.size(), 1u + 2 * 18) << c.lit;  // 18 of the 26 port writes of a byte are to PDATB
    for (std::uint32_t w : words) {
      EXPECT_EQ(w & 0x600, c.led_bits) << c.lit << " " << sim::hex32(w);
      EXPECT_EQ(w & ~0x630u, 0u) << c.lit << " " << sim::hex32(w);
    }
    EXPECT_EQ(board.status().left_led, before.left_led) << c.lit;
    EXPECT_EQ(board.status().right_led, before.right_led) << c.lit;
  }
}

TEST(L3, ADataByteKeepsModeHighOnEveryWord) {
  FirmwareBoard board;
  board.call("L3_init");
  board.start_trace();
  board.call("L3_putByte", {0xe1, DATA_MODE});
  const auto trace = board.stop_trace();
  for (std::uint32_t w : port_b_writes(trace)) EXPECT_TRUE(w & 0x10) << sim::hex32(w);
  EXPECT_EQ(test::l3_bytes(test::l3_bits(trace, 0, 0x630)), (std::vector<test::L3Byte>{{1, 0xe1}}));
}

}  // namespace
