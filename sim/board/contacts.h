// Switch contacts worked by a person or a script: which are closed now, and the changes
// asked for later (the end of a press of some length, a contact that bounces). Times are
// emulated instants in picoseconds, so a change happens when it was asked for whatever
// the processor clock does meanwhile. Plain data: it lives inside a device's state and a
// snapshot copies it whole.
//
// A change to state S with a bounce of n transitions over a span: the contact goes to S,
// back, to S, ... n times at equal steps, and is settled at S once the span has passed
// (n = 0 or 1: a clean change).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "sim/core/scheduler.h"

namespace sim {

struct Bounce {
  int transitions = 0;
  Picos span;
};

template <int N>
struct Contacts {
  static_assert(N <= 32, "one bit per contact");
  static constexpr int kQueue = 32;
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  struct Change {
    std::uint64_t at;    // the instant of its next transition
    std::uint64_t step;  // between transitions while bouncing
    std::uint16_t left;  // transitions still to make before the settled one
    std::uint8_t contact;
    bool settle;         // the state it ends in
    bool next;           // the state of its next bouncing transition
  };

  std::uint32_t closed;
  Change queue[kQueue];
  int count;

  bool is_closed(int contact) const { return (closed >> contact) & 1; }

  // Asks for `contact` to go to `close` at `at`; false when the queue is full.
  bool add(int contact, bool close, std::uint64_t at, Bounce bounce) {
    if (count == kQueue) return false;
    const int n = bounce.transitions > 1 ? bounce.transitions : 0;
    queue[count++] = {at, n ? bounce.span.count() / static_cast<std::uint64_t>(n) : 0,
                      static_cast<std::uint16_t>(n), static_cast<std::uint8_t>(contact), close, close};
    return true;
  }

  std::uint64_t next_at() const {
    std::uint64_t t = kNone;
    for (int i = 0; i < count; ++i) t = queue[i].at < t ? queue[i].at : t;
    return t;
  }

  // Makes every transition due at or before `now`, earliest first (among equals, the
  // one asked for first). Returns whether any contact changed.
  bool apply_due(std::uint64_t now) {
    const std::uint32_t before = closed;
    for (;;) {
      int first = -1;
      for (int i = 0; i < count; ++i)
        if (queue[i].at <= now && (first < 0 || queue[i].at < queue[first].at)) first = i;
      if (first < 0) break;
      Change& c = queue[first];
      const bool state = c.left ? c.next : c.settle;
      closed = state ? closed | (1u << c.contact) : closed & ~(1u << c.contact);
      if (c.left) {
        --c.left;
        c.next = !c.next;
        c.at += c.step;
        continue;
      }
      for (int i = first; i + 1 < count; ++i) queue[i] = queue[i + 1];
      --count;
    }
    return closed != before;
  }
};

// Works a part's Contacts from the board's event queue: one event at the next change
// asked for. The contacts themselves stay in the part's state.
class ContactTimer {
 public:
  ContactTimer(Scheduler& sched, std::string name, std::function<void()> due)
      : sched_(sched), event_(sched.add(std::move(name), std::move(due))) {}

  // Asks for `contact` to go to `close` at `at` (now, if that has passed).
  // Returns false when the queue is full and the change was dropped; `changed` tells
  // whether a contact changed at once.
  template <int N>
  bool set(Contacts<N>& c, int contact, bool close, Picos at, Bounce bounce, bool& changed) {
    const std::uint64_t now = sched_.clock().picos_at(sched_.now()).count();
    const bool kept = c.add(contact, close, at.count() > now ? at.count() : now, bounce);
    changed = c.apply_due(now);
    schedule(c);
    return kept;
  }
  // Inside the event: makes what is due and asks for the next. Returns whether a contact changed.
  template <int N>
  bool due(Contacts<N>& c) {
    const bool changed = c.apply_due(sched_.clock().picos_at(sched_.event_time()).count());
    schedule(c);
    return changed;
  }
  void cancel() { sched_.cancel(event_); }

 private:
  template <int N>
  void schedule(const Contacts<N>& c) {
    const std::uint64_t next = c.next_at();
    if (next == Contacts<N>::kNone)
      sched_.cancel(event_);
    else
      sched_.schedule_at_picos(event_, Picos(next));
  }
  Scheduler& sched_;
  Scheduler::EventId event_;
};

}  // namespace sim
