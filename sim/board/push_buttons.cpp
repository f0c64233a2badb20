#include "sim/board/push_buttons.h"

namespace sim {

PushButtons::PushButtons(Scheduler& sched, Diagnostics& diag)
    : diag_(diag), timer_(sched, "push button contacts", [this] {
        if (timer_.due(s.buttons)) update();
      }) {}

void PushButtons::set(Button b, bool down, Picos at, Bounce bounce) {
  bool changed = false;
  if (!timer_.set(s.buttons, static_cast<int>(b), down, at, bounce, changed))
    diag_.report("buttons:queue", "push buttons: too many changes waiting; one was dropped");
  if (changed) update();
}

void PushButtons::press(Button b, Picos at, Picos length, Bounce bounce) {
  set(b, true, at, bounce);
  set(b, false, at + length, bounce);
}


void PushButtons::update() {
  for (int b = 0; b < 2; ++b) pressed_[b].set(s.buttons.is_closed(b));
}

void PushButtons::reset_state() { timer_.cancel(); }

}  // namespace sim
