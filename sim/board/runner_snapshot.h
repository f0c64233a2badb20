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
  std::vector<std::vector<std::uint8_t>> parts;  // one per Stateful part, in reset order
  Clock::State clock;
  Scheduler::State sched;
  Hardware::Records records;
  FaultLog::State faults;
};

}  // namespace sim
