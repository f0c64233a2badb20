/*
 * Picks a view that fits the terminal and turns the panel's levels into lines of coloured cells.
 * choose_panel_view decides the style and size, and render_panel hands the picture to the function
 * for that style. The half-block and text styles take their greys from a Sums table, while braille
 * reads the pixels directly; every style builds its rows with a Line and maps levels to colours
 * through xterm_grey. Only the half-block style scales to the view's size, as the other two have a
 * fixed grid.
 */
#include "sim/cli/panel_view.h"

#include <algorithm>
#include <cmath>

#include "sim/cli/screen_text.h"

namespace sim::cli {

namespace {
constexpr int W = LcdPanel::kWidth, H = LcdPanel::kHeight;
constexpr int kMinCols = 8, kMinRows = 3;

// Sums of levels over rectangles of the panel, in constant time each.
class Sums {
 public:
  // Entry (x, y) holds the sum of the levels left of x and above y. The extra row and column of
  // zeros spare the edges a special case.
  explicit Sums(const LcdPanel::Picture& p) : s_((W + 1) * (H + 1), 0) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        at(x + 1, y + 1) = p[static_cast<std::size_t>(y * W + x)] + at(x, y + 1) + at(x + 1, y) - at(x, y);
  }
  // The mean level over [x0, x1) × [y0, y1), never empty.
  double mean(int x0, int x1, int y0, int y1) const {
    // A view with more cells than the panel has pixels gives rectangles of no width or height.
    // They are widened to one pixel, which also keeps the division below from being by zero.
    x1 = std::max(x1, x0 + 1);
    y1 = std::max(y1, y0 + 1);
    // The top-left corner is subtracted twice, once with each strip, so it is added back.
    const long sum = at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
    return static_cast<double>(sum) / ((x1 - x0) * (y1 - y0));
  }

 private:
  long& at(int x, int y) { return s_[static_cast<std::size_t>(y * (W + 1) + x)]; }
  long at(int x, int y) const { return s_[static_cast<std::size_t>(y * (W + 1) + x)]; }
  std::vector<long> s_;
};

// Builds one line, emitting a colour only when it changes.
class Line {
 public:
  void cell(int fg, int bg, const char* glyph) {
    if (bg != bg_) text_ += "\x1b[48;5;" + std::to_string(bg_ = bg) + "m";
    // A negative fg means the glyph shows no foreground, so the current one is left standing for
    // later cells.
    if (fg >= 0 && fg != fg_) text_ += "\x1b[38;5;" + std::to_string(fg_ = fg) + "m";
    text_ += glyph;
  }
  // The reset keeps the last colour from running into what is written next. A new Line starts with
  // both colours at -1, so its first cell sets the background again.
  std::string done() { return text_ + "\x1b[0m"; }

 private:
  std::string text_;
  int fg_ = -1, bg_ = -1;
};

std::string utf8(unsigned codepoint) {  // U+0800..U+FFFF
  // The codepoint is split into 4, 6 and 6 bits: 0x2580 gives e2 96 80.
  return {static_cast<char>(0xe0 | codepoint >> 12), static_cast<char>(0x80 | ((codepoint >> 6) & 0x3f)),
          static_cast<char>(0x80 | (codepoint & 0x3f))};
}

// A cell of two stacked greys: the upper half block in the upper one on the lower one.
void half_block(Line& line, int top, int bottom) {
  static const std::string kUpperHalf = utf8(0x2580);
  if (top == bottom)
    line.cell(-1, bottom, " ");
  else
    line.cell(top, bottom, kUpperHalf.c_str());
}

std::vector<std::string> half_blocks(const LcdPanel::Picture& p, const PanelView& v) {
  const Sums sums(p);
  std::vector<std::string> lines;
  for (int r = 0; r < v.rows; ++r) {
    Line line;
    // Each edge is computed from the row number, so one cell ends where the next begins and no
    // pixel is skipped or counted twice. With 17 rows, row 0 covers y 0 to 7 and 7 to 14, and row
    // 1 starts at 14.
    const int y0 = 2 * r * H / (2 * v.rows), ym = (2 * r + 1) * H / (2 * v.rows), y1 = (2 * r + 2) * H / (2 * v.rows);
    for (int c = 0; c < v.cols; ++c) {
      const int x0 = c * W / v.cols, x1 = (c + 1) * W / v.cols;
      half_block(line, xterm_grey(sums.mean(x0, x1, y0, ym)), xterm_grey(sums.mean(x0, x1, ym, y1)));
    }
    lines.push_back(line.done());
  }
  return lines;
}

// The text the firmware drew, at its character cells; the rest of the panel, with the
// text taken out, in half blocks.
std::vector<std::string> text_cells(const LcdPanel::Picture& p) {
  constexpr int kWhite = 231;
  struct Cell {
    std::string glyph;  // empty: no text here, the picture shows
    int fg = -1;
    bool bold = false;
  };
  std::vector<Cell> text(static_cast<std::size_t>(kTextCols * kTextRows));
  LcdPanel::Picture rest = p;
  auto put = [&](int col, int row, const std::string& glyph, int fg, bool bold) {
    // Rounding and centring can place a character outside the grid; such a cell is dropped.
    if (col >= 0 && col < kTextCols && row >= 0 && row < kTextRows)
      text[static_cast<std::size_t>(row * kTextCols + col)] = {glyph, fg, bold};
  };
  for (const TextLine& line : text_lines(p)) {
    // The line's span, its spaces included, is white text cells, out of the picture around it.
    const ScreenChar& last = line.chars.back();
    // Without this the ink of the text would darken the half blocks of neighbouring cells that
    // share its pixels.
    for (int y = line.y; y < line.y + 16 * line.scale; ++y)
      for (int x = line.x; x < last.x + 8 * last.scale; ++x) rest[static_cast<std::size_t>(y * W + x)] = 0;
    // The row is the one holding the line's vertical middle: at single size y = 20 gives 28 / 16 =
    // 1, and y = 24 gives 2. The first character's grey serves for the whole line.
    const int fg = xterm_grey(line.chars.front().level), row = (line.y + 8 * line.scale) / 16;
    if (line.scale == 1) {
      // From the cell the line starts in; characters drawn a few pixels apart keep a column between them.
      auto col = [&](const ScreenChar& c) { return line.x / 8 + static_cast<int>(std::lround((c.x - line.x) / 8.0)); };
      // Spaces go in first over the whole span and the glyphs then overwrite them, so that the
      // gaps between words are text cells too.
      for (int c = col(line.chars.front()); c <= col(last); ++c) put(c, row, " ", fg, false);
      for (const ScreenChar& c : line.chars) put(col(c), row, utf8_of(c.code), fg, false);
      continue;
    }
    // Double size: the line at the terminal's size, in bold, in the middle of the span it covers.
    std::vector<std::string> glyphs;
    // utf8_of yields one or two bytes, so a set high bit marks the first of two.
    for (std::size_t i = 0; i < line.text.size(); i += (line.text[i] & 0x80) ? 2 : 1)
      glyphs.push_back(line.text.substr(i, (line.text[i] & 0x80) ? 2 : 1));
    // n double-size characters cover 2n cells, so a start n / 2 cells in centres them: six
    // characters from x = 40 cover cells 5 to 16 and are written in 8 to 13.
    const int n = static_cast<int>(glyphs.size()), first = line.x / 8 + n / 2;
    for (int i = 0; i < n; ++i) put(first + i, row, glyphs[static_cast<std::size_t>(i)], fg, true);
  }
  const Sums sums(rest);
  std::vector<std::string> lines;
  for (int r = 0; r < kTextRows; ++r) {
    Line line;
    for (int c = 0; c < kTextCols; ++c) {
      const Cell& t = text[static_cast<std::size_t>(r * kTextCols + c)];
      if (!t.glyph.empty()) {
        // The bold string is a temporary that lives until the call returns, long enough for cell
        // to copy it. Code 22 ends bold without touching the colours, so what Line remembers of
        // them stays true.
        line.cell(t.fg, kWhite, t.bold ? ("\x1b[1m" + t.glyph + "\x1b[22m").c_str() : t.glyph.c_str());
        continue;
      }
      const int x0 = 8 * c, y0 = 16 * r;
      half_block(line, xterm_grey(sums.mean(x0, x0 + 8, y0, y0 + 8)),
                 xterm_grey(sums.mean(x0, x0 + 8, y0 + 8, y0 + 16)));
    }
    lines.push_back(line.done());
  }
  return lines;
}

std::vector<std::string> braille(const LcdPanel::Picture& p) {
  // Braille numbers its dots down the left column and then the right, with the bottom row added
  // last; hence the bottom row's bits break the pattern of the three above.
  static constexpr unsigned kDot[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  std::vector<std::string> lines;
  for (int r = 0; r < kFullRows; ++r) {
    Line line;
    for (int c = 0; c < kFullCols; ++c) {
      unsigned dots = 0;
      int ink = 0, ink_sum = 0, paper_sum = 0;
      for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const int level = p[static_cast<std::size_t>((4 * r + dy) * W + 2 * c + dx)];
          if (level >= 8) {
            dots |= kDot[dy][dx];
            ++ink;
            ink_sum += level;
          } else {
            paper_sum += level;
          }
        }
      // With all eight pixels on one side of the threshold there is nothing to tell apart, so the
      // cell is blank in their mean grey. This also keeps both divisions below from being by zero.
      if (ink == 0 || ink == 8)
        line.cell(-1, xterm_grey((ink_sum + paper_sum) / 8.0), " ");
      else
        line.cell(xterm_grey(static_cast<double>(ink_sum) / ink),
                  xterm_grey(static_cast<double>(paper_sum) / (8 - ink)), utf8(0x2800 + dots).c_str());
    }
    lines.push_back(line.done());
  }
  return lines;
}
}  // namespace

const std::vector<std::string>& panel_view_mode_names() {
  static const std::vector<std::string> names = {"auto", "text", "compact", "full", "off"};
  return names;
}

PanelViewMode panel_view_mode(const std::string& name) {
  const auto& names = panel_view_mode_names();
  const auto i = std::find(names.begin(), names.end(), name) - names.begin();
  // In the same order as panel_view_mode_names, since the index found there is used here. A name
  // not found gives 5.
  constexpr PanelViewMode kModes[] = {PanelViewMode::Auto, PanelViewMode::Text, PanelViewMode::Compact,
                                      PanelViewMode::Full, PanelViewMode::Off};
  return i < 5 ? kModes[i] : PanelViewMode::Auto;
}

int xterm_grey(double level) {
  const double grey = 255 - 17 * level;
  // The limits lie halfway between black and the ramp's first grey, 8, and between its last, 238,
  // and white. In between, colour 232 + n is grey 8 + 10n: level 8 is grey 119, step 11, colour
  // 243.
  if (grey < 4) return 16;
  if (grey > 246.5) return 231;
  const int step = static_cast<int>(std::lround((grey - 8) / 10));
  // A grey from 243 to 246.5 rounds to step 24, which would be colour 256, so it is held at 23.
  return 232 + std::clamp(step, 0, 23);
}

PanelView choose_panel_view(int cols, int rows, int keep_rows, PanelViewMode mode) {
  const int avail = rows - keep_rows;
  if (mode == PanelViewMode::Off) return {};
  // Auto and Full differ in nothing: in a terminal of 100 × 40 both fail this test and take the
  // text view.
  if ((mode == PanelViewMode::Auto || mode == PanelViewMode::Full) && cols >= kFullCols && avail >= kFullRows)
    return {kFullCols, kFullRows, PanelStyle::Braille};
  if (mode != PanelViewMode::Compact && cols >= kTextCols && avail >= kTextRows)
    return {kTextCols, kTextRows, PanelStyle::Text};
  // Half-block cells are about square pixels: cols : 2 × rows = 4 : 3.
  int w = std::min(cols, avail * 8 / 3);
  // With 80 columns and 17 rows available, w is 45 and h is 16.875 rounded to 17.
  int h = std::min(avail, static_cast<int>(std::lround(w * 3 / 8.0)));
  // A terminal shorter than keep_rows makes avail and w negative, and ends here too.
  if (w < kMinCols || h < kMinRows) return {};
  return {w, h, PanelStyle::HalfBlocks};
}

std::vector<std::string> render_panel(const LcdPanel::Picture& picture, const PanelView& view) {
  if (view.cols <= 0 || view.rows <= 0) return {};
  switch (view.style) {
    case PanelStyle::Braille: return braille(picture);
    case PanelStyle::Text: return text_cells(picture);
    case PanelStyle::HalfBlocks: break;
  }
  return half_blocks(picture, view);
}

}  // namespace sim::cli
