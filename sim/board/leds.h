// The board's two LEDs: the left one on PB9, the right one on PB10, each lit while its
// pin is an output driven low. No state of its own: each query reads the port.
#pragma once
#include "sim/core/wire.h"

namespace sim {

class Leds {
 public:
  // Each LED's pin: high while it is an output, and its level.
  struct Pin {
    Input output, level;
  };
  Pin& left_pin() { return left_; }
  Pin& right_pin() { return right_; }
  bool left() const { return lit(left_); }
  bool right() const { return lit(right_); }

 private:
  static bool lit(const Pin& p) { return p.output.level() && !p.level.level(); }
  Pin left_, right_;
};

}  // namespace sim
