// I/O ports A to G and the external interrupt logic (window 0x01d20000).
// Wires in: the level each board device drives onto a pin (an undriven pin is pulled
// high by the board). Wires out: the level of every output pin (to the LEDs, the L3
// bus, the chip selects), and the EINT0..7 requests to the interrupt controller
// (EINT0..3 on their own sources, EINT4..7 through EXTINTPND on the shared one).
//
// PCONx selects each pin's use: ports A and B one bit per pin (0 output, 1 its bus
// function); ports C, D, E and G two bits (00 input, 01 output, 10 and 11 functions,
// 11 on port G being EINTn); port F two bits for PF0..4 and three for PF5..8. A pin
// configured as an output reads back its latch; any other pin reads its level.
// EXTINT gives each EINT line its trigger: 000 low level, 001 high level, 01x falling
// edge, 10x rising edge, 11x both edges; a line whose pin is not in its EINT function
// stays high. Not modelled: pull-up strength (PUPx and SPUCR are stored only).
#pragma once
#include <functional>

#include "sim/core/device.h"

namespace sim {

class Interrupts;

enum class Port : int { A = 0, B, C, D, E, F, G };
inline constexpr int kPortCount = 7;
inline constexpr int kPortPins[kPortCount] = {10, 11, 16, 8, 9, 9, 8};

struct GpioState {
  std::uint32_t reg[22];
  std::uint32_t driven[kPortCount];  // pins a board device drives
  std::uint32_t input[kPortCount];   // the levels it drives them to
  std::uint32_t eint_lines;          // last level seen on each EINT line
};

class Gpio : public DeviceWithState<GpioState> {
 public:
  static constexpr std::uint32_t kBase = 0x01d20000;
  Gpio(Interrupts& interrupts, Diagnostics& diag);

  // Board side: drive a pin to a level, or let go of it.
  void drive(Port port, int pin, bool level);
  void release(Port port, int pin);

  // The pin's function field: 0 input, 1 output, 2.. functions (ports A and B: 0 output,
  // 1 function, reported here as 1 output and 2 function).
  int function(Port port, int pin) const;
  bool is_output(Port port, int pin) const { return function(port, pin) == 1; }
  // The level on the pin: the latch for an output, else what drives it (high if nothing).
  bool level(Port port, int pin) const;
  std::uint32_t latch(Port port) const;

  // Called after every change of a port's outputs or configuration.
  void on_change(std::function<void(Port)> f) { listeners_.push_back(std::move(f)); }

 protected:
  std::uint32_t on_read(int index) override;
  void on_write(int index, std::uint32_t before) override;
  void reset_state() override { s.eint_lines = 0xff; }
  void update() override;

 private:
  bool eint_line(int n) const;
  Interrupts& interrupts_;
  std::vector<std::function<void(Port)>> listeners_;
};

}  // namespace sim
