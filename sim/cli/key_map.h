// What keys typed on the host's terminal mean on the board. Typing goes either to the
// board's keys or to UART0's receiver; Tab switches between the two.
//
//   to the keys:  0-9, a-f (or A-F)   keypad keys 0 to 15
//                 z, left arrow       left push button
//                 x, right arrow      right push button
//                 Tab                 typing goes to UART0 from now on
//   to UART0:     every character as typed, but Tab, which goes back to the keys
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sim::cli {

enum class Typing { ToKeys, ToUart };

struct TypedKey {
  enum Kind { Key, LeftButton, RightButton, UartByte, Switched, Unmapped } kind;
  int key = 0;    // Key: 0..15
  char byte = 0;  // UartByte, Unmapped: the character
};

struct KeyMapResult {
  std::vector<TypedKey> keys;
  std::size_t used;  // bytes taken; the rest starts an escape sequence still arriving
  Typing typing;     // where typing goes after these keys
};

KeyMapResult map_typed(std::string_view bytes, Typing typing);

// The map as shown on the screen, one line.
std::string key_map_help();

}  // namespace sim::cli
