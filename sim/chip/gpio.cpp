/*
 * Models the port pins and derives the external interrupt requests from them. A pin's level comes
 * from its output latch, from what the board drives, or is high by default, and level() is the one
 * place that decides it. drive() and release() record the board's side and call update(), which
 * refreshes the pin wires first and then compares each EINT line with its last seen level to
 * produce edges, levels and pending bits. The register table is turned into per-port and per-pin
 * lookups at compile time.
 */
#include "sim/chip/gpio.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace sim {

namespace {
constexpr Access RW = Access::ReadWrite;
// The configuration registers: one field per pin, in pin order (ports A and B one bit,
// port F two bits for PF0..4 and three for PF5..8, the others two bits).
SIM_FIELDS(kPcona, (PA, 0, 1, 1, RW, 10));
SIM_FIELDS(kPconb, (PB, 0, 1, 1, RW, 11));
// The pins are split into groups because their reset values differ, but the two-bit fields run on
// without a gap: PC10 is the third of PC8_13, at bits 21..20.
SIM_FIELDS(kPconc,
    (PC0_5, 0, 2, 3, RW, 6), (PC6_7, 12, 2, 0, RW, 2), (PC8_13, 16, 2, 3, RW, 6), (PC14_15, 28, 2, 0, RW, 2));
SIM_FIELDS(kPcond, (PD, 0, 2, 0, RW, 8));
SIM_FIELDS(kPcone, (PE, 0, 2, 0, RW, 9));
// The three-bit fields start at bit 10, so PF7 sits at bits 18..16.
SIM_FIELDS(kPconf, (PF0_4, 0, 2, 0, RW, 5), (PF5_8, 10, 3, 0, RW, 4));
SIM_FIELDS(kPcong, (PG, 0, 2, 0, RW, 8));
// The data and pull-up registers: one bit per pin.
SIM_FIELDS(kPortA, (PA, 0, 1, 0, RW, 10));
SIM_FIELDS(kPortB, (PB, 0, 1, 0, RW, 11));
SIM_FIELDS(kPortC, (PC, 0, 1, 0, RW, 16));
SIM_FIELDS(kPortD, (PD, 0, 1, 0, RW, 8));
SIM_FIELDS(kPortE, (PE, 0, 1, 0, RW, 9));
SIM_FIELDS(kPortF, (PF, 0, 1, 0, RW, 9));
SIM_FIELDS(kPortG, (PG, 0, 1, 0, RW, 8));
SIM_FIELDS(kSpucr, (SPUCR0, 0), (SPUCR1, 1), (HZ_STOP, 2, 1, 1));
// Three-bit fields placed four bits apart: EINT5's trigger is at bits 22..20.
SIM_FIELDS(kExtint, (EINT, 0, 3, 0, RW, 8, 4));       // EINTn's trigger
SIM_FIELDS(kExtintpnd, (EXTINTPND, 0, 1, 0, RW, 4));  // EINT4..7
SIM_REGISTERS(kGpioRegisters,
    (PCONA, 0x00, kPcona, RW, Reads::Steady),
    (PDATA, 0x04, kPortA, RW, Reads::Steady),
    (PCONB, 0x08, kPconb, RW, Reads::Steady),
    (PDATB, 0x0c, kPortB, RW, Reads::Steady),
    (PCONC, 0x10, kPconc, RW, Reads::Steady),
    (PDATC, 0x14, kPortC, RW, Reads::Steady),
    (PUPC, 0x18, kPortC, RW, Reads::Steady),
    (PCOND, 0x1c, kPcond, RW, Reads::Steady),
    (PDATD, 0x20, kPortD, RW, Reads::Steady),
    (PUPD, 0x24, kPortD, RW, Reads::Steady),
    (PCONE, 0x28, kPcone, RW, Reads::Steady),
    (PDATE, 0x2c, kPortE, RW, Reads::Steady),
    (PUPE, 0x30, kPortE, RW, Reads::Steady),
    (PCONF, 0x34, kPconf, RW, Reads::Steady),
    (PDATF, 0x38, kPortF, RW, Reads::Steady),
    (PUPF, 0x3c, kPortF, RW, Reads::Steady),
    (PCONG, 0x40, kPcong, RW, Reads::Steady),
    (PDATG, 0x44, kPortG, RW, Reads::Steady),
    (PUPG, 0x48, kPortG, RW, Reads::Steady),
    (SPUCR, 0x4c, kSpucr, RW, Reads::Steady),
    (EXTINT, 0x50, kExtint, RW, Reads::Steady),
    (EXTINTPND, 0x54, kExtintpnd, Access::WriteOneToClear, Reads::Steady));
// Each port's register named `prefix` and the port's letter.
consteval std::array<int, kPortCount> per_port(std::string_view prefix) {
  // Finds each row by its name, so the lookup follows the table if rows move: for "PCON" and port
  // C it looks up PCONC.
  std::array<int, kPortCount> out{};
  for (int p = 0; p < kPortCount; ++p) out[p] = register_index(kGpioRegisters, NameOf(prefix, 'A' + p).text);
  return out;
}
constexpr auto kCon = per_port("PCON"), kDat = per_port("PDAT");

// Each pin's field of its port's configuration register, pin by pin through the fields.
constexpr int kMaxPins = 16;
// Relies on the fields being listed in pin order. For port F, pins 0..4 get shifts 0, 2, 4, 6, 8
// and pins 5..8 get 10, 13, 16, 19; entries past a port's last pin stay empty.
consteval std::array<Field, kMaxPins> pin_fields(const Register& pcon) {
  std::array<Field, kMaxPins> out{};
  unsigned pin = 0;
  for (const Field& f : pcon.fields)
    for (unsigned i = 0; i < f.count; ++i) out[pin++] = {f.name, static_cast<std::uint8_t>(f.shift(i)), f.bits};
  return out;
}
consteval std::array<std::array<Field, kMaxPins>, kPortCount> pin_fields() {
  std::array<std::array<Field, kMaxPins>, kPortCount> out{};
  for (int p = 0; p < kPortCount; ++p) out[p] = pin_fields(kGpioRegisters[kCon[p]]);
  return out;
}
constexpr auto kPinFunction = pin_fields();
constexpr int pins(const Register& r) {
  int n = 0;
  for (const Field& f : r.fields) n += f.count;
  return n;
}
// function() and on_read() index by pin number, so a table that disagrees with kPortPins has to
// fail the build.
static_assert(
    [] {
      for (int p = 0; p < kPortCount; ++p)
        if (pins(kGpioRegisters[kCon[p]]) != kPortPins[p] || pins(kGpioRegisters[kDat[p]]) != kPortPins[p])
          return false;
      return true;
    }(),
    "each port's registers have a field for each of its pins");
}  // namespace

Gpio::Gpio(Diagnostics& diag) : DeviceWithState("gpio", kBase, 0x58, kGpioRegisters, diag) {}

void Gpio::reset_state() {
  // All lines count as high, which is also what eint_line() gives for a pin outside its EINT
  // function, so such a pin shows no false edge after reset.
  s.eint_lines = 0xff;
  // The pins' listeners are reset too and take the levels as they are; the interrupt
  // requests are driven anew by update().
  hold_pins();
}

// Returns the existing wire for the same port, pin and function, or makes one. Each wire has its
// own allocation, so references handed out earlier stay valid when the vector grows.
Wire& Gpio::pin_wire(Port port, int pin, int function) {
  for (auto& w : pins_)
    if (w->port == port && w->pin == pin && w->function == function) return w->wire;
  // The limit matches the 64-bit mask in which update() marks the changed wires.
  if (pins_.size() == kMaxPinWires)
    throw std::length_error("gpio: more pin wires than " + std::to_string(kMaxPinWires));
  pins_.push_back(std::unique_ptr<PinWire>(new PinWire{port, pin, function, {}}));
  // A new wire starts at the pin's present value, so the next update() reports only a real change.
  pins_.back()->wire.hold(pin_value(*pins_.back()));
  return pins_.back()->wire;
}

bool Gpio::pin_value(const PinWire& w) const {
  return w.function == kLevel ? level(w.port, w.pin) : function(w.port, w.pin) == w.function;
}

void Gpio::hold_pins() {
  for (auto& w : pins_) w->wire.hold(pin_value(*w));
}

int Gpio::function(Port port, int pin) const {
  const int p = static_cast<int>(port);
  const int f = static_cast<int>(kPinFunction[p][pin].get(s.reg[kCon[p]]));
  // Ports A and B use 0 for output and 1 for function; shifting them to 1 and 2 lets is_output()
  // test for 1 on every port.
  if (port == Port::A || port == Port::B) return f ? 2 : 1;
  return f;  // 0 input, 1 output, 2.. functions
}

bool Gpio::level(Port port, int pin) const {
  const int p = static_cast<int>(port);
  // The latch wins over a board drive on an output pin. The drive stays recorded and shows once
  // the pin is no longer an output.
  if (is_output(port, pin)) return (s.reg[kDat[p]] >> pin) & 1;
  if ((s.driven[p] >> pin) & 1) return (s.input[p] >> pin) & 1;
  return true;
}

std::uint32_t Gpio::latch(Port port) const { return s.reg[kDat[static_cast<int>(port)]]; }

void Gpio::drive(Port port, int pin, bool high) {
  const int p = static_cast<int>(port);
  s.driven[p] |= 1u << pin;
  s.input[p] = high ? s.input[p] | (1u << pin) : s.input[p] & ~(1u << pin);
  update();
}

void Gpio::release(Port port, int pin) {
  // The old level stays in s.input, where level() ignores it until the pin is driven again.
  s.driven[static_cast<int>(port)] &= ~(1u << pin);
  update();
}

// A data register reads the pins, not the stored word; latch() gives the stored word.
std::uint32_t Gpio::on_read(int index) {
  for (int p = 0; p < kPortCount; ++p) {
    if (index != kDat[p]) continue;
    std::uint32_t v = 0;
    for (int pin = 0; pin < kPortPins[p]; ++pin)
      if (level(static_cast<Port>(p), pin)) v |= 1u << pin;
    return v;
  }
  return s.reg[index];
}

bool Gpio::eint_line(int n) const { return function(Port::G, n) == 3 ? level(Port::G, n) : true; }

void Gpio::update() {
  // The pins first, all settled before anyone hears of one.
  std::uint64_t changed = 0;
  for (std::size_t i = 0; i < pins_.size(); ++i)
    if (pins_[i]->wire.hold(pin_value(*pins_[i]))) changed |= std::uint64_t{1} << i;
  for (std::size_t i = 0; changed; ++i, changed >>= 1)
    if (changed & 1) pins_[i]->wire.notify();

  for (int n = 0; n < 8; ++n) {
    const bool now = eint_line(n);
    const bool before = (s.eint_lines >> n) & 1;
    const int mode = static_cast<int>(get(EXTINT.EINT, static_cast<unsigned>(n)));
    bool event = false, level_active = false;
    // Modes 2 and 3 trigger on a falling edge, 4 and 5 on a rising one, 6 and 7 on both. Only
    // modes 0 and 1 can hold a level.
    if (mode == 0)
      level_active = !now;
    else if (mode == 1)
      level_active = now;
    else if (mode <= 3)
      event = before && !now;
    else if (mode <= 5)
      event = !before && now;
    else
      event = before != now;
    // Stored only after the comparison above, as the starting point for the next update().
    s.eint_lines = now ? s.eint_lines | (1u << n) : s.eint_lines & ~(1u << n);

    if (n < 4) {
      if (event) eint_edge_[n].fire();
      eint_level_[n].set(level_active);
    } else if (event || level_active) {
      // The pending bit is only ever set here. While a level trigger stays active, each update()
      // sets it again, even if software has cleared it.
      put(EXTINTPND.EXTINTPND, 1, static_cast<unsigned>(n - 4));
      if (event) eint_edge_[kEint4567].fire();
    }
  }
  bool shared_level = false;
  for (int n = 4; n < 8; ++n) {
    const int mode = static_cast<int>(get(EXTINT.EINT, static_cast<unsigned>(n)));
    // Mode 0 is active at level 0 and mode 1 at level 1, so comparing the level with the mode
    // covers both. The shared level follows the lines themselves, not EXTINTPND.
    if (mode <= 1 && static_cast<int>((s.eint_lines >> n) & 1) == mode) shared_level = true;
  }
  eint_level_[kEint4567].set(shared_level);
}

}  // namespace sim
