/*
 * Builds the column as a list of lines, each glued from coloured pieces that end by restoring
 * plain text. The digit is drawn first and the LEDs are set beside its rows, then come the keypad,
 * the buttons and the typing target. Clipping is left to the very end, so the code before it need
 * not care about the width.
 */
#include "sim/cli/board_lights.h"

namespace sim::cli {

namespace {
constexpr const char* kPlain = "\x1b[0m";
constexpr const char* kReverse = "\x1b[7m";

std::string seg(bool lit, const char* glyph) {
  std::string s(lit ? kLitColour : kDarkColour);
  s.append(glyph).append(kPlain);
  return s;
}

// The pieces one after the other (appending avoids a false warning of GCC 12 on `+`).
std::string join(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) s.append(p);
  return s;
}

// At most `width` columns of text: escape sequences take none, a UTF-8 character one.
std::string clip(const std::string& line, int width) {
  std::string out;
  int shown = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b') {
      // An escape sequence runs to its 'm'; one without an 'm' takes the rest of the line.
      const std::size_t m = line.find('m', i);
      const std::size_t end = m == std::string::npos ? line.size() : m + 1;
      // Copied even when the width is used up, so the code that restores plain text still goes out
      // after a cut glyph.
      out.append(line, i, end - i);
      i = end;
      continue;
    }
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the three bytes of ━ stay together
    // and count as one column.
    std::size_t n = 1;
    while (i + n < line.size() && (static_cast<unsigned char>(line[i + n]) & 0xc0) == 0x80) ++n;
    if (shown < width) out.append(line, i, n);
    ++shown;
    i += n;
  }
  return out;
}
}  // namespace

std::vector<std::string> render_digit(std::uint8_t latch) {
  // Segments are active low: latch 0x9f clears only 0x40 and 0x20, which lights b and c and shows
  // a 1.
  auto on = [latch](std::uint8_t bit) { return !(latch & bit); };
  const bool a = on(0x80), b = on(0x40), c = on(0x20), p = on(0x10), d = on(0x08), e = on(0x04), g = on(0x02),
             f = on(0x01);
  return {
      join({" ", seg(a, "━━━━"), " "}),
      join({seg(f, "┃"), "    ", seg(b, "┃")}),
      join({" ", seg(g, "━━━━"), " "}),
      join({seg(e, "┃"), "    ", seg(c, "┃")}),
      join({" ", seg(d, "━━━━"), " ", seg(p, "●")}),
  };
}

std::vector<std::string> board_lights(std::uint8_t latch, bool left_led, bool right_led, bool to_uart, int width) {
  const std::vector<std::string> digit = render_digit(latch);
  const std::string beside[5] = {"    LEDs", join({"    ", seg(left_led, left_led ? "●" : "○"), " left"}),
                                 join({"    ", seg(right_led, right_led ? "●" : "○"), " right"}), "", ""};
  std::vector<std::string> out;
  // The fifth row has the point as an extra column and nothing beside it, so it gets no padding.
  for (std::size_t i = 0; i < digit.size(); ++i) out.push_back(join({" ", digit[i], i == 4 ? "" : "  ", beside[i]}));
  // The keypad's rows as on the board (key 4 × row + column); the keys above 9 are typed as letters.
  out.push_back("Keypad keys, typed:");
  for (int row = 0; row < 4; ++row) {
    std::string line;
    for (int col = 0; col < 4; ++col) {
      const int key = 4 * row + col;
      std::string cell(key < 10 ? " " : "");
      cell.append(std::to_string(key));
      if (key >= 10) cell.append(1, '=').append(1, static_cast<char>('a' + key - 10));
      // Five columns per key keep the rows aligned: " 8   " stands above "12=c ".
      cell.resize(5, ' ');
      line.append(cell);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
  }
  out.push_back("z or ←  left button");
  out.push_back("x or →  right button");
  if (to_uart) {
    out.push_back(join({kReverse, "TYPING INTO UART0", kPlain}));
    out.push_back("Tab  back to the keys");
  } else {
    out.push_back("Tab  type into UART0");
  }
  out.push_back("Ctrl-C  quit");
  for (std::string& line : out) line = clip(line, width);
  return out;
}

}  // namespace sim::cli
