/*
 * The timer keeps the contacts as bits of s.closed, at once or when a later change falls due. When
 * it answers that they changed, update() copies bit 0 to the left wire and bit 1 to the right.
 */
#include "sim/board/push_buttons.h"

namespace sim {

PushButtons::PushButtons(Scheduler& sched)
    : timer_(sched, "push button contacts", [this] {
        if (timer_.due(s.closed)) update();
      }) {}

void PushButtons::set(Button b, bool down, Picos at, Bounce bounce) {
  if (timer_.set(s.closed, static_cast<int>(b), down, at, bounce)) update();
}

void PushButtons::press(Button b, Picos at, Picos length, Bounce bounce) {
  set(b, true, at, bounce);
  set(b, false, at + length, bounce);
}

void PushButtons::update() {
  for (int b = 0; b < 2; ++b) pressed_[b].set((s.closed >> b) & 1);
}

void PushButtons::reset_state() { timer_.cancel(); }

}  // namespace sim
