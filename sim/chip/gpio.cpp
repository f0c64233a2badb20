#include "sim/chip/gpio.h"

#include <stdexcept>

namespace sim {

namespace {
enum { PCONA, PDATA, PCONB, PDATB, PCONC, PDATC, PUPC, PCOND, PDATD, PUPD, PCONE, PDATE, PUPE,
       PCONF, PDATF, PUPF, PCONG, PDATG, PUPG, SPUCR, EXTINT, EXTINTPND };
constexpr Register kRegisters[] = {
    {"PCONA", 0x00, 0x3ff, Access::ReadWrite, 0x3ff, 4, Reads::Steady},      {"PDATA", 0x04, 0, Access::ReadWrite, 0x3ff, 4, Reads::Steady},
    {"PCONB", 0x08, 0x7ff, Access::ReadWrite, 0x7ff, 4, Reads::Steady},      {"PDATB", 0x0c, 0, Access::ReadWrite, 0x7ff, 4, Reads::Steady},
    {"PCONC", 0x10, 0x0fff0fff, Access::ReadWrite, 0xffffffff, 4, Reads::Steady},                           {"PDATC", 0x14, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady},
    {"PUPC", 0x18, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady},          {"PCOND", 0x1c, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady},
    {"PDATD", 0x20, 0, Access::ReadWrite, 0xff, 4, Reads::Steady},           {"PUPD", 0x24, 0, Access::ReadWrite, 0xff, 4, Reads::Steady},
    {"PCONE", 0x28, 0, Access::ReadWrite, 0x3ffff, 4, Reads::Steady},        {"PDATE", 0x2c, 0, Access::ReadWrite, 0x1ff, 4, Reads::Steady},
    {"PUPE", 0x30, 0, Access::ReadWrite, 0x1ff, 4, Reads::Steady},           {"PCONF", 0x34, 0, Access::ReadWrite, 0x3fffff, 4, Reads::Steady},
    {"PDATF", 0x38, 0, Access::ReadWrite, 0x1ff, 4, Reads::Steady},          {"PUPF", 0x3c, 0, Access::ReadWrite, 0x1ff, 4, Reads::Steady},
    {"PCONG", 0x40, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady},         {"PDATG", 0x44, 0, Access::ReadWrite, 0xff, 4, Reads::Steady},
    {"PUPG", 0x48, 0, Access::ReadWrite, 0xff, 4, Reads::Steady},            {"SPUCR", 0x4c, 0x4, Access::ReadWrite, 0x7, 4, Reads::Steady},
    {"EXTINT", 0x50, 0, Access::ReadWrite, 0x77777777, 4, Reads::Steady},    {"EXTINTPND", 0x54, 0, Access::WriteOneToClear, 0xf, 4, Reads::Steady},
};
constexpr int kCon[kPortCount] = {PCONA, PCONB, PCONC, PCOND, PCONE, PCONF, PCONG};
constexpr int kDat[kPortCount] = {PDATA, PDATB, PDATC, PDATD, PDATE, PDATF, PDATG};
}  // namespace

Gpio::Gpio(Diagnostics& diag) : DeviceWithState("gpio", kBase, 0x58, kRegisters, diag) {}

void Gpio::reset_state() {
  s.eint_lines = 0xff;
  // The pins' listeners are reset too and take the levels as they are; the interrupt
  // requests are driven anew by update().
  hold_pins();
}

Wire& Gpio::pin_wire(Port port, int pin, int function) {
  for (auto& w : pins_)
    if (w->port == port && w->pin == pin && w->function == function) return w->wire;
  if (pins_.size() == kMaxPinWires) throw std::length_error("gpio: more pin wires than " + std::to_string(kMaxPinWires));
  pins_.push_back(std::unique_ptr<PinWire>(new PinWire{port, pin, function, {}}));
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
  const std::uint32_t con = s.reg[kCon[p]];
  if (port == Port::A || port == Port::B) return (con >> pin) & 1 ? 2 : 1;
  if (port == Port::F && pin >= 5) {
    const int f = (con >> (10 + 3 * (pin - 5))) & 7;
    return f;  // 000 input, 001 output, 010.. functions
  }
  return (con >> (2 * pin)) & 3;
}

bool Gpio::level(Port port, int pin) const {
  const int p = static_cast<int>(port);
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
  s.driven[static_cast<int>(port)] &= ~(1u << pin);
  update();
}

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

bool Gpio::eint_line(int n) const {
  return function(Port::G, n) == 3 ? level(Port::G, n) : true;
}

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
    const int mode = (s.reg[EXTINT] >> (4 * n)) & 7;
    bool event = false, level_active = false;
    if (mode == 0) level_active = !now;
    else if (mode == 1) level_active = now;
    else if (mode <= 3) event = before && !now;
    else if (mode <= 5) event = !before && now;
    else event = before != now;
    s.eint_lines = now ? s.eint_lines | (1u << n) : s.eint_lines & ~(1u << n);

    if (n < 4) {
      if (event) eint_edge_[n].fire();
      eint_level_[n].set(level_active);
    } else if (event || level_active) {
      s.reg[EXTINTPND] |= 1u << (n - 4);
      if (event) eint_edge_[kEint4567].fire();
    }
  }
  bool shared_level = false;
  for (int n = 4; n < 8; ++n) {
    const int mode = (s.reg[EXTINT] >> (4 * n)) & 7;
    if (mode <= 1 && static_cast<int>((s.eint_lines >> n) & 1) == mode) shared_level = true;
  }
  eint_level_[kEint4567].set(shared_level);
}

}  // namespace sim
