#include "sim/core/scheduler.h"

#include <cassert>

namespace sim {

Scheduler::EventId Scheduler::add(std::string name, Callback callback) {
  names_.push_back(std::move(name));
  callbacks_.push_back(std::move(callback));
  slots_.emplace_back();
  return static_cast<EventId>(slots_.size() - 1);
}

// next_ is the earliest deadline of all: a slot moving later than it, or cancelled, changes
// it only when that slot held it.
void Scheduler::schedule(EventId id, Cycles when) {
  Slot& s = slots_[id];
  const Cycles before = s.when;
  s.when = when;
  s.seq = seq_++;
  s.in_picos = false;
  if (when <= next_)
    next_ = when;
  else if (before == next_)
    recompute_next();
}

void Scheduler::schedule_at_picos(EventId id, Picos picos) {
  schedule(id, clock_.cycle_at_picos(picos));
  slots_[id].in_picos = true;
  slots_[id].picos = picos;
}

void Scheduler::cancel(EventId id) {
  const Cycles before = slots_[id].when;
  slots_[id].when = kNever;
  slots_[id].in_picos = false;
  if (before == next_) recompute_next();
}

void Scheduler::recompute_next() {
  next_ = kNever;
  for (const Slot& s : slots_) next_ = s.when < next_ ? s.when : next_;
}

int Scheduler::fire_due_now() {
  int fired = 0;
  while (next_ <= now_) {
    // Earliest deadline first (next_'s); among equals, the one scheduled first. The same
    // pass finds the deadline left once it is taken.
    EventId best = -1;
    Cycles rest = kNever;
    for (EventId i = 0; i < static_cast<EventId>(slots_.size()); ++i) {
      const Slot& s = slots_[i];
      if (s.when == next_ && (best < 0 || s.seq < slots_[best].seq)) {
        if (best >= 0) rest = next_;
        best = i;
      } else if (s.when < rest) {
        rest = s.when;
      }
    }
    firing_time_ = next_;
    slots_[best].when = kNever;
    slots_[best].in_picos = false;
    next_ = rest;
    callbacks_[best]();
    ++fired;
  }
  return fired;
}

void Scheduler::on_frequency_change() {
  for (Slot& s : slots_)
    if (s.in_picos && s.when != kNever) s.when = clock_.cycle_at_picos(s.picos);
  recompute_next();
}

void Scheduler::restore(const State& s) {
  assert(s.slots.size() == slots_.size());
  now_ = s.now;
  seq_ = s.seq;
  slots_ = s.slots;
  recompute_next();
}

void Scheduler::clear() {
  for (Slot& s : slots_) s = Slot{};
  next_ = kNever;
}

}  // namespace sim
