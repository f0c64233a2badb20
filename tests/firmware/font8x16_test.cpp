// The 8x16 font of the image: the glyphs given exactly, which codes have glyphs, and the
// metrics every glyph keeps.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/lcd_screen.h"

namespace {

using Font = std::array<std::uint8_t, 4096>;

// The board is built once, on the first call, and its font is kept for all the tests here.
const Font& font() {
  static const Font f = [] {
    test::FirmwareBoard board;
    return test::image_font(board);
  }();
  return f;
}
// Each glyph takes 16 bytes, one per row from the top: row 3 of 'A' (65) is byte 65 * 16 + 3 =
// 1043. The 256 codes fill the 4096 bytes.
std::uint8_t row(int code, int r) { return font()[static_cast<std::size_t>(code * 16 + r)]; }
bool empty(int code) {
  for (int r = 0; r < 16; ++r)
    if (row(code, r)) return false;
  return true;
}
// Gives -1 for an empty glyph, as last_row does, so a missing glyph fails the row checks below.
int first_row(int code) {
  for (int r = 0; r < 16; ++r)
    if (row(code, r)) return r;
  return -1;
}
int last_row(int code) {
  for (int r = 15; r >= 0; --r)
    if (row(code, r)) return r;
  return -1;
}
// The space, 0x20, is left out: its cell must be empty.
bool has_glyph(int c) { return (c >= 0x21 && c <= 0x7e) || c == 0xd1 || c == 0xf1; }

TEST(Font, TheGlyphsGivenAreExact) {
  struct Case {
    int code;
    std::array<std::uint8_t, 16> rows;
  };
  const Case cases[] = {
      {'0', {0x00, 0x00, 0x00, 0x7c, 0xc6, 0xce, 0xde, 0xf6, 0xe6, 0xc6, 0xc6, 0x7c, 0x00, 0x00, 0x00, 0x00}},
      {'A', {0x00, 0x00, 0x00, 0x10, 0x38, 0x6c, 0xc6, 0xc6, 0xfe, 0xc6, 0xc6, 0xc6, 0x00, 0x00, 0x00, 0x00}},
      {'g', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0xcc, 0xcc, 0xcc, 0x7c, 0x0c, 0xcc, 0x78, 0x00, 0x00}},
      {0xd1, {0x00, 0x00, 0x76, 0xdc, 0x00, 0x00, 0xdc, 0x66, 0x66, 0x66, 0x66, 0x66, 0x00, 0x00, 0x00, 0x00}},
      {0xf1, {0x00, 0x00, 0x76, 0xdc, 0x00, 0x00, 0xdc, 0x66, 0x66, 0x66, 0x66, 0x66, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases)
    for (int r = 0; r < 16; ++r)
      EXPECT_EQ(row(c.code, r), c.rows[static_cast<std::size_t>(r)]) << c.code << " row " << r;
}

TEST(Font, PrintableAsciiAndTheTwoEnyeCodesHaveGlyphsEveryOtherCodeIsEmpty) {
  std::set<std::array<std::uint8_t, 16>> seen;
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(!empty(c), has_glyph(c)) << "code " << c;
    // 0xd1 has the same rows as 0xf1, as the exact glyphs above show, so only one of the two goes
    // into the set.
    if (!has_glyph(c) || c == 0xd1) continue;
    std::array<std::uint8_t, 16> g{};
    for (int r = 0; r < 16; ++r) g[static_cast<std::size_t>(r)] = row(c, r);
    // insert gives false in `second` when an equal glyph is already there.
    EXPECT_TRUE(seen.insert(g).second) << "the glyph of " << c << " repeats another";
  }
}

TEST(Font, EveryGlyphKeepsTheMetrics) {
  for (int c = 0; c < 256; ++c) {
    // Checked for all 256 codes; the empty ones pass too.
    for (int r : {0, 14, 15}) EXPECT_EQ(row(c, r), 0) << "code " << c << " row " << r;
    bool column7 = false;
    // Bit 0 is the rightmost pixel. Keeping it blank leaves a gap between neighbouring characters;
    // '%' alone uses the full width, and must.
    for (int r = 0; r < 16; ++r) column7 |= row(c, r) & 1;
    EXPECT_EQ(column7, c == '%') << "code " << c << " in column 7";
  }
  struct Span {
    std::string codes;
    int first, last;  // rows; -1: anywhere within the cell
  };
  const Span spans[] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 3, 11},
      {"bdfhiklt", 3, 11},
      {"j", 3, 13},
      {"acemnorsuvwxz", 6, 11},
      {"gpqy", 6, 13},
      {"$", 1, 13},
      {"_", 13, 13},
  };
  // Both ends are exact: 'g' has to start on row 6 and reach row 13, so a glyph shifted by one row
  // fails.
  for (const Span& s : spans)
    for (unsigned char c : s.codes) {
      EXPECT_EQ(first_row(c), s.first) << "first row of " << c;
      EXPECT_EQ(last_row(c), s.last) << "last row of " << c;
    }
  // These marks have no fixed rows, only a band from 1 to 4. An empty one gives -1 and fails the
  // lower bound.
  for (unsigned char c : std::string("^~`")) {
    EXPECT_GE(first_row(c), 1) << c;
    EXPECT_LE(last_row(c), 4) << c;
  }
  // n with tilde: the tilde on rows 2 and 3 only, then the n from row 6 to the baseline.
  EXPECT_EQ(first_row(0xf1), 2);
  EXPECT_NE(row(0xf1, 3), 0);
  // The OR is zero only if both rows are blank, which is the gap between tilde and letter.
  EXPECT_EQ(row(0xf1, 4) | row(0xf1, 5), 0);
  EXPECT_EQ(last_row(0xf1), 11);
  // Runs on to row 15, so the blank rows under the baseline are compared as well.
  for (int r = 6; r < 16; ++r) EXPECT_EQ(row(0xf1, r), row('n', r)) << "the n under the tilde, row " << r;
}

}  // namespace
