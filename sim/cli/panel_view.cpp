#include "sim/cli/panel_view.h"

#include <algorithm>
#include <cmath>

namespace sim::cli {

namespace {
constexpr int W = LcdPanel::kWidth, H = LcdPanel::kHeight;
constexpr int kMinCols = 8, kMinRows = 3;

// Sums of levels over rectangles of the panel, in constant time each.
class Sums {
 public:
  explicit Sums(const LcdPanel::Picture& p) : s_((W + 1) * (H + 1), 0) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        at(x + 1, y + 1) = p[static_cast<std::size_t>(y * W + x)] + at(x, y + 1) + at(x + 1, y) - at(x, y);
  }
  // The mean level over [x0, x1) × [y0, y1), never empty.
  double mean(int x0, int x1, int y0, int y1) const {
    x1 = std::max(x1, x0 + 1);
    y1 = std::max(y1, y0 + 1);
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
    if (fg >= 0 && fg != fg_) text_ += "\x1b[38;5;" + std::to_string(fg_ = fg) + "m";
    text_ += glyph;
  }
  std::string done() { return text_ + "\x1b[0m"; }

 private:
  std::string text_;
  int fg_ = -1, bg_ = -1;
};

std::string utf8(unsigned codepoint) {  // U+0800..U+FFFF
  return {static_cast<char>(0xe0 | codepoint >> 12), static_cast<char>(0x80 | ((codepoint >> 6) & 0x3f)),
          static_cast<char>(0x80 | (codepoint & 0x3f))};
}

std::vector<std::string> half_blocks(const LcdPanel::Picture& p, const PanelView& v) {
  const Sums sums(p);
  static const std::string kUpperHalf = utf8(0x2580);
  std::vector<std::string> lines;
  for (int r = 0; r < v.rows; ++r) {
    Line line;
    const int y0 = 2 * r * H / (2 * v.rows), ym = (2 * r + 1) * H / (2 * v.rows), y1 = (2 * r + 2) * H / (2 * v.rows);
    for (int c = 0; c < v.cols; ++c) {
      const int x0 = c * W / v.cols, x1 = (c + 1) * W / v.cols;
      const int top = xterm_grey(sums.mean(x0, x1, y0, ym)), bottom = xterm_grey(sums.mean(x0, x1, ym, y1));
      if (top == bottom)
        line.cell(-1, bottom, " ");
      else
        line.cell(top, bottom, kUpperHalf.c_str());
    }
    lines.push_back(line.done());
  }
  return lines;
}

std::vector<std::string> braille(const LcdPanel::Picture& p) {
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
      if (ink == 0 || ink == 8)
        line.cell(-1, xterm_grey((ink_sum + paper_sum) / 8.0), " ");
      else
        line.cell(xterm_grey(static_cast<double>(ink_sum) / ink), xterm_grey(static_cast<double>(paper_sum) / (8 - ink)),
                  utf8(0x2800 + dots).c_str());
    }
    lines.push_back(line.done());
  }
  return lines;
}
}  // namespace

int xterm_grey(double level) {
  const double grey = 255 - 17 * level;
  if (grey < 4) return 16;
  if (grey > 246.5) return 231;
  const int step = static_cast<int>(std::lround((grey - 8) / 10));
  return 232 + std::clamp(step, 0, 23);
}

PanelView choose_panel_view(int cols, int rows, int keep_rows, PanelViewMode mode) {
  const int avail = rows - keep_rows;
  if (mode == PanelViewMode::Off) return {};
  if (mode != PanelViewMode::Compact && cols >= kFullCols && avail >= kFullRows)
    return {kFullCols, kFullRows, PanelStyle::Braille};
  // Half-block cells are about square pixels: cols : 2 × rows = 4 : 3.
  int w = std::min(cols, avail * 8 / 3);
  int h = std::min(avail, static_cast<int>(std::lround(w * 3 / 8.0)));
  if (w < kMinCols || h < kMinRows) return {};
  return {w, h, PanelStyle::HalfBlocks};
}

std::vector<std::string> render_panel(const LcdPanel::Picture& picture, const PanelView& view) {
  if (view.cols <= 0 || view.rows <= 0) return {};
  return view.style == PanelStyle::Braille ? braille(picture) : half_blocks(picture, view);
}

}  // namespace sim::cli
