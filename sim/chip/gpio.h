// I/O ports A to G and the external interrupt logic (window 0x01d20000).
// Wires in: the level each board device drives onto a pin (an undriven pin is pulled
// high by the board). Wires out: the level of every output pin (to the LEDs, the L3
// bus, the chip selects), and the EINT0..7 requests to the interrupt controller
// (EINT0..3 on their own sources, EINT4..7 through EXTINTPND on the shared one), each
// an edge (eint_edge) and a level (eint_level).
//
// PCONx selects each pin's use: ports A and B one bit per pin (0 output, 1 its bus
// function); ports C, D, E and G two bits (00 input, 01 output, 10 and 11 functions,
// 11 on port G being EINTn); port F two bits for PF0..4 and three for PF5..8. A pin
// configured as an output reads back its latch; any other pin reads its level.
// EXTINT gives each EINT line its trigger: 000 low level, 001 high level, 01x falling
// edge, 10x rising edge, 11x both edges; a line whose pin is not in its EINT function
// stays high. Not modelled: pull-up strength (PUPx and SPUCR are stored only).
#pragma once
#include <memory>
#include <vector>

#include "sim/core/device.h"
#include "sim/core/wire.h"

namespace sim {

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
  static constexpr int kEintLines = 5;  // EINT0, EINT1, EINT2, EINT3 and the shared EINT4567
  static constexpr int kEint4567 = 4;
  explicit Gpio(Diagnostics& diag);

  // The interrupt requests: an edge the line's trigger saw, and a level it holds.
  Pulse& eint_edge(int line) { return eint_edge_[line]; }
  Wire& eint_level(int line) { return eint_level_[line]; }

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

  // Wires that follow a pin as the registers and the drives change it: its level, and
  // whether it is in function `function` (numbered as function() returns them).
  Wire& pin_level(Port port, int pin) { return pin_wire(port, pin, kLevel); }
  Wire& pin_function(Port port, int pin, int function) { return pin_wire(port, pin, function); }

 protected:
  std::uint32_t on_read(int index) override;
  void reset_state() override;
  void after_restore() override { hold_pins(); }
  void update() override;

 private:
  static constexpr int kLevel = -1;
  static constexpr std::size_t kMaxPinWires = 64;
  struct PinWire {
    Port port;
    int pin, function;  // kLevel: the pin's level
    Wire wire;
  };
  Wire& pin_wire(Port port, int pin, int function);
  bool pin_value(const PinWire& w) const;
  void hold_pins();
  bool eint_line(int n) const;
  Pulse eint_edge_[kEintLines];
  Wire eint_level_[kEintLines];
  std::vector<std::unique_ptr<PinWire>> pins_;
};

}  // namespace sim
