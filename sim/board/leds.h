// The board's two LEDs: the left one on PB9, the right one on PB10, each lit while its
// pin is an output driven low. No state of its own: each query reads the port.
#pragma once

namespace sim {

class Gpio;

class Leds {
 public:
  explicit Leds(const Gpio& gpio) : gpio_(gpio) {}
  bool left() const { return lit(9); }
  bool right() const { return lit(10); }

 private:
  bool lit(int pin) const;
  const Gpio& gpio_;
};

}  // namespace sim
