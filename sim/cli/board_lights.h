// The board's lights as terminal text, drawn beside the panel in an interactive run:
// the seven-segment digit segment by segment (so any pattern shows as the latch lights
// it), the two LEDs, and the keys that work the board.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim::cli {

// What the latch lights, as five lines of six columns; lit segments in bold, dark ones
// dimmed. A 0 bit lights its segment: A 0x80, B 0x40, C 0x20, point 0x10, D 0x08,
// E 0x04, G 0x02, F 0x01.
std::vector<std::string> render_digit(std::uint8_t latch);

// The column beside the panel: the digit, the LEDs, the key map; each line at most
// `width` columns of text.
std::vector<std::string> board_lights(std::uint8_t latch, bool left_led, bool right_led, int width);

}  // namespace sim::cli
