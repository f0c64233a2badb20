// The UART0 console on the real image: number formats, echo and line reading.
#include <gtest/gtest.h>

#include <cctype>

#include "sim/chip/uart.h"
#include "tests/support/firmware_board.h"

namespace {

using test::FirmwareBoard;
constexpr std::uint32_t kScratch = 0x0c000000;

// A call can return with characters still waiting to be sent, so this lets the UART go idle before
// taking the text. Taking it also empties the record, and the next comparison starts from nothing.
std::string drained(FirmwareBoard& board) {
  board.run_until([&] { return board.uart0().idle(); }, 1);
  return board.take_uart();
}

TEST(Uart0Output, PrintsNumbersAndText) {
  struct Case {
    const char* function;
    std::uint32_t arg;
    const char* sent;
  };
  // uart0_putint reads its argument as signed, so 0xffffffff is -1; 0x80000000 is the one negative
  // value whose negation does not fit in 32 bits. uart0_puthex prints lower case without leading
  // zeros.
  const Case cases[] = {
      {"uart0_putint", 0, "0"},
      {"uart0_putint", 0xffffffff, "-1"},
      {"uart0_putint", 2147483647, "2147483647"},
      {"uart0_putint", 0x80000000, "-2147483648"},
      {"uart0_putint", 1000, "1000"},
      {"uart0_puthex", 0, "0"},
      {"uart0_puthex", 0x0c100000, "c100000"},
      {"uart0_puthex", 0xffffffff, "ffffffff"},
      {"uart0_puthex", 0xa0, "a0"},
  };
  FirmwareBoard board;
  board.take_uart();
  for (const Case& c : cases) {
    board.call(c.function, {c.arg});
    EXPECT_EQ(drained(board), c.sent) << c.function << "(" << c.arg << ")";
  }
  // A line feed gains a carriage return in front, while a carriage return alone goes out
  // unchanged.
  board.write_bytes(kScratch, std::vector<std::uint8_t>{'a', '\n', 'b', '\r', 'c', 0});
  board.call("uart0_puts", {kScratch});
  EXPECT_EQ(drained(board), "a\r\nb\rc");
}

TEST(Uart0Output, WaitsWhileTheFifoIsFullAndLosesNothing) {
  FirmwareBoard board;
  board.take_uart();
  std::string text(200, 'x');
  // Running through the alphabet makes a lost or swapped character visible, which a row of equal
  // ones would hide for a swap.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 26);
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  board.write_bytes(kScratch, bytes);
  const double start = board.seconds();
  board.call("uart0_puts", {kScratch});
  // 200 characters of 10 bits at 64 MHz / (16 × 34): the call returns once all but
  // the last sixteen are on the line.
  const double per_char = 10.0 * 16 * 34 / 64e6;
  // One character takes 5440 / 64e6 s = 85 µs, so 184 of them take 15.64 ms, with two characters,
  // 170 µs, allowed either way.
  EXPECT_NEAR(board.seconds() - start, 184 * per_char, 2 * per_char);
  EXPECT_EQ(drained(board), text);
}

// The result is the returned register as unsigned bits, so a negative number is written as its
// 32-bit pattern.
struct LineCase {
  const char* line;
  const char* function;
  std::uint32_t result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in LineCase's namespace;
// failures then show the call and its line instead of raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.function << " of \"" << c.line << "\""; }

class Uart0LineInput : public ::testing::TestWithParam<LineCase> {};

TEST_P(Uart0LineInput, ReadsTheNumberAndEchoesTheLine) {
  const LineCase& c = GetParam();
  FirmwareBoard board;
  board.take_uart();
  // The whole line is handed over before the call, because call does not come back until the
  // function has read its carriage return.
  for (const char* p = c.line; *p; ++p) board.uart0().receive(static_cast<std::uint8_t>(*p));
  board.uart0().receive('\r');
  EXPECT_EQ(board.call(c.function, {}), c.result) << c.line;
  EXPECT_EQ(drained(board), std::string(c.line) + "\r");
}

// The readers do not reject characters that are not digits: "12x" gives 12 × 10 + ('x' - 48) = 120
// + 72 = 192, and "1g" gives 16 + 55 = 71. A lone "-" counts as 0.
INSTANTIATE_TEST_SUITE_P(Lines, Uart0LineInput,
                         ::testing::Values(LineCase{"", "uart0_getint", 0}, LineCase{"", "uart0_gethex", 0},
                                           LineCase{"-", "uart0_getint", 0},
                                           LineCase{"-123", "uart0_getint", static_cast<std::uint32_t>(-123)},
                                           LineCase{"12x", "uart0_getint", 192},
                                           LineCase{"2147483647", "uart0_getint", 2147483647},
                                           LineCase{"7fffffff", "uart0_gethex", 0x7fffffff},
                                           LineCase{"7FFFFFFF", "uart0_gethex", 0x7fffffff},
                                           LineCase{"7fFFffFF", "uart0_gethex", 0x7fffffff},
                                           LineCase{"c100000", "uart0_gethex", 0x0c100000},
                                           LineCase{"1g", "uart0_gethex", 16 + ('g' - 48)}),
                         [](const auto& info) {
                           // Test names allow only letters, digits and underscores, so "uart0_" is
                           // cut off and other characters become '_'. The index keeps names apart:
                           // "-123" becomes getint__123_3.
                           std::string name = std::string(info.param.function).substr(6) + "_";
                           for (const char* p = info.param.line; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name + "_" + std::to_string(info.index);
                         });

TEST(Uart0LineInput, KeepsAtMost255CharactersOfAnOverlongLine) {
  FirmwareBoard board;
  board.take_uart();
  const std::string line(300, '1');
  for (char ch : line) board.uart0().receive(static_cast<std::uint8_t>(ch));
  board.uart0().receive('\r');
  std::uint32_t expected = 0;
  // 255 ones are far beyond 32 bits; the unsigned arithmetic wraps modulo 2^32, and the firmware's
  // result must wrap to the same value.
  for (int i = 0; i < 255; ++i) expected = expected * 10 + 1;
  // The rest of the line is still read and echoed, and dropped; the stack is intact,
  // so the call returns to its caller.
  EXPECT_EQ(board.call("uart0_getint", {}), expected);
  EXPECT_EQ(drained(board), line + "\r");
}

TEST(Uart0LineInput, GetsStopsAtTheCarriageReturnAndKeepsLineFeedsAndBackspaces) {
  FirmwareBoard board;
  board.take_uart();
  // The filler makes any byte written beyond the string show up.
  board.write_bytes(kScratch, std::vector<std::uint8_t>(300, 0xee));
  for (char ch : std::string("ab\ncd\bx\r")) board.uart0().receive(static_cast<std::uint8_t>(ch));
  board.call("uart0_gets", {kScratch});
  EXPECT_EQ(board.read_string(kScratch), "ab\ncd\bx");
  // The string has seven characters, so its terminator is at offset 7 and offset 8 must still hold
  // the filler.
  EXPECT_EQ(board.read8(kScratch + 8), 0xee) << "nothing written past the terminator";
  // The echo differs from what is stored: a line feed is sent as "\r\n" and a backspace as "\b
  // \b", which wipes the character on a terminal, though both stay in the string. The carriage
  // return is echoed but not stored.
  EXPECT_EQ(drained(board), "ab\r\ncd\b \bx\r");
}

TEST(Uart0LineInput, GetsBoundsAnOverlongLineToItsBuffer) {
  FirmwareBoard board;
  board.take_uart();
  board.write_bytes(kScratch, std::vector<std::uint8_t>(400, 0xee));
  for (int i = 0; i < 300; ++i) board.uart0().receive('z');
  board.uart0().receive('\r');
  board.call("uart0_gets", {kScratch});
  // 255 characters and the terminator fill offsets 0 to 255, so offset 256 is the first that must
  // be untouched.
  EXPECT_EQ(board.read_string(kScratch), std::string(255, 'z'));
  EXPECT_EQ(board.read8(kScratch + 256), 0xee);
}

TEST(Uart0Init, ASecondInitKeepsTheSameSpeed) {
  FirmwareBoard board;
  board.start_trace();
  board.call("uart0_init", {});
  // 33 is the divisor set at boot, 0x21; the text sent afterwards shows that the console still
  // works.
  EXPECT_EQ(test::writes_to(board.stop_trace(), "UBRDIV0"), std::vector<std::uint32_t>{33});
  board.take_uart();
  board.call("uart0_putint", {42});
  EXPECT_EQ(drained(board), "42");
}

}  // namespace
