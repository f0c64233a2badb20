// The one event queue of the board. Devices never poll: each registers the events it
// may need once (a timer reaching zero, a FIFO slot freeing, a scripted key going
// down) and schedules them at absolute cycles; the CPU runs in slices up to the next
// one. Events due at the same cycle fire in the order they were scheduled, so the
// same inputs always give the same run.
//
// An event may also be scheduled at an emulated instant in picoseconds (script steps,
// the end of a run); it keeps that instant when the processor clock changes.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "sim/core/clock.h"

namespace sim {

class Scheduler {
 public:
  using EventId = int;
  using Callback = std::function<void()>;

  explicit Scheduler(Clock& clock) : clock_(clock) {}

  // Registration, at construction time only: the callbacks are part of the board's
  // wiring, the deadlines are its state.
  EventId add(std::string name, Callback callback);

  Cycles now() const { return now_; }
  void advance(Cycles n) { now_ += n; }
  void advance_to(Cycles t) {
    if (t > now_) now_ = t;
  }
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }

  void schedule(EventId id, Cycles when);
  void schedule_in(EventId id, Cycles delay) { schedule(id, now_ + delay); }
  void schedule_at_picos(EventId id, Picos picos);
  void cancel(EventId id);
  bool pending(EventId id) const { return slots_[id].when != kNever; }
  Cycles when(EventId id) const { return slots_[id].when; }

  // The cycle of the earliest pending event (kNever when none).
  Cycles next_deadline() const { return next_; }
  // The counter and the deadline themselves, for the processor, which advances the one
  // and runs up to the other.
  Cycles& counter() { return now_; }
  const Cycles& deadline() const { return next_; }
  // Fires every event due at or before now, earliest first. Returns how many fired.
  int fire_due() { return next_ <= now_ ? fire_due_now() : 0; }
  // Inside a callback: the cycle the event was due at (now may be a little later,
  // since the CPU stops only between blocks). Devices count from it to stay in phase.
  Cycles event_time() const { return firing_time_; }
  // The cycle of whatever happens now: inside a callback its event's, else now.
  Cycles instant() const { return firing_ ? firing_time_ : now_; }

  // Keeps instants given in picoseconds when the processor clock changes.
  void on_frequency_change();

  struct Slot {
    Cycles when = kNever;
    std::uint64_t seq = 0;
    Picos picos;  // the instant asked for, when in_picos
    bool in_picos = false;
  };
  struct State {
    Cycles now;
    std::uint64_t seq;
    std::vector<Slot> slots;
  };
  State save() const { return {now_, seq_, slots_}; }
  void restore(const State& s);
  void clear();  // every event cancelled, time kept

 private:
  void recompute_next();
  int fire_due_now();

  Clock& clock_;
  Cycles now_;
  Cycles next_ = kNever;
  Cycles firing_time_;
  bool firing_ = false;
  std::uint64_t seq_ = 0;
  std::vector<Slot> slots_;
  std::vector<Cycles> whens_;  // each slot's deadline again, side by side for the scans
  std::vector<std::string> names_;
  std::vector<Callback> callbacks_;
};

}  // namespace sim
