// The board's core and the reference side by side on the real image (lockstep.h):
// while comparing, the board stops its core after every instruction (an event of its
// own one cycle ahead) and the reference executes the same instruction. Whatever
// drives the board meanwhile (a run, a key press, a wait for the panel) drives both.
//
// The devices are the board's: the reference's device reads are answered with the
// values the core's reads got in the same instruction (recorded from the bus trace),
// and its device writes only compared. Interrupts are the board's to decide: the core
// takes them, and the reference is given the core's registers after the entry.
//
// The comparing event is added to the board's scheduler after the board is built, so a
// board snapshot taken before cannot be restored into it; and the bus trace is the
// comparison's while it runs (FirmwareBoard's own trace stops working).
#pragma once
#include <cstdint>

#include "sim/board/s3cev40.h"
#include "tests/lockstep/lockstep.h"

namespace test::lockstep {

class BoardLockstep {
 public:
  explicit BoardLockstep(sim::Board& board);

  // Compares the next `instructions` instructions the board's core executes, from its
  // state now; the board runs on unobserved after them.
  void compare_next(std::uint64_t instructions);
  bool comparing() const { return remaining_ > 0; }
  const Tally& tally() const { return lockstep_.tally(); }

 private:
  void on_tick();
  void stop();
  void schedule_tick();

  sim::Board& board_;
  Lockstep lockstep_;
  sim::Scheduler::EventId tick_;
  std::uint64_t remaining_ = 0;
};

}  // namespace test::lockstep
