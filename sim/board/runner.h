// Runs the machine (sim/board/hardware.h) in emulated time: for a span, up to an
// instant or a condition, to an address, one instruction as a debugger steps it; takes
// the watchdog's reset where it falls; and takes and restores snapshots of it whole.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "sim/core/scheduler.h"
#include "sim/core/types.h"

namespace sim {

class Hardware;

class Runner {
 public:
  explicit Runner(Hardware& hw);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // See Board.
  void run_for_seconds(double seconds);
  bool run_until(const std::function<bool()>& done, double seconds);
  bool run_until_instant(const std::function<bool()>& done, Picos end);
  bool run_to(std::uint32_t address, double seconds);
  bool step_instruction(Picos end);

  // Where the run is: the instructions executed so far and the instant; `settled` when
  // no event is due at that instant (a stop between instructions may come before or
  // after the events due there fire). A run passes each point once.
  struct Point {
    std::uint64_t instructions = 0;
    Picos at;
    bool settled = true;
    // Earlier in the run (the instant breaks ties of the count: an exception's entry).
    bool operator<(const Point& o) const {
      return instructions != o.instructions ? instructions < o.instructions : at < o.at;
    }
    bool operator==(const Point& o) const { return instructions == o.instructions && at == o.at; }
  };
  Point point() const;
  // Runs on to `p`, a point ahead on this run: the instruction count first (no waiting
  // loop carried past it), then an exception's entry or an idle stretch up to its
  // instant, then the events due there when it was settled. `at` zero: stop as soon as
  // the count is reached. `each_stop` runs after every stop of the CPU on the way (a
  // breakpoint's or watchpoint's). Returns whether the run got there.
  bool run_to_point(const Point& p, const std::function<void()>& each_stop = {});

  // The whole machine: memory, CPU, devices, clock, pending events, its records. Without
  // memories, a snapshot holds the rest, and its restore leaves the memories as they
  // are (whoever keeps them puts them back first).
  struct Snapshot;
  std::shared_ptr<const Snapshot> snapshot(bool memories = true) const;
  // The same into `s`, whose buffers are reused: a snapshot kept anew again and again
  // allocates nothing once its memories have their size.
  void snapshot_into(Snapshot& s, bool memories = true) const;
  void restore(const Snapshot& s);
  static std::size_t bytes(const Snapshot& s);  // what it holds, roughly

 private:
  bool step(bool one_instruction);  // returns whether the CPU ran
  bool drive(const std::function<bool()>& done, Picos end, bool one_instruction);

  Hardware& hw_;
  Scheduler::EventId run_end_;
  bool stepped_ = false;
};

}  // namespace sim
