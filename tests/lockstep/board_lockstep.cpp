/*
 * Keeps a scheduler event just ahead of the board's core so that the reference can follow it one
 * instruction at a time. The constructor lays out the reference's address space and adds the
 * event; compare_next hooks the bus trace and the stores, loads the start state and sets the first
 * tick. Each tick compares and sets the next until the count is used up, and then the hooks are
 * dropped.
 */
#include "tests/lockstep/board_lockstep.h"

#include "sim/chip/clock_power.h"
#include "sim/chip/interrupts.h"

namespace test::lockstep {

using sim::MemoryMap;

BoardLockstep::BoardLockstep(sim::Board& board) : board_(board) {
  UnicornReference& ref = lockstep_.reference();
  ref.map_memory(MemoryMap::kRomBase, MemoryMap::kRomSize, board.memory().rom().data(), false);
  ref.map_memory(MemoryMap::kSdramBase, MemoryMap::kSdramSize, board.memory().sdram().data(), true);
  ref.map_memory(MemoryMap::kSramBase, MemoryMap::kSramSize, board.memory().sram().data(), true);
  // The ranges between and after the memories become devices, leaving no hole from kRomBase to
  // kDecodedEnd. The unsigned subtractions need ROM, SDRAM and SRAM to lie in rising order.
  ref.map_devices(MemoryMap::kRomBase + MemoryMap::kRomSize,
                  MemoryMap::kSdramBase - (MemoryMap::kRomBase + MemoryMap::kRomSize));
  ref.map_devices(MemoryMap::kSdramBase + MemoryMap::kSdramSize,
                  MemoryMap::kSramBase - (MemoryMap::kSdramBase + MemoryMap::kSdramSize));
  ref.map_devices(MemoryMap::kSramBase + MemoryMap::kSramSize,
                  MemoryMap::kDecodedEnd - (MemoryMap::kSramBase + MemoryMap::kSramSize));
  tick_ = board.scheduler().add("lockstep comparison", [this] { on_tick(); });
}

void BoardLockstep::compare_next(std::uint64_t instructions) {
  remaining_ = instructions;
  board_.set_trace([this](const sim::TraceRecord& r) {
    // The trace gives widths in bits and the comparison takes bytes: 16 becomes 2.
    lockstep_.core_accesses_device({r.write, r.width_bits / 8, r.address, r.value});
  });
  board_.observe_stores([this](std::uint32_t address, unsigned width, std::uint32_t value) {
    lockstep_.core_stores(address, width, value);
  });
  lockstep_.reference().forget_code();  // the board ran unobserved until now
  lockstep_.start(board_.cpu());
  schedule_tick();
}

void BoardLockstep::stop() {
  remaining_ = 0;
  board_.set_trace(nullptr);
  board_.observe_stores(nullptr);
  board_.scheduler().cancel(tick_);
}

// The core stops at the tick: one cycle on while it runs, the board's next event while
// it idles with no interrupt to wake it (so that idle time passes at the board's pace).
void BoardLockstep::schedule_tick() {
  sim::Scheduler& sched = board_.scheduler();
  const bool asleep = board_.clock_power().idle() && !board_.interrupts().irq() && !board_.interrupts().fiq();
  if (!asleep)
    sched.schedule(tick_, sched.now() + sim::Cycles{1});
  else if (sched.next_deadline() != sim::kNever)
    sched.schedule(tick_, sched.next_deadline());
}

void BoardLockstep::on_tick() {
  // A tick for which after() returns false uses up none of the count, so remaining_ counts
  // comparisons and not ticks. The test for zero keeps the unsigned count from wrapping.
  if (lockstep_.after(board_.cpu()) && remaining_) --remaining_;
  if (remaining_ == 0) return stop();
  schedule_tick();
}

}  // namespace test::lockstep
