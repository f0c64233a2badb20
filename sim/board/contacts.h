// Switch contacts worked by a person or a script: which are closed now, and the changes
// asked for later (the end of a press of some length, a contact that bounces). Times are
// emulated instants in picoseconds, so a change happens when it was asked for whatever
// the processor clock does meanwhile.
//
// Which contacts are closed is a bit mask in the part's plain state. The changes asked
// for are a list with no fixed limit (a script may ask for any number ahead of time, and
// none may be lost: a lost release would hold a key for ever); a snapshot carries them
// after the state.
//
// A change to state S with a bounce of n transitions over a span: the contact goes to S,
// back, to S, ... n times at equal steps, and is settled at S once the span has passed
// (n = 0 or 1: a clean change).
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "sim/core/scheduler.h"

namespace sim {

struct Bounce {
  int transitions = 0;
  Picos span;
};

struct ContactChange {
  Picos at;            // the instant of its next transition
  Picos step;          // between transitions while bouncing
  std::uint32_t left;  // transitions still to make before the settled one
  std::uint8_t contact;
  bool settle;  // the state it ends in
  bool next;    // the state of its next bouncing transition
};
static_assert(std::is_trivially_copyable_v<ContactChange>);

// The changes asked for, in the order they were asked for.
class ContactChanges {
 public:
  void add(int contact, bool close, Picos at, Bounce bounce) {
    const std::uint32_t n = bounce.transitions > 1 ? static_cast<std::uint32_t>(bounce.transitions) : 0;
    list_.push_back({at, n ? bounce.span / n : Picos{}, n, static_cast<std::uint8_t>(contact), close, close});
  }
  static constexpr Picos kNone = Picos::max();
  Picos next_at() const {
    Picos t = kNone;
    for (const ContactChange& c : list_) t = c.at < t ? c.at : t;
    return t;
  }
  // Makes every transition due at or before `now` on `closed` (bit k: contact k),
  // earliest first (among equals, the one asked for first). Returns whether any
  // contact changed.
  bool apply_due(Picos now, std::uint32_t& closed) {
    const std::uint32_t before = closed;
    for (;;) {
      std::size_t first = list_.size();
      for (std::size_t i = 0; i < list_.size(); ++i)
        if (list_[i].at <= now && (first == list_.size() || list_[i].at < list_[first].at)) first = i;
      if (first == list_.size()) break;
      ContactChange& c = list_[first];
      const bool state = c.left ? c.next : c.settle;
      closed = state ? closed | (1u << c.contact) : closed & ~(1u << c.contact);
      if (c.left) {
        --c.left;
        c.next = !c.next;
        c.at += c.step;
        continue;
      }
      list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(first));
    }
    return closed != before;
  }
  std::size_t size() const { return list_.size(); }
  void clear() { list_.clear(); }

  void save(std::vector<std::uint8_t>& out) const {
    const auto* p = reinterpret_cast<const std::uint8_t*>(list_.data());
    out.insert(out.end(), p, p + list_.size() * sizeof(ContactChange));
  }
  void restore(std::span<const std::uint8_t> bytes) {
    list_.resize(bytes.size() / sizeof(ContactChange));
    if (!list_.empty()) std::memcpy(list_.data(), bytes.data(), list_.size() * sizeof(ContactChange));
  }

 private:
  std::vector<ContactChange> list_;
};

// Works a part's contacts from the board's event queue: one event at the next change
// asked for.
class ContactTimer {
 public:
  ContactTimer(Scheduler& sched, std::string name, std::function<void()> due)
      : sched_(sched), event_(sched.add(std::move(name), std::move(due))) {}

  // Asks for `contact` to go to `close` at `at` (now, if that has passed). Returns
  // whether a contact of `closed` changed at once.
  bool set(std::uint32_t& closed, int contact, bool close, Picos at, Bounce bounce) {
    const Picos now = sched_.clock().picos_at(sched_.now());
    changes_.add(contact, close, at > now ? at : now, bounce);
    const bool changed = changes_.apply_due(now, closed);
    schedule();
    return changed;
  }
  // Inside the event: makes what is due and asks for the next. Returns whether a contact changed.
  bool due(std::uint32_t& closed) {
    const bool changed = changes_.apply_due(sched_.clock().picos_at(sched_.event_time()), closed);
    schedule();
    return changed;
  }
  // Forgets every change asked for.
  void cancel() {
    changes_.clear();
    sched_.cancel(event_);
  }
  std::size_t waiting() const { return changes_.size(); }
  // The changes for a snapshot (the event itself is restored with the scheduler).
  void save(std::vector<std::uint8_t>& out) const { changes_.save(out); }
  void restore(std::span<const std::uint8_t> bytes) { changes_.restore(bytes); }

 private:
  void schedule() {
    const Picos next = changes_.next_at();
    if (next == ContactChanges::kNone)
      sched_.cancel(event_);
    else
      sched_.schedule_at_picos(event_, next);
  }
  Scheduler& sched_;
  Scheduler::EventId event_;
  ContactChanges changes_;
};

}  // namespace sim
