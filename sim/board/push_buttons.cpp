#include "sim/board/push_buttons.h"

#include "sim/chip/gpio.h"

namespace sim {

namespace {
constexpr int kPin[2] = {6, 7};  // PG6 left, PG7 right
}

PushButtons::PushButtons(Scheduler& sched, Gpio& gpio, Diagnostics& diag)
    : sched_(sched), gpio_(gpio), diag_(diag) {
  contacts_ = sched.add("push button contacts", [this] { contacts_due(); });
}

void PushButtons::set(Button b, bool down, std::uint64_t at_picos, Bounce bounce) {
  const std::uint64_t now = sched_.clock().picos_at(sched_.now());
  if (!s.buttons.add(static_cast<int>(b), down, at_picos > now ? at_picos : now, bounce))
    diag_.report("buttons:queue", "push buttons: too many changes waiting; one was dropped");
  if (s.buttons.apply_due(now)) update();
  schedule();
}

void PushButtons::press(Button b, std::uint64_t at_picos, std::uint64_t length_picos, Bounce bounce) {
  set(b, true, at_picos, bounce);
  set(b, false, at_picos + length_picos, bounce);
}

void PushButtons::contacts_due() {
  if (s.buttons.apply_due(sched_.clock().picos_at(sched_.event_time()))) update();
  schedule();
}

void PushButtons::schedule() {
  const std::uint64_t next = s.buttons.next_at();
  if (next == s.buttons.kNone)
    sched_.cancel(contacts_);
  else
    sched_.schedule_at_picos(contacts_, next);
}

void PushButtons::update() {
  for (int b = 0; b < 2; ++b) {
    if (s.buttons.is_closed(b))
      gpio_.drive(Port::G, kPin[b], false);
    else
      gpio_.release(Port::G, kPin[b]);
  }
}

void PushButtons::reset_state() { sched_.cancel(contacts_); }

}  // namespace sim
