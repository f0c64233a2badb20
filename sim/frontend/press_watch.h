// Whether the firmware took the presses a script makes. A keypad key's press is taken
// when the CPU enters the keypad's interrupt, EINT1, while the key is down. A push
// button's is taken when its pin (PG6 left, PG7 right) is not an output at some moment
// while the button is down: the device's gallery and recorder read the buttons by
// polling, and a pin left as an output reads back its own latch, so that the firmware
// cannot see the button at all (an interrupt on EINT6/EINT7 needs the pin in its EINT
// function, not an output, too).
//
// It only looks: listeners on the board's lines and on the CPU's exceptions, none of
// which changes the run. Whatever it decides follows from the board's state at each of
// its changes, not from when whoever runs the board looks, so it is the same however the
// run is cut into slices.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "sim/board/s3cev40.h"
#include "sim/frontend/script.h"

namespace sim::frontend {

// A press that went down and up without the firmware taking it.
struct MissedPress {
  int line;  // of the step that pressed it
  Contact contact;
  Picos let_go;     // the instant it was let go
  std::string why;  // what kept the firmware from it, when that is known; "" otherwise
};

class PressWatch {
 public:
  explicit PressWatch(Board& board);

  // The contact has just closed, by the step on `line` (a contact already watched goes on
  // as it was).
  void pressed(const Contact& c, int line);
  // The contact is let go at `let_go` and settled open at `settled` (now or later).
  void released(const Contact& c, Picos let_go, Picos settled);
  // The presses that have settled open by `now` and that the firmware did not take; each
  // is given once.
  std::vector<MissedPress> missed(Picos now);

 private:
  struct State;
  std::shared_ptr<State> s_;  // shared with the board's listeners, which outlive this
};

}  // namespace sim::frontend
