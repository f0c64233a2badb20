// The board's lights as terminal text, drawn beside the panel in an interactive run:
// the seven-segment digit segment by segment (so any pattern shows as the latch lights
// it), the two LEDs, the keypad as it is typed, and where typing goes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim::cli {

// The colour codes of a lit segment or LED (bold bright red) and of a dark one (dim grey).
inline constexpr const char* kLitColour = "\x1b[1;91m";
inline constexpr const char* kDarkColour = "\x1b[22;38;5;238m";

// What the latch lights, as five lines of six columns. A 0 bit lights its segment:
// A 0x80, B 0x40, C 0x20, point 0x10, D 0x08, E 0x04, G 0x02, F 0x01.
std::vector<std::string> render_digit(std::uint8_t latch);

// The column beside the panel: the digit with the LEDs beside it, the keypad's sixteen
// keys in their rows with what to type for each, the buttons, and where typing goes
// (`to_uart`: Tab has sent it to UART0); each line at most `width` columns of text.
std::vector<std::string> board_lights(std::uint8_t latch, bool left_led, bool right_led, bool to_uart, int width);

}  // namespace sim::cli
