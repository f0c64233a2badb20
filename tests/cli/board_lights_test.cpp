/*
 * Checks the strings that draw the board's lights in a terminal. One helper turns a rendered digit
 * back into segment letters by looking at its colour codes, so the digit test compares letters
 * instead of escape sequences. The other tests take the whole column of lights as lines, once
 * joined to check content and row order, once singly to check their width.
 */
#include "sim/cli/board_lights.h"

#include <gtest/gtest.h>

namespace {

// The segments a rendered digit shows lit, as their letters.
std::string lit(const std::vector<std::string>& rows) {
  const std::string on = sim::cli::kLitColour;
  // Finds the nth escape sequence of a row, counting from 0, and tells whether it is the lit
  // colour. Indexes 0 and 2 are used because index 1 is the code between two segments: in row 1, 0
  // is F and 2 is B. A row with too few codes counts as dark.
  auto bright = [&](int row, std::size_t nth) {
    std::size_t at = 0;
    for (std::size_t i = 0; i <= nth; ++i) {
      at = rows[static_cast<std::size_t>(row)].find("\x1b[", i ? at + 1 : 0);
      if (at == std::string::npos) return false;
    }
    return rows[static_cast<std::size_t>(row)].compare(at, on.size(), on) == 0;
  };
  std::string out;
  if (bright(0, 0)) out += 'A';
  if (bright(1, 2)) out += 'B';
  if (bright(3, 2)) out += 'C';
  if (bright(4, 0)) out += 'D';
  if (bright(3, 0)) out += 'E';
  if (bright(1, 0)) out += 'F';
  if (bright(2, 0)) out += 'G';
  if (bright(4, 2)) out += 'P';
  return out;
}

// A 0 bit lights its segment: 0x9f has only bits 6 and 5 low, which gives B and C, and 0x10 keeps
// just the point dark.
TEST(BoardLights, TheDigitLightsTheSegmentsWhoseBitsAreLow) {
  EXPECT_EQ(lit(sim::cli::render_digit(0x10)), "ABCDEFG") << "8";
  EXPECT_EQ(lit(sim::cli::render_digit(0x70)), "ADEFG") << "E";
  EXPECT_EQ(lit(sim::cli::render_digit(0x9f)), "BC") << "1";
  EXPECT_EQ(lit(sim::cli::render_digit(0xff)), "") << "dark";
  EXPECT_EQ(lit(sim::cli::render_digit(0x00)), "ABCDEFGP") << "all, the point too";
}

TEST(BoardLights, TheColumnShowsTheLedsTheKeysAndWhereTypingGoes) {
  auto column = [](bool to_uart) {
    std::string all;
    for (const auto& l : sim::cli::board_lights(0xff, true, false, to_uart, 30)) all += l + "\n";
    return all;
  };
  const std::string keys = column(false);
  EXPECT_NE(keys.find(std::string(sim::cli::kLitColour) + "●\x1b[0m left"), std::string::npos) << keys;
  EXPECT_NE(keys.find(std::string(sim::cli::kDarkColour) + "○\x1b[0m right"), std::string::npos) << keys;
  EXPECT_NE(keys.find("\n 8    9   10=a 11=b\n12=c 13=d 14=e 15=f\n"), std::string::npos)
      << "the keypad's rows, the keys above 9 with their letters: " << keys;
  EXPECT_EQ(keys.find("UART0\x1b[0m"), std::string::npos);
  EXPECT_NE(column(true).find("\x1b[7mTYPING INTO UART0\x1b[0m"), std::string::npos);
}

TEST(BoardLights, LinesAreCutToTheRoomLeftCountingCharactersNotBytes) {
  for (const auto& line : sim::cli::board_lights(0x00, true, true, true, 20)) {
    std::string text;
    // Steps over each colour code up to its m and skips UTF-8 continuation bytes (10xxxxxx), so a
    // three-byte ● counts as one column.
    for (std::size_t i = 0; i < line.size(); ++i)
      if (line[i] == '\x1b')
        i = line.find('m', i);
      else if ((static_cast<unsigned char>(line[i]) & 0xc0) != 0x80)
        text += '.';
    EXPECT_LE(text.size(), 20u) << line;
  }
}

}  // namespace
