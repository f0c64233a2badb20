// The board's two push buttons. Wires: the left one on PG6, the right one on PG7, each
// pulled low while its contact is closed and let go otherwise (the board's pull-up holds
// it high); as EINT6 and EINT7 the port latches their edges in EXTINTPND and requests
// EINT4567. A pin left as an output reads back its latch, so a pressed button is not
// seen until its pin is an input. Buttons are pressed now or at a later instant, with
// or without contact bounce. No registers of their own.
//
// The board's reset lets go of both buttons and forgets the presses asked for.
#pragma once
#include "sim/board/contacts.h"
#include "sim/core/diagnostics.h"
#include "sim/core/scheduler.h"
#include "sim/core/stateful.h"
#include "sim/core/wire.h"

namespace sim {

enum class Button : int { Left = 0, Right = 1 };

struct PushButtonsState {
  std::uint32_t closed;  // bit 0 the left button's contact, bit 1 the right one's
};

class PushButtons : public PartWithState<PushButtonsState> {
 public:
  explicit PushButtons(Scheduler& sched);
  // High while the button's contact pulls its pin (PG6, PG7) low.
  Wire& pressed(Button b) { return pressed_[static_cast<int>(b)]; }

  // The button goes down or up at the emulated instant `at` (now, if that has
  // passed), bouncing as asked.
  void set(Button b, bool down, Picos at, Bounce bounce = {});
  // A press: down at `at`, up `length` later.
  void press(Button b, Picos at, Picos length, Bounce bounce = {});
  bool down(Button b) const { return (s.closed >> static_cast<int>(b)) & 1; }

 protected:
  void save_more(std::vector<std::uint8_t>& out) const override { timer_.save(out); }
  void restore_more(std::span<const std::uint8_t> bytes) override { timer_.restore(bytes); }
  void reset_state() override;
  void update() override;

 private:
  Wire pressed_[2];
  ContactTimer timer_;
};

}  // namespace sim
