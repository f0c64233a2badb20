// Characters, strings and numbers at single and double size, on the real image. Every
// expectation is the whole screen: the cells the text should paint (glyph pixels in
// its colour, the rest of each cell white) over a background that must stay as it was.
#include <gtest/gtest.h>

#include <climits>

#include "tests/support/lcd_screen.h"

namespace {

using test::FirmwareBoard;
using test::Screen;
constexpr std::uint32_t BLACK = 15, LIGHTGRAY = 5, DARKGRAY = 10;
using Levels = std::array<std::uint8_t, test::kLcdWidth * test::kLcdHeight>;

class LcdText : public ::testing::Test {
 protected:
  LcdText() : screen(board), font(test::image_font(board)) {}

  // A uniform background on the board and in the expected picture.
  void background(std::uint8_t level) {
    screen.fill(0x11111111u * level);
    expected.fill(level);
  }
  // What drawing `text` from (x, y) should leave: each cell 8 × 16 (scale 1) or 16 × 32.
  void expect_text(int x, int y, const std::string& text, std::uint8_t colour, int scale) {
    for (unsigned char ch : text) {
      for (int line = 0; line < 16 * scale; ++line)
        for (int col = 0; col < 8 * scale; ++col) {
          const bool ink = font[ch * 16 + line / scale] & (0x80 >> (col / scale));
          if (x + col < test::kLcdWidth && y + line < test::kLcdHeight)
            expected[static_cast<std::size_t>((y + line) * test::kLcdWidth + x + col)] = ink ? colour : 0;
        }
      x += 8 * scale;
    }
  }
  void check(const std::string& what) {
    const Levels got = screen.levels();
    int wrong = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
      if (got[i] != expected[i] && ++wrong <= 3)
        ADD_FAILURE() << what << ": pixel (" << i % test::kLcdWidth << ", " << i / test::kLcdWidth << ") is "
                      << int(got[i]) << ", expected " << int(expected[i]);
    EXPECT_EQ(wrong, 0) << what;
  }
  std::uint32_t text(const std::string& s) { return test::place_string(board, s); }

  FirmwareBoard board;
  Screen screen;
  std::array<std::uint8_t, 4096> font;
  Levels expected{};
};

TEST_F(LcdText, PutcharPaintsItsWholeCell) {
  struct Case {
    std::uint32_t x, y;
    char ch;
    std::uint8_t colour, background;
  };
  const Case cases[] = {
      {0, 0, ' ', BLACK, BLACK},                                           // a white cell over black
      {0, 0, 'A', BLACK, 0},          {13, 50, 'g', LIGHTGRAY, DARKGRAY},  // not on a word boundary, over grey
      {100, 100, '\xf1', BLACK, 0},   {312, 224, '%', BLACK, BLACK},       // the bottom-right cell, column 7 in use
      {40, 40, '\x7f', BLACK, BLACK},                                      // a code without a glyph: a white cell
  };
  for (const Case& c : cases) {
    background(c.background);
    board.call("lcd_putchar", {c.x, c.y, c.colour, static_cast<unsigned char>(c.ch)});
    expect_text(static_cast<int>(c.x), static_cast<int>(c.y), std::string(1, c.ch), c.colour, 1);
    check(std::string("lcd_putchar of code ") + std::to_string(static_cast<unsigned char>(c.ch)));
  }
  // A at (0, 0): (3, 3) is set by bit 0x10 of row 3, (3, 2) stays white; row 11 is 0xc6.
  background(0);
  board.call("lcd_putchar", {0, 0, BLACK, 'A'});
  EXPECT_EQ(screen.level(3, 3), BLACK);
  EXPECT_EQ(screen.level(3, 2), 0);
  for (int x : {0, 1, 5, 6}) EXPECT_EQ(screen.level(x, 11), BLACK) << x;
  for (int x : {2, 3, 4, 7}) EXPECT_EQ(screen.level(x, 11), 0) << x;
}

TEST_F(LcdText, PutcharX2MakesEveryFontPixelATwoByTwoBlock) {
  background(0);
  board.call("lcd_putchar_x2", {0, 0, BLACK, 'A'});
  for (int x = 0; x < 16; ++x)
    for (int y : {6, 7}) EXPECT_EQ(screen.level(x, y), x == 6 || x == 7 ? BLACK : 0) << x << "," << y;
  expect_text(0, 0, "A", BLACK, 2);
  check("lcd_putchar_x2 of A");

  background(BLACK);
  board.call("lcd_putchar_x2", {101, 37, LIGHTGRAY, 'g'});
  expect_text(101, 37, "g", LIGHTGRAY, 2);
  check("lcd_putchar_x2 of g at (101, 37)");
}

TEST_F(LcdText, PutsStepsAlongItsLineAndDrawsControlBytesAsEmptyCells) {
  struct Case {
    std::string s;
    std::uint32_t x, y;
    int scale;
  };
  const Case cases[] = {
      {"A\xf1o: 1956", 20, 132, 1},  // nine cells, x = 20 to 91, the second the n with tilde
      {"Apagando...", 20, 100, 2},   // x = 20 to 195, y = 100 to 131
      {"0.- Mostrar lista de reproduccion", 20, 48, 1},
      {"", 50, 50, 1},  // nothing at all
      {"", 50, 50, 2},
      {"a\nb", 200, 200, 1},  // a white cell for the line feed, on the same line
      {"\r\t", 3, 3, 2},
  };
  for (const Case& c : cases) {
    background(DARKGRAY);
    board.call(c.scale == 1 ? "lcd_puts" : "lcd_puts_x2", {c.x, c.y, BLACK, text(c.s)});
    expect_text(static_cast<int>(c.x), static_cast<int>(c.y), c.s, BLACK, c.scale);
    check((c.scale == 1 ? "lcd_puts \"" : "lcd_puts_x2 \"") + c.s + "\"");
  }
}

TEST_F(LcdText, NumbersInDecimalAndHexadecimalAtBothSizes) {
  struct Case {
    const char* fn;
    std::uint32_t value;
    std::string shows;
  };
  const Case cases[] = {
      {"lcd_putint", 0, "0"},
      {"lcd_putint", static_cast<std::uint32_t>(-7), "-7"},
      {"lcd_putint", 10, "10"},
      {"lcd_putint", static_cast<std::uint32_t>(INT_MIN), "-2147483648"},
      {"lcd_putint", static_cast<std::uint32_t>(INT_MAX), "2147483647"},
      {"lcd_putint", static_cast<std::uint32_t>(-1000000000), "-1000000000"},
      {"lcd_puthex", 0, "0"},
      {"lcd_puthex", 0xabc, "abc"},
      {"lcd_puthex", 255, "ff"},
      {"lcd_puthex", 0x0fffffff, "fffffff"},
      {"lcd_puthex", 0x10000000, "10000000"},
      {"lcd_puthex", 0xffffffff, "ffffffff"},
  };
  for (const Case& c : cases)
    for (int scale : {1, 2}) {
      const std::string fn = std::string(c.fn) + (scale == 2 ? "_x2" : "");
      background(LIGHTGRAY);
      board.call(fn, {8, 160, BLACK, c.value});
      expect_text(8, 160, c.shows, BLACK, scale);
      check(fn + " of " + std::to_string(c.value));
    }
}

}  // namespace
