// The text on the LCD panel, read back from its pixels: the firmware's lcd driver paints
// each character as a whole cell of its 8x16 font (the glyph in one grey, the rest of
// the cell white), or of the same font at twice the size (16x32), at any position. A
// cell of the panel that is exactly such a glyph is that character. Where cells found
// this way overlap, the ones that stand in a line with more characters win, so that a
// '-' does not also read as a '_' a few rows above it.
//
// The space and every code without a glyph paint an empty cell, so they cannot be seen:
// the gaps between characters of one line are read as spaces, one for each cell's width.
#pragma once
#include <string>
#include <vector>

#include "sim/board/lcd_panel.h"

namespace sim::frontend {

struct ScreenChar {
  int x, y;            // the cell's top-left pixel
  int scale;           // 1: 8x16, 2: 16x32
  unsigned char code;  // the font's code (ISO 8859-1)
  std::uint8_t level;  // the grey it is drawn in
};

struct TextLine {
  int x, y, scale;                // of its first character
  std::vector<ScreenChar> chars;  // left to right
  std::string text;               // UTF-8, gaps as spaces
};

// Every character cell on the panel.
std::vector<ScreenChar> find_characters(const LcdPanel::Picture& picture);
// The characters in lines (one per top row and size), top to bottom, left to right.
std::vector<TextLine> text_lines(const LcdPanel::Picture& picture);
// Just the lines' texts.
std::vector<std::string> screen_text(const LcdPanel::Picture& picture);

// A font code as UTF-8.
std::string utf8_of(unsigned char code);

}  // namespace sim::frontend
