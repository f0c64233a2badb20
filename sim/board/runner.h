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

  // The whole machine: memory, CPU, devices, clock, pending events, its records.
  struct Snapshot;
  std::shared_ptr<const Snapshot> snapshot() const;
  void restore(const Snapshot& s);

 private:
  bool step(bool one_instruction);  // returns whether the CPU ran
  bool drive(const std::function<bool()>& done, Picos end, bool one_instruction);

  Hardware& hw_;
  Scheduler::EventId run_end_;
  bool stepped_ = false;
};

}  // namespace sim
