// The LCD panel drawn as text for a terminal, in the 256-colour greys of xterm. Pure
// functions: the terminal control that places and refreshes the view is PanelScreen's.
//
// Full view: braille, one dot per pixel (160 × 60 cells), a cell's dots the pixels of
// level 8 and darker, drawn in the mean grey of those pixels on the mean grey of the
// others. Text view: one cell per 8 × 16 pixels, a character cell of the font (40 × 15),
// or in a terminal of 100 columns or more as many cells of the panel's shape as fit
// beside the board's lights (up to 160 × 60): the text the firmware drew (screen_text.h)
// as the terminal's own characters at their places, double-size text in bold, and
// around it the picture in half blocks (each cell the mean grey of its upper and of its
// lower half). Compact view: half blocks, each cell two stacked pixels (about square),
// each the mean of the panel's pixels it covers, at the largest size of the panel's 4:3
// shape that fits (45 × 17 cells in an 80 × 24 terminal with 7 rows kept free): the
// shapes, but no text a person can read.
#pragma once
#include <string>
#include <vector>

#include "sim/board/lcd_panel.h"

namespace sim::cli {

enum class PanelStyle { HalfBlocks, Braille, Text };
enum class PanelViewMode { Auto, Text, Compact, Full, Off };

// The modes by their names on the command line: auto, text, compact, full, off.
const std::vector<std::string>& panel_view_mode_names();
// The mode of one of those names (Auto for any other).
PanelViewMode panel_view_mode(const std::string& name);

struct PanelView {
  int cols = 0, rows = 0;  // 0: no view
  PanelStyle style = PanelStyle::HalfBlocks;
  bool operator==(const PanelView&) const = default;
};

inline constexpr int kFullCols = LcdPanel::kWidth / 2, kFullRows = LcdPanel::kHeight / 4;
inline constexpr int kTextCols = LcdPanel::kWidth / 8, kTextRows = LcdPanel::kHeight / 16;
// The columns the board's lights take beside the panel (two more between them), and the
// terminal width from which the text view grows into the room left beside them.
inline constexpr int kLightsCols = 20, kGrowCols = 100;

// The view for a terminal of `cols` × `rows` that leaves `keep_rows` rows below it:
// Auto takes the full view when it fits, below that (where the pixels are too few to
// read) the text view (larger from kGrowCols columns on), and the compact one in a
// terminal too small for that; Full and Text fall back the same way; a terminal too
// small for 8 × 3 cells gets none.
PanelView choose_panel_view(int cols, int rows, int keep_rows, PanelViewMode mode);

// `view.rows` lines, each exactly `view.cols` cells wide and ending in a colour reset.
std::vector<std::string> render_panel(const LcdPanel::Picture& picture, const PanelView& view);

// The xterm colour (16, 232..255 or 231) nearest to the grey of a panel level 0..15.
int xterm_grey(double level);

}  // namespace sim::cli
