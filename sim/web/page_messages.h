// What the board's page may ask of the board, one WebSocket text message each, as a
// JSON object with a "type":
//
//   {"type": "key", "key": 0..15, "down": true|false}        a keypad key, by its scan code
//   {"type": "button", "button": "left"|"right", "down": b}  a push button
//   {"type": "uart", "text": "..."}                          characters into UART0's receiver
//   {"type": "pause"}, {"type": "resume"}, {"type": "reset"}
//   {"type": "speed", "mode": "realtime"|"fast"}
//   {"type": "input-log"}                                    the input log of the run so far
//   {"type": "back", "seconds": S}                           the board S emulated seconds back (S > 0)
//   {"type": "go-to", "seconds": T}                          the board back at emulated second T (T >= 0)
//   {"type": "registers", "device": "UART0"}                 the device's registers, as they change ("" none)
//
// "back" and "go-to" go back in the board's history (--history), as far as it reaches. A
// page watches the registers of one device at a time, named in at most kMaxDeviceName
// bytes; the board says which names it has.
// Anything else is refused with the reason, and never acted on: text that is not JSON, a
// type not listed, a field missing, of the wrong kind, out of range or not listed for
// that type, a text longer than kMaxUartText bytes or with a character past U+00FF (the
// UART carries bytes; the page's characters up to U+00FF are those bytes).
#pragma once
#include <string>
#include <string_view>
#include <variant>

#include "sim/board/push_buttons.h"

namespace sim::web {

struct KeyChange {
  int key;
  bool down;
};
struct ButtonChange {
  Button button;
  bool down;
};
struct UartInput {
  std::string bytes;
};
struct Pause {};
struct Resume {};
struct Reset {};
struct SetSpeed {
  bool realtime;
};
struct InputLogWanted {};
struct Rewind {
  double seconds;
  bool back;  // seconds back from now; otherwise the instant to go to
};

struct WatchRegisters {
  std::string device;  // "" none
};

using PageCommand = std::variant<KeyChange, ButtonChange, UartInput, Pause, Resume, Reset, SetSpeed, InputLogWanted,
                                 Rewind, WatchRegisters>;

struct Refusal {
  std::string reason;
};

inline constexpr std::size_t kMaxUartText = 256;
inline constexpr std::size_t kMaxDeviceName = 32;

std::variant<PageCommand, Refusal> parse_page_message(std::string_view text);

}  // namespace sim::web
