// The terminal view of the LCD panel: the size chosen for a terminal, and the text drawn.
#include "sim/cli/panel_view.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/support/draw_text.h"

namespace {

using sim::cli::PanelStyle;
using sim::cli::PanelView;
using sim::cli::PanelViewMode;
using Picture = sim::LcdPanel::Picture;

// A line without its colour codes, split into its cells (one code point each).
std::vector<std::string> cells(const std::string& line) {
  // Only sequences of the form ESC [ digits and semicolons m are stripped, so the escape bytes of
  // any other control sequence would be counted as cells.
  const std::string text = std::regex_replace(line, std::regex("\x1b\\[[0-9;]*m"), "");
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    // The lead byte gives the length of the UTF-8 sequence: 0xxxxxxx is one byte, 1110xxxx three
    // (the block and Braille characters), otherwise two (such as ñ). This holds for code points up
    // to U+FFFF.
    const std::size_t n = (text[i] & 0x80) == 0 ? 1 : (text[i] & 0xf0) == 0xe0 ? 3 : 2;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}
// The text of `n` cells of a line from the cell `from`.
std::string cells_text(const std::string& line, std::size_t from, std::size_t n) {
  const auto c = cells(line);
  std::string s;
  // The index is unchecked, so the line must have at least from + n cells.
  for (std::size_t i = from; i < from + n; ++i) s += c[i];
  return s;
}
// The colour codes in force before the cell `n` of a line.
std::string colours_before(const std::string& line, std::size_t n) {
  // Codes are appended in order from the start of the line, so of several that set the same
  // attribute the last one counts.
  std::string codes;
  std::size_t cell = 0;
  for (std::size_t i = 0; i < line.size() && cell <= n;) {
    if (line[i] == '\x1b') {
      // Every escape must end in an 'm'. The copy takes both ends of the sequence, and the scan
      // resumes just after it without counting a cell.
      const std::size_t m = line.find('m', i);
      codes += line.substr(i, m + 1 - i);
      i = m + 1;
      continue;
    }
    // Tested after the escape branch, so that codes standing directly before cell n are still
    // collected; the scan stops at the cell's first visible byte.
    if (cell == n) break;
    i += (line[i] & 0x80) == 0 ? 1 : (line[i] & 0xf0) == 0xe0 ? 3 : 2;
    ++cell;
  }
  return codes;
}

TEST(PanelView, TakesTheFullSizeWhereItFitsTheTextBelowThatAndTheCompactOneInTinyTerminals) {
  struct Case {
    int cols, rows;
    PanelViewMode mode;
    PanelView view;
  };
  // The panel's 320x240 pixels in cells twice as tall as wide give 3 rows for 8 columns. For
  // 120x30, 23 rows remain, which allow 23 * 8 / 3 = 61 columns, and 61 * 3 / 8 = 22.9 becomes 22
  // rows. The half-block sizes round to the nearest row instead: 45 columns give 16.9, so 17.
  const Case cases[] = {
      {80, 24, PanelViewMode::Auto, {40, 15, PanelStyle::Text}},
      {160, 67, PanelViewMode::Auto, {160, 60, PanelStyle::Braille}},
      {160, 66, PanelViewMode::Auto, {138, 51, PanelStyle::Text}},
      {200, 80, PanelViewMode::Text, {160, 60, PanelStyle::Text}},
      // From 100 columns the text view grows beside the board's lights (22 columns), in the panel's shape.
      {99, 50, PanelViewMode::Auto, {40, 15, PanelStyle::Text}},
      {100, 50, PanelViewMode::Auto, {78, 29, PanelStyle::Text}},
      {120, 50, PanelViewMode::Auto, {98, 36, PanelStyle::Text}},
      {159, 70, PanelViewMode::Auto, {137, 51, PanelStyle::Text}},
      {120, 30, PanelViewMode::Auto, {61, 22, PanelStyle::Text}},
      {100, 22, PanelViewMode::Auto, {40, 15, PanelStyle::Text}},
      {200, 80, PanelViewMode::Compact, {194, 73, PanelStyle::HalfBlocks}},
      {80, 24, PanelViewMode::Compact, {45, 17, PanelStyle::HalfBlocks}},
      {200, 80, PanelViewMode::Full, {160, 60, PanelStyle::Braille}},
      {100, 40, PanelViewMode::Full, {78, 29, PanelStyle::Text}},
      {80, 21, PanelViewMode::Auto, {37, 14, PanelStyle::HalfBlocks}},
      {39, 30, PanelViewMode::Text, {39, 15, PanelStyle::HalfBlocks}},
      {10, 30, PanelViewMode::Auto, {10, 4, PanelStyle::HalfBlocks}},
      {80, 24, PanelViewMode::Off, {}},
      {20, 9, PanelViewMode::Auto, {}},
      {7, 40, PanelViewMode::Auto, {}},
  };
  for (const Case& c : cases) {
    // The 7 is the number of rows the view must leave free, which is why 67 rows are just enough
    // for the 60 of the full size and 66 are not.
    const PanelView v = sim::cli::choose_panel_view(c.cols, c.rows, 7, c.mode);
    EXPECT_EQ(v, c.view) << c.cols << "x" << c.rows << " gave " << v.cols << "x" << v.rows;
    EXPECT_LE(v.cols, c.cols);
    EXPECT_LE(v.rows, c.rows - 7);
  }
}

TEST(PanelView, EveryLineIsAsWideAsTheViewAndEndsInAReset) {
  Picture p{};
  // 7 and 16 share no factor, so any 16 neighbouring pixels in a row take all 16 levels, and
  // colours change often along a line.
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(i * 7 % 16);
  // Sizes such as 13x5, 45x17 and 137x51 do not divide 320x240 evenly, so their cells cover
  // unequal numbers of pixels; at 320x120 each half block is a single pixel.
  for (const PanelView v : {PanelView{160, 60, PanelStyle::Braille}, PanelView{40, 15, PanelStyle::Text},
                            PanelView{98, 36, PanelStyle::Text}, PanelView{137, 51, PanelStyle::Text},
                            PanelView{45, 17, PanelStyle::HalfBlocks}, PanelView{320, 120, PanelStyle::HalfBlocks},
                            PanelView{13, 5, PanelStyle::HalfBlocks}}) {
    const auto lines = sim::cli::render_panel(p, v);
    ASSERT_EQ(static_cast<int>(lines.size()), v.rows);
    for (const auto& line : lines) {
      EXPECT_EQ(static_cast<int>(cells(line).size()), v.cols);
      EXPECT_TRUE(line.ends_with("\x1b[0m"));
    }
  }
  // A default view, the one chosen when the panel is off or does not fit, draws no lines at all.
  EXPECT_TRUE(sim::cli::render_panel(p, {}).empty());
}

TEST(PanelView, BrailleDotsArePixelsOnTheirCellsGreys) {
  Picture p{};
  p[0] = 15;            // (0, 0): dot 1
  p[3 * 320 + 1] = 12;  // (1, 3): dot 8
  for (int y = 0; y < 4; ++y)
    for (int x = 2; x < 4; ++x) p[static_cast<std::size_t>(y * 320 + x)] = 15;  // the second cell all black
  const auto lines = sim::cli::render_panel(p, {160, 60, PanelStyle::Braille});
  const auto first = cells(lines[0]);
  // A cell is 2x4 pixels. Dot 1 is bit 0 and dot 8 is bit 7, so the character is U+2800 + 0x81.
  EXPECT_EQ(first[0], "\u2881");
  // A uniform cell needs no dots: it is a space, and its background alone carries the level.
  EXPECT_EQ(first[1], " ");
  EXPECT_EQ(first[2], " ");
  // The dots take the mean of the inked pixels only, (15 + 12) / 2 = 13.5, while the six empty
  // pixels set the background.
  EXPECT_NE(colours_before(lines[0], 0).find("38;5;" + std::to_string(sim::cli::xterm_grey(13.5))), std::string::npos);
  EXPECT_NE(colours_before(lines[0], 0).find("48;5;231"), std::string::npos) << "white paper";
  EXPECT_NE(colours_before(lines[0], 1).find("48;5;16"), std::string::npos) << "an all-black cell";
  EXPECT_NE(colours_before(lines[0], 2).find("48;5;231"), std::string::npos);
}

TEST(PanelView, HalfBlocksShowTheMeanOfWhatEachHalfCovers) {
  Picture p{};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 320; ++x) p[static_cast<std::size_t>(y * 320 + x)] = 15;  // the top of the first row of cells
  for (int y = 232; y < 240; ++y)
    for (int x = 0; x < 8; ++x) p[static_cast<std::size_t>(y * 320 + x)] = 6;  // the bottom of the last cell's first
  // Each cell covers 8x16 pixels, so a half is 8x8. Row 14 starts at y = 224 and its lower half at
  // 232, where the second patch lies.
  const auto lines = sim::cli::render_panel(p, {40, 15, PanelStyle::HalfBlocks});
  // U+2580 paints the upper half in the foreground colour and leaves the lower half to the
  // background.
  EXPECT_EQ(cells(lines[0])[0], "\u2580");
  EXPECT_NE(colours_before(lines[0], 0).find("38;5;16"), std::string::npos);
  EXPECT_NE(colours_before(lines[0], 0).find("48;5;231"), std::string::npos);
  EXPECT_EQ(cells(lines[1])[0], " ");
  EXPECT_EQ(cells(lines[14])[0], "\u2580");
  EXPECT_NE(colours_before(lines[14], 0).find("48;5;" + std::to_string(sim::cli::xterm_grey(6))), std::string::npos);
  EXPECT_EQ(cells(lines[14])[1], " ");
}

TEST(PanelView, TheTextViewShowsThePanelsTextAsTextInItsCellsAndThePictureAroundIt) {
  Picture p{};
  for (int y = 120; y < 240; ++y)
    for (int x = 0; x < 320; ++x) p[static_cast<std::size_t>(y * 320 + x)] = 10;  // a grey lower half
  test::draw_text(p, 50, 16, 2, 15, "Menu");
  // The panel's text is Latin-1, where 0xf1 is ñ; the view must turn it into UTF-8.
  test::draw_text(p, 20, 132, 1, 15, "A\xf1o: 1956");
  const auto lines = sim::cli::render_panel(p, {40, 15, PanelStyle::Text});
  ASSERT_EQ(lines.size(), 15u);
  auto text = [&](std::size_t row, std::size_t from, std::size_t n) { return cells_text(lines[row], from, n); };
  // The span starts in cell 50 / 8 = 6 and is 8 cells wide, so four letters leave two blanks on
  // each side.
  EXPECT_EQ(text(2, 6, 8), "  Menu  ") << "double-size text in the middle of the cells it covers";
  // Bold is switched on and off around the single letter, so the codes sit between the letters of
  // the word.
  EXPECT_NE(lines[2].find("\x1b[1mM\x1b[22m"), std::string::npos) << "in bold";
  EXPECT_EQ(text(8, 2, 9), "A\u00f1o: 1956") << "from the cell its first character starts in";
  EXPECT_NE(colours_before(lines[8], 2).find("38;5;16"), std::string::npos) << "black on white";
  EXPECT_NE(colours_before(lines[8], 2).find("48;5;231"), std::string::npos);
  EXPECT_EQ(text(8, 0, 1), " ");
  EXPECT_NE(colours_before(lines[8], 0).find("48;5;" + std::to_string(sim::cli::xterm_grey(10))), std::string::npos)
      << "the grey picture around the text, the text's cells left out of its mean";
  // The nine characters fill cells 2 to 10, so cell 12 is picture again.
  EXPECT_NE(colours_before(lines[8], 12).find("48;5;" + std::to_string(sim::cli::xterm_grey(10))), std::string::npos);
}

TEST(PanelView, ALargerTextViewKeepsTheTextTogetherAndShowsThePictureFiner) {
  Picture p{};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) p[static_cast<std::size_t>(y * 320 + x)] = 15;  // a 4x4 black corner
  test::draw_text(p, 50, 16, 2, 15, "Menu");
  test::draw_text(p, 20, 64, 1, 15, "0.- Uno");
  test::draw_text(p, 20, 80, 1, 15, "12.- Apagar");
  test::draw_text(p, 160, 64, 1, 15, "6.- Seis");
  const auto lines = sim::cli::render_panel(p, {80, 30, PanelStyle::Text});  // 4 x 8 pixels a cell
  auto text = [&](std::size_t row, std::size_t from, std::size_t n) { return cells_text(lines[row], from, n); };
  // The span starts in cell 50 / 4 = 12, and (16 - 4) / 2 = 6 blanks put the M in cell 18.
  EXPECT_EQ(text(4, 17, 6), " Menu ") << "in the middle of the 16 cells its span covers";
  // x = 20 falls in cell 5, so the blank read at cell 4 shows that the text is not centred in its
  // wider span.
  EXPECT_EQ(text(9, 4, 9), " 0.- Uno ") << "from where it starts: the lines of a list keep their column";
  EXPECT_EQ(text(11, 5, 11), "12.- Apagar");
  EXPECT_EQ(text(9, 40, 8), "6.- Seis");
  EXPECT_EQ(cells(lines[0])[0], "\u2580") << "the corner fills the upper half of one cell";
  EXPECT_NE(colours_before(lines[0], 0).find("38;5;16"), std::string::npos);
  EXPECT_NE(colours_before(lines[0], 0).find("48;5;231"), std::string::npos);
}

TEST(PanelView, LevelsBecomeTheNearestGreyOfTheTerminal) {
  struct Case {
    double level;
    int colour;
  };
  // Levels run from white (0) to black (15). Level 8 is a brightness of 255 * 7 / 15 = 119; the
  // grey ramp starts at colour 232 with 8 and rises by 10, so the nearest is 118, colour 243. The
  // two ends use the pure white and black of the colour cube, which the ramp lacks.
  for (Case c : {Case{0, 231}, Case{15, 16}, Case{8, 243}, Case{1, 255}, Case{14, 233}, Case{7, 245}})
    EXPECT_EQ(sim::cli::xterm_grey(c.level), c.colour) << c.level;
}

}  // namespace
