#include "sim/cli/board_lights.h"

namespace sim::cli {

namespace {
constexpr const char* kLit = "\x1b[1m";
constexpr const char* kDark = "\x1b[2m";
constexpr const char* kPlain = "\x1b[0m";

std::string seg(bool lit, const char* glyph) {
  std::string s(lit ? kLit : kDark);
  s.append(glyph).append(kPlain);
  return s;
}

// The pieces one after the other (appending avoids a false warning of GCC 12 on `+`).
std::string join(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) s.append(p);
  return s;
}
}  // namespace

std::vector<std::string> render_digit(std::uint8_t latch) {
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

std::vector<std::string> board_lights(std::uint8_t latch, bool left_led, bool right_led, int width) {
  std::vector<std::string> out;
  for (const std::string& line : render_digit(latch)) out.push_back(join({"  ", line}));
  out.push_back("");
  out.push_back(join({"LEDs  ", seg(left_led, left_led ? "●" : "○"), " left  ", seg(right_led, right_led ? "●" : "○"),
                      " right"}));
  out.push_back("");
  const char* keys[] = {"Keys:", " 0-9 a-f  keypad keys 0-15", " z or ←   left button", " x or →   right button",
                        " Tab      type into UART0", " Ctrl-C   quit"};
  for (const char* k : keys) {
    std::string line = k;
    if (static_cast<int>(line.size()) > width) line.resize(static_cast<std::size_t>(width));
    out.push_back(line);
  }
  return out;
}

}  // namespace sim::cli
