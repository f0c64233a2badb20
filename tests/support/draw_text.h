// Text painted on a panel picture as the firmware's lcd driver paints it: each
// character a whole cell of the device's font (the glyph in one grey, the rest white),
// at 8x16 or at twice the size.
#pragma once
#include <string>

#include "lib/device_font.h"
#include "sim/board/lcd_panel.h"

namespace test {

inline void draw_text(sim::LcdPanel::Picture& p, int x, int y, int scale, std::uint8_t level, const std::string& s) {
  for (unsigned char ch : s) {
    for (int r = 0; r < 16 * scale; ++r)
      for (int c = 0; c < 8 * scale; ++c) {
        const bool ink = font[ch * 16 + r / scale] & (0x80 >> (c / scale));
        const int px = x + c, py = y + r;
        if (px < sim::LcdPanel::kWidth && py < sim::LcdPanel::kHeight)
          p[static_cast<std::size_t>(py * sim::LcdPanel::kWidth + px)] = ink ? level : 0;
      }
    x += 8 * scale;
  }
}

}  // namespace test
