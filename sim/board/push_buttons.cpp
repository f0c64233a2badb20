#include "sim/board/push_buttons.h"

#include "sim/chip/gpio.h"

namespace sim {

namespace {
constexpr int kPin[2] = {6, 7};  // PG6 left, PG7 right
}

PushButtons::PushButtons(Scheduler& sched, Gpio& gpio)
    : gpio_(gpio), timer_(sched, "push button contacts", [this] {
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
  for (int b = 0; b < 2; ++b) {
    if ((s.closed >> b) & 1)
      gpio_.drive(Port::G, kPin[b], false);
    else
      gpio_.release(Port::G, kPin[b]);
  }
}

void PushButtons::reset_state() { timer_.cancel(); }

}  // namespace sim
