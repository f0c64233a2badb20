#include "sim/frontend/press_watch.h"

#include <optional>

#include "sim/board/keypad.h"
#include "sim/board/push_buttons.h"
#include "sim/chip/gpio.h"
#include "sim/chip/interrupts.h"
#include "sim/core/wire.h"

namespace sim::frontend {

namespace {
constexpr int kOutput = 1;              // Gpio::function() of a pin that is an output
constexpr int kButtonPins[2] = {6, 7};  // PG6 the left button, PG7 the right one
constexpr std::uint32_t kKeypadMasks = irq::kGlobal | 1u << irq::EINT1;
}  // namespace

struct PressWatch::State {
  struct Press {
    Contact contact{Contact::Key, 0};
    int line = 0;
    std::optional<Picos> let_go, settled;  // once its release is asked for
    bool taken = false;
    // A key's, while it was down: EINT1 unmasked at some moment; the interrupt the
    // controller asked the CPU for. When it went down: EINT1 masked; never unmasked
    // since power-on.
    bool unmasked = false, requested = false, went_down_masked = false, masked_since_power_on = false;
  };

  explicit State(Board& b)
      : board(b),
        output{&b.gpio().pin_function(Port::G, kButtonPins[0], kOutput),
               &b.gpio().pin_function(Port::G, kButtonPins[1], kOutput)} {}

  bool down(const Contact& c) const {
    return c.kind == Contact::Key ? (board.keypad().keys_down() >> c.number & 1) != 0
                                  : board.push_buttons().down(static_cast<Button>(c.number));
  }

  // At each change of a contact, of a button's pin or of the interrupt controller: what
  // each press still down could have reached.
  void look() {
    const Interrupts& ic = board.interrupts();
    const bool unmasked = !(ic.mask() & kKeypadMasks);
    ever_unmasked = ever_unmasked || unmasked;
    if (presses.empty()) return;
    const bool requested = (ic.irq() && ic.irq_source() == irq::EINT1) || (ic.fiq() && ic.fiq_source() == irq::EINT1);
    for (Press& p : presses) {
      if (p.taken || !down(p.contact)) continue;
      if (p.contact.kind == Contact::Button) {
        p.taken = !output[p.contact.number]->level();
      } else {
        p.unmasked = p.unmasked || unmasked;
        p.requested = p.requested || requested;
      }
    }
  }

  void entered(Exception e) {
    const Interrupts& ic = board.interrupts();
    const int source = e == Exception::Irq ? ic.irq_source() : e == Exception::Fiq ? ic.fiq_source() : -1;
    if (source != irq::EINT1) return;
    for (Press& p : presses)
      if (p.contact.kind == Contact::Key && down(p.contact)) p.taken = true;
  }

  std::string why(const Press& p) const {
    if (p.contact.kind == Contact::Button)
      return "PG" + std::to_string(kButtonPins[p.contact.number]) + " was an output all the while";
    if (!p.unmasked)
      return std::string("EINT1 was masked all the while") +
             (p.masked_since_power_on ? ": the firmware had not unmasked it since power-on" : "");
    if (p.requested) return "EINT1 was requested, but the CPU kept its interrupts disabled while the key was down";
    if (p.went_down_masked)
      return "the key went down while EINT1 was masked, and no request of it was pending once it was unmasked";
    return "";
  }

  Board& board;
  Wire* output[2];  // high while the button's pin is an output
  std::vector<Press> presses;
  bool ever_unmasked = false;
};

PressWatch::PressWatch(Board& board) : s_(std::make_shared<State>(board)) {
  const auto look = [s = s_] { s->look(); };
  board.interrupts().lines().on_value([look](const InterruptLines&) { look(); });
  board.keypad().key_down().on_change([look](bool) { look(); });
  for (Button b : {Button::Left, Button::Right}) {
    board.push_buttons().pressed(b).on_change([look](bool) { look(); });
    s_->output[static_cast<int>(b)]->on_change([look](bool) { look(); });
  }
  board.on_exception([s = s_](Exception e, std::uint32_t) { s->entered(e); });
  s_->look();
}

void PressWatch::pressed(const Contact& c, int line) {
  for (const State::Press& p : s_->presses)
    if (p.contact == c && !p.let_go) return;
  State::Press p;
  p.contact = c;
  p.line = line;
  p.went_down_masked = (s_->board.interrupts().mask() & kKeypadMasks) != 0;
  p.masked_since_power_on = !s_->ever_unmasked;
  s_->presses.push_back(p);
  s_->look();
}

void PressWatch::released(const Contact& c, Picos let_go, Picos settled) {
  for (State::Press& p : s_->presses)
    if (p.contact == c && !p.let_go) {
      p.let_go = let_go;
      p.settled = settled;
    }
}

std::vector<MissedPress> PressWatch::missed(Picos now) {
  std::vector<MissedPress> out;
  std::erase_if(s_->presses, [&](const State::Press& p) {
    if (!p.settled || *p.settled > now) return false;
    if (!p.taken) out.push_back({p.line, p.contact, *p.let_go, s_->why(p)});
    return true;
  });
  return out;
}

}  // namespace sim::frontend
