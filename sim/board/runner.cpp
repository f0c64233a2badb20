/*
 * Moves the emulated board forward and copies its state out and back. step() is the unit of
 * progress: it fires due events, skips idle time or runs the processor, and drive() repeats it
 * until a condition holds or an instant is reached. The run functions build on drive(), each with
 * its own condition and end. point() names a moment by instruction count and time, and
 * run_to_point() drives the board to it.
 */
#include "sim/board/runner.h"

#include <cstring>
#include <vector>

#include "sim/board/hardware.h"
#include "sim/board/runner_snapshot.h"

namespace sim {

Runner::Runner(Hardware& hw) : hw_(hw) {
  // Does nothing when fired; its deadline keeps the idle skip in step() from jumping past the end
  // given to drive().
  run_end_ = hw.scheduler().add("run end", [] {});
}

Runner::~Runner() = default;

bool Runner::step(bool one_instruction) {
  Scheduler& sched = hw_.scheduler();
  // Events first; a step that fired any ends there, so that whoever runs the board
  // sees their effect before time moves on.
  if (sched.fire_due()) {
    if (hw_.reset_requested()) hw_.watchdog_reset();
    return false;
  }
  ClockPower& clock_power = hw_.parts().clock_power;
  if (clock_power.idle()) {
    const Interrupts& ints = hw_.parts().interrupts;
    // A raised line wakes the clocks and the processor runs in this same step; otherwise time
    // jumps to the next event, which the next step fires.
    if (ints.irq() || ints.fiq()) {
      clock_power.wake();
    } else {
      sched.advance_to(sched.next_deadline());
      return false;
    }
  }
  if (one_instruction)
    hw_.cpu().step();
  else
    hw_.cpu().run();
  return true;
}

void Runner::run_for_seconds(double seconds) {
  run_until([] { return false; }, seconds);
}

bool Runner::run_until(const std::function<bool()>& done, double seconds) {
  return run_until_instant(done, hw_.picos() + Picos(static_cast<std::uint64_t>(seconds * kPicosPerSecondAsDouble)));
}

bool Runner::run_until_instant(const std::function<bool()>& done, Picos end) { return drive(done, end, false); }

bool Runner::step_instruction(Picos end) {
  stepped_ = false;
  // A pending interrupt also ends the drive, even before the first step, so the result can be
  // false before `end`.
  drive([this] { return stepped_ || hw_.cpu().interrupt_pending(); }, end, true);
  return stepped_;
}

bool Runner::drive(const std::function<bool()>& done, Picos end, bool one_instruction) {
  Scheduler& sched = hw_.scheduler();
  sched.schedule_at_picos(run_end_, end);
  bool ok = done();
  // Up to the instant, and whatever falls due at it.
  while (!ok && (hw_.picos() < end || sched.next_deadline() <= sched.now())) {
    if (step(one_instruction) && one_instruction) stepped_ = true;
    ok = done();
  }
  sched.cancel(run_end_);
  return ok;
}

bool Runner::run_to(std::uint32_t address, double seconds) {
  Cpu& cpu = hw_.cpu();
  cpu.break_at(address);
  const bool hit = run_until([&cpu] { return cpu.at_break(); }, seconds);
  // An odd address, where no ARM or Thumb instruction starts, so the break no longer hits.
  cpu.break_at(0xffffffff);
  return hit;
}

Runner::Point Runner::point() const {
  const Scheduler& sched = hw_.scheduler();
  return {hw_.cpu().instructions(), hw_.picos(), sched.next_deadline() > sched.now()};
}

bool Runner::run_to_point(const Point& p, const std::function<void()>& each_stop) {
  Cpu& cpu = hw_.cpu();
  Scheduler& sched = hw_.scheduler();
  if (p < point()) return false;
  const auto stopped = [&] {
    if (each_stop) each_stop();
  };
  // Keeps one cpu().run() from going past the count sought.
  cpu.set_instruction_limit(p.instructions);
  // A zero instant means the count alone matters; the drive then gives up after an emulated hour.
  drive(
      [&] {
        stopped();
        return cpu.instructions() >= p.instructions;
      },
      p.at != Picos{} ? p.at : hw_.picos() + kSecond * 3600, false);
  cpu.set_instruction_limit(~std::uint64_t{0});
  if (cpu.instructions() != p.instructions) return false;
  // Past the last instruction only an exception's entry, idle time or events move on.
  const ClockPower& clock_power = hw_.parts().clock_power;
  const auto due = [&] { return sched.next_deadline() <= sched.now(); };
  if (p.at > hw_.picos())
    drive(
        [&] {
          stopped();
          if (cpu.instructions() != p.instructions) return true;
          // A point taken with events still due is reached on arrival; a settled one needs those
          // events fired first.
          if (hw_.picos() >= p.at) return !p.settled;
          return !due() && !clock_power.idle() && !cpu.interrupt_pending();
        },
        p.at, true);
  // While an event is due, step() fires it and returns before the processor runs.
  if (p.at != Picos{} && p.settled)
    while (due() && cpu.instructions() == p.instructions) step(true);
  return p.at == Picos{} ? cpu.instructions() == p.instructions : point() == p;
}

std::shared_ptr<const Runner::Snapshot> Runner::snapshot(bool memories) const {
  auto s = std::make_shared<Snapshot>();
  snapshot_into(*s, memories);
  return s;
}

void Runner::snapshot_into(Snapshot& s, bool memories) const {
  const Memory& memory = hw_.memory();
  s.cpu = hw_.cpu().save();
  if (memories) {
    s.sdram.assign(memory.sdram().begin(), memory.sdram().end());
    s.sram.assign(memory.sram().begin(), memory.sram().end());
    // A snapshot reused for the same ROM version and size keeps the copy it has.
    if (s.rom_version != memory.rom_version() || s.rom.size() != memory.rom().size()) {
      s.rom.assign(memory.rom().begin(), memory.rom().end());
      s.rom_version = memory.rom_version();
    }
  } else {
    s.sdram.clear();
    s.sram.clear();
    s.rom.clear();
    s.rom_version = 0;
  }
  const std::vector<Stateful*>& parts = hw_.stateful();
  s.parts.resize(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) s.parts[i] = parts[i]->save();
  s.clock = hw_.clock().save();
  s.sched = hw_.scheduler().save();
  s.records = hw_.records();
  s.faults = hw_.faults().state();
}

std::size_t Runner::bytes(const Snapshot& s) {
  std::size_t n =
      sizeof s + s.sdram.size() + s.sram.size() + s.rom.size() + s.sched.slots.size() * sizeof(Scheduler::Slot);
  for (const auto& p : s.parts) n += p.size();
  return n;
}

void Runner::restore(const Snapshot& s) {
  Memory& memory = hw_.memory();
  Cpu& cpu = hw_.cpu();
  // Empty when the snapshot was taken without memories; the board's then stay as they are.
  if (!s.sdram.empty()) {
    std::memcpy(memory.sdram().data(), s.sdram.data(), s.sdram.size());
    std::memcpy(memory.sram().data(), s.sram.data(), s.sram.size());
    std::memcpy(memory.rom().data(), s.rom.data(), s.rom.size());
  }
  // The copies bypass the processor, so it is told that code in these ranges may have changed.
  for (auto [base, size] :
       {std::pair{MemoryMap::kSdramBase, MemoryMap::kSdramSize}, std::pair{MemoryMap::kSramBase, MemoryMap::kSramSize},
        std::pair{MemoryMap::kRomBase, MemoryMap::kRomSize}})
    cpu.code_written(base, size);
  const std::vector<Stateful*>& parts = hw_.stateful();
  for (std::size_t i = 0; i < parts.size(); ++i) parts[i]->restore(s.parts[i]);
  hw_.clock().restore(s.clock);
  hw_.scheduler().restore(s.sched);
  cpu.restore(s.cpu);
  cpu.forget_pages();
  // Taken from the restored interrupt controller, so this must follow the parts' restore.
  cpu.set_interrupt_lines(hw_.parts().interrupts.irq(), hw_.parts().interrupts.fiq());
  hw_.set_records(s.records);
  hw_.faults().restore(s.faults);
  // A request made before the restore would otherwise reset the restored board once events next
  // fire.
  hw_.cancel_reset_request();
}

}  // namespace sim
