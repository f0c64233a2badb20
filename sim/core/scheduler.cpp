/*
 * Keeps one deadline per registered event and runs the callbacks that have come due. A deadline is
 * held in slots_ and again in whens_, with the earliest cached in next_, so a change must reach
 * all three.
 */
#include "sim/core/scheduler.h"

#include <algorithm>
#include <cassert>

namespace sim {

Scheduler::EventId Scheduler::add(std::string name, Callback callback) {
  names_.push_back(std::move(name));
  callbacks_.push_back(std::move(callback));
  slots_.emplace_back();
  whens_.push_back(kNever);
  return static_cast<EventId>(slots_.size() - 1);
}

// next_ is the earliest deadline of all: a slot moving later than it, or cancelled, changes
// it only when that slot held it.
void Scheduler::schedule(EventId id, Cycles when) {
  Slot& s = slots_[id];
  const Cycles before = s.when;
  s.when = whens_[id] = when;
  // A fresh number on each call, so an event moved to a cycle that others hold fires after them.
  s.seq = seq_++;
  s.in_picos = false;
  if (when <= next_)
    next_ = when;
  else if (before == next_)
    recompute_next();
}

void Scheduler::schedule_at_picos(EventId id, Picos picos) {
  schedule(id, clock_.cycle_at_picos(picos));
  // Set after schedule(), which clears the flag.
  slots_[id].in_picos = true;
  slots_[id].picos = picos;
}

void Scheduler::cancel(EventId id) {
  const Cycles before = slots_[id].when;
  slots_[id].when = whens_[id] = kNever;
  slots_[id].in_picos = false;
  if (before == next_) recompute_next();
}

void Scheduler::recompute_next() {
  next_ = kNever;
  for (const Cycles w : whens_) next_ = w < next_ ? w : next_;
}

int Scheduler::fire_due_now() {
  int fired = 0;
  while (next_ <= now_) {
    // Earliest deadline first (next_'s); among equals, the one scheduled first. The same
    // pass finds the deadline left once it is taken.
    EventId best = -1;
    Cycles rest = kNever;
    for (EventId i = 0; i < static_cast<EventId>(whens_.size()); ++i) {
      const Cycles w = whens_[i];
      if (w == next_ && (best < 0 || slots_[i].seq < slots_[best].seq)) {
        // The displaced slot is still due: with deadlines 5, 5 and 9, rest becomes 5, not 9, and
        // the loop goes round again.
        if (best >= 0) rest = next_;
        best = i;
      } else if (w < rest) {
        rest = w;
      }
    }
    firing_time_ = next_;
    // Taken before the callback runs, so that it can schedule its own event again.
    slots_[best].when = whens_[best] = kNever;
    slots_[best].in_picos = false;
    next_ = rest;
    struct Firing {
      bool& flag;
      bool outer;
      // Runs even when the callback throws.
      ~Firing() { flag = outer; }
    } firing{firing_, firing_};
    firing_ = true;
    callbacks_[best]();
    ++fired;
  }
  return fired;
}

void Scheduler::on_frequency_change() {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    // seq stays, so events that land on one cycle keep their scheduling order.
    if (s.in_picos && s.when != kNever) s.when = whens_[i] = clock_.cycle_at_picos(s.picos);
  }
  recompute_next();
}

void Scheduler::restore(const State& s) {
  // Slots match callbacks by index alone, so the registration order must be that of the saved
  // state.
  assert(s.slots.size() == slots_.size());
  now_ = s.now;
  seq_ = s.seq;
  slots_ = s.slots;
  for (std::size_t i = 0; i < slots_.size(); ++i) whens_[i] = slots_[i].when;
  recompute_next();
}

void Scheduler::clear() {
  for (Slot& s : slots_) s = Slot{};
  std::fill(whens_.begin(), whens_.end(), kNever);
  next_ = kNever;
}

}  // namespace sim
