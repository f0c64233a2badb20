#include "sim/cli/panel_view.h"

#include <algorithm>
#include <cmath>

#include "sim/frontend/screen_text.h"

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

// The cell at row `r`, column `c` of a view of the picture whose sums are `sums`, in half blocks.
void picture_cell(Line& line, const Sums& sums, const PanelView& v, int r, int c) {
  const int y0 = 2 * r * H / (2 * v.rows), ym = (2 * r + 1) * H / (2 * v.rows), y1 = (2 * r + 2) * H / (2 * v.rows);
  const int x0 = c * W / v.cols, x1 = (c + 1) * W / v.cols;
  half_block(line, xterm_grey(sums.mean(x0, x1, y0, ym)), xterm_grey(sums.mean(x0, x1, ym, y1)));
}

std::vector<std::string> half_blocks(const LcdPanel::Picture& p, const PanelView& v) {
  const Sums sums(p);
  std::vector<std::string> lines;
  for (int r = 0; r < v.rows; ++r) {
    Line line;
    for (int c = 0; c < v.cols; ++c) picture_cell(line, sums, v, r, c);
    lines.push_back(line.done());
  }
  return lines;
}

// The text the firmware drew, at its character cells; the rest of the panel, with the
// text taken out, in half blocks. In a view wider than the panel's 40 character cells
// the characters of a line stay together: in a line of the font's size from where they
// start (so that lists keep their columns), in a double-size one in the middle of the
// span they cover. Two empty cells or more part a line into pieces placed on their own
// (the columns of a table).
std::vector<std::string> text_cells(const LcdPanel::Picture& p, const PanelView& v) {
  constexpr int kWhite = 231;
  struct Cell {
    std::string glyph;  // empty: no text here, the picture shows
    int fg = -1;
    bool bold = false;
  };
  std::vector<Cell> text(static_cast<std::size_t>(v.cols * v.rows));
  LcdPanel::Picture rest = p;
  auto put = [&](int col, int row, const std::string& glyph, int fg, bool bold) {
    if (col >= 0 && col < v.cols && row >= 0 && row < v.rows)
      text[static_cast<std::size_t>(row * v.cols + col)] = {glyph, fg, bold};
  };
  for (const frontend::TextLine& line : frontend::text_lines(p)) {
    // The line's span, its spaces included, is white text cells, out of the picture around it.
    const int pitch = 8 * line.scale, row = (line.y + pitch) * v.rows / H, fg = xterm_grey(line.chars.front().level);
    for (int y = line.y; y < line.y + 2 * pitch; ++y)
      for (int x = line.x; x < line.chars.back().x + pitch; ++x) rest[static_cast<std::size_t>(y * W + x)] = 0;
    for (auto piece = line.chars.begin(); piece != line.chars.end();) {
      auto end = piece + 1;
      while (end != line.chars.end() && end->x - (end - 1)->x < 3 * pitch) ++end;
      // Characters drawn a few pixels apart keep a column between them.
      auto place = [&](const frontend::ScreenChar& c) {
        return static_cast<int>(std::lround((c.x - piece->x) / double(pitch)));
      };
      const int n = place(*(end - 1)) + 1, span = n * line.scale * v.cols / kTextCols;
      const int first = piece->x * v.cols / W + (line.scale > 1 ? (span - n) / 2 : 0);
      for (int c = 0; c < n; ++c) put(first + c, row, " ", fg, false);
      for (auto c = piece; c != end; ++c) put(first + place(*c), row, frontend::utf8_of(c->code), fg, line.scale > 1);
      piece = end;
    }
  }
  const Sums sums(rest);
  std::vector<std::string> lines;
  for (int r = 0; r < v.rows; ++r) {
    Line line;
    for (int c = 0; c < v.cols; ++c) {
      const Cell& t = text[static_cast<std::size_t>(r * v.cols + c)];
      if (t.glyph.empty())
        picture_cell(line, sums, v, r, c);
      else
        line.cell(t.fg, kWhite, t.bold ? ("\x1b[1m" + t.glyph + "\x1b[22m").c_str() : t.glyph.c_str());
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
  if ((mode == PanelViewMode::Auto || mode == PanelViewMode::Full) && cols >= kFullCols && avail >= kFullRows)
    return {kFullCols, kFullRows, PanelStyle::Braille};
  if (mode != PanelViewMode::Compact && cols >= kTextCols && avail >= kTextRows) {
    // From kGrowCols on, as large as the terminal allows beside the board's lights, in the panel's shape.
    int w = kTextCols;
    if (cols >= kGrowCols) w = std::clamp(std::min(cols - kLightsCols - 2, avail * 8 / 3), kTextCols, kFullCols);
    return {w, w * kTextRows / kTextCols, PanelStyle::Text};
  }
  // Half-block cells are about square pixels: cols : 2 × rows = 4 : 3.
  int w = std::min(cols, avail * 8 / 3);
  int h = std::min(avail, static_cast<int>(std::lround(w * 3 / 8.0)));
  if (w < kMinCols || h < kMinRows) return {};
  return {w, h, PanelStyle::HalfBlocks};
}

std::vector<std::string> render_panel(const LcdPanel::Picture& picture, const PanelView& view) {
  if (view.cols <= 0 || view.rows <= 0) return {};
  switch (view.style) {
    case PanelStyle::Braille: return braille(picture);
    case PanelStyle::Text: return text_cells(picture, view);
    case PanelStyle::HalfBlocks: break;
  }
  return half_blocks(picture, view);
}

}  // namespace sim::cli
