// What Runner::snapshot() holds: the whole machine at one instant, for whoever turns it
// into a file and back (sim/frontend/board_snapshot.h).
#pragma once
#include <cstdint>
#include <vector>

#include "sim/board/hardware.h"
#include "sim/board/runner.h"

namespace sim {

struct Runner::Snapshot {
  Cpu::State cpu;
  std::vector<std::uint8_t> sdram, sram, rom;
  // The memory's ROM version `rom` was copied at (0: none): kept anew, a ROM unchanged
  // since is not copied again. Whoever writes `rom` sets it to 0.
  std::uint64_t rom_version = 0;
  std::vector<std::vector<std::uint8_t>> parts;  // one per Stateful part, in reset order
  Clock::State clock;
  Scheduler::State sched;
  Hardware::Records records;
  FaultLog::State faults;
};

}  // namespace sim
