// The input script of `s3cev40-sim --script FILE`: timed steps in emulated time, one a
// line, the way a CI job drives a board on a bench. A line is an optional time, then a
// step; `#` starts a comment; texts are in double quotes with the escapes \n \r \t \\ \"
// and \xHH.
//
//   at 2.5s ...          at that instant from power-on (not before the step above it)
//   after 100ms ...      that long after the step above it was carried out
//   ...                  no time: right after the step above it
//
//   key 5 down | key 5 up                        keypad key 0..15 (scan code, decimal)
//   button left down | button right up           the push buttons
//   press key 5 for 200ms                        down, and up that long later
//   press button right for 0.5s
//   ... bounce 5 over 10ms                       any of the above with contact bounce: each
//                                                change makes 5 transitions in 10 ms, then settles
//   send "1234\r"                                characters into UART0's receiver (at most
//                                                the 4096 its input queue holds)
//   wait for "Listo" within 2s                   until UART0 sends the text (counted from the end
//                                                of the text the last wait found)
//   wait screen-text "Menu Principal" within 5s  until a line of text on the panel holds the text
//   wait screen menu.png within 5s               until the panel equals that PNG
//   expect uart "banner" | expect no uart "ERROR"   the text was / was never sent so far
//   expect digit 8 | expect digit off | expect digit "segments A B"   the seven-segment digit
//   expect led left on | expect led right off
//   expect display on | expect display off
//   expect screen menu.png                       the panel equals that PNG
//   expect screen-text "Lista de canciones"      a line of text on the panel holds the text
//   screenshot shot.png                          the panel to a PNG
//   snapshot menu.snap                           the whole board to a snapshot file
//   end                                          the run ends here
//
// Durations are a number and a unit, no space: 2s, 2.5s, 100ms, 250us. A press's release
// happens by itself; the step's instant is its start. Every wait has its `within`,
// counted from the instant the wait begins; it fails when that has passed. A wait's
// instant is when it ended: when the text arrived, or the instant of the frame that showed
// the panel as waited for (at once when the panel already shows it). An `at` whose instant
// has passed by then (a wait ended later) runs at once.
//
// The digit's value is one it can show (the hexadecimal digits, their point, and any other
// pattern as its lit segments in the order A B C D E F G P). The PNGs `expect screen` and
// `wait screen` name are read when the script is loaded: each must be a 320x240 picture
// in the panel's sixteen greys, as `screenshot` writes them (one that a screenshot step
// above writes is read when the step comes).
//
// A press of a key that goes down and up again without the firmware taking the keypad's
// interrupt (EINT1) while the key is down, or of a push button while its pin (PG6, PG7)
// is an output all the while, so that the firmware cannot read it, is reported as a
// warning; it does not fail the run.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/board/contacts.h"
#include "sim/core/types.h"

namespace sim::frontend {

// Far longer than any hand-written script; a script file longer than that is refused.
inline constexpr std::size_t kMaxScriptBytes = 16u << 20;

// A keypad key (0..15) or a push button (0 left, 1 right).
struct Contact {
  enum Kind { Key, Button } kind;
  int number;
  bool operator==(const Contact&) const = default;
};

namespace step {
struct Change {
  Contact contact;
  bool down;
  Bounce bounce;
};
struct Press {
  Contact contact;
  Picos length;
  Bounce bounce;
};
struct Send {
  std::string text;
};
struct WaitFor {
  std::string text;
  Picos within;
};
struct WaitScreenText {
  std::string text;
  Picos within;
};
struct WaitScreen {
  std::string png;
  Picos within;
};
struct ExpectUart {
  std::string text;
  bool seen;
};
struct ExpectDigit {
  std::string shows;
};  // as BoardStatus::segments_show; "" dark
struct ExpectLed {
  bool left;
  bool lit;
};
struct ExpectDisplay {
  bool on;
};
struct ExpectScreen {
  std::string png;
};
struct ExpectScreenText {
  std::string text;
};
struct Screenshot {
  std::string png;
};
struct Snapshot {
  std::string file;
};
struct End {};
}  // namespace step

using Action = std::variant<step::Change, step::Press, step::Send, step::WaitFor, step::WaitScreenText,
                            step::WaitScreen, step::ExpectUart, step::ExpectDigit, step::ExpectLed, step::ExpectDisplay,
                            step::ExpectScreen, step::ExpectScreenText, step::Screenshot, step::Snapshot, step::End>;

struct Step {
  enum class When { Next, At, After };
  int line;
  When when;
  Picos picos;  // At: from power-on; After: from the step above
  Action action;
  std::string text;  // the line as written, without its time and comment
};

struct Script {
  std::vector<Step> steps;
};

struct ScriptError {
  int line;
  std::string message;  // what was expected, and what was found
};

// The whole script, or the first line that does not parse.
std::variant<Script, ScriptError> parse_script(std::string_view text);

// "2.5s", "100ms", "250us" in picoseconds.
std::optional<Picos> parse_duration(std::string_view word);
// A duration as a person reads it: "2.5s", "100ms".
std::string format_duration(Picos duration);

}  // namespace sim::frontend
