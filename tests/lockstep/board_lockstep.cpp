#include "tests/lockstep/board_lockstep.h"

namespace test::lockstep {

namespace {

using sim::MemoryMap;

// Unicorn's ARM926 runs a Thumb BL pair as one instruction (unless its first half ends
// a 4 KB page); the core runs each half.
bool starts_bl_pair(const sim::Board& board, std::uint32_t pc) {
  return (board.read16(pc) >> 11) == 0x1e && (board.read16(pc + 2) >> 11) == 0x1f && (pc & 0xfff) != 0xffe;
}

}  // namespace

BoardLockstep::BoardLockstep(sim::Board& board) : board_(board) {
  reference_.map_memory(MemoryMap::kRomBase, MemoryMap::kRomSize, board.memory().rom().data(), false);
  reference_.map_memory(MemoryMap::kSdramBase, MemoryMap::kSdramSize, board.memory().sdram().data(), true);
  reference_.map_memory(MemoryMap::kSramBase, MemoryMap::kSramSize, board.memory().sram().data(), true);
  reference_.map_devices(MemoryMap::kRomBase + MemoryMap::kRomSize,
                         MemoryMap::kSdramBase - (MemoryMap::kRomBase + MemoryMap::kRomSize));
  reference_.map_devices(MemoryMap::kSdramBase + MemoryMap::kSdramSize,
                         MemoryMap::kSramBase - (MemoryMap::kSdramBase + MemoryMap::kSdramSize));
  reference_.map_devices(MemoryMap::kSramBase + MemoryMap::kSramSize,
                         MemoryMap::kDecodedEnd - (MemoryMap::kSramBase + MemoryMap::kSramSize));
  tick_ = board.scheduler().add("lockstep comparison", [this] { on_tick(); });
}

void BoardLockstep::compare_next(std::uint64_t instructions) {
  remaining_ = instructions;
  board_.set_trace([this](const sim::TraceRecord& r) {
    accesses_.push_back({r.write, r.width_bits / 8, r.address, r.value});
  });
  reference_.forget_code();
  load_reference();
  schedule_tick();
}

void BoardLockstep::load_reference() {
  reference_.load(board_.cpu());
  last_ = registers_of(board_.cpu());
  last_count_ = board_.cpu().instructions();
  pair_start_.reset();
  accesses_.clear();
}

void BoardLockstep::stop() {
  remaining_ = 0;
  board_.set_trace(nullptr);
  board_.scheduler().cancel(tick_);
}

// The core stops at the tick: one cycle on while it runs, the board's next event while
// it idles with no interrupt to wake it (so that idle time passes at the board's pace).
void BoardLockstep::schedule_tick() {
  sim::Scheduler& sched = board_.scheduler();
  const bool asleep = board_.clock_power().idle() && !board_.interrupts().irq() && !board_.interrupts().fiq();
  if (!asleep)
    sched.schedule(tick_, sched.now() + 1);
  else if (sched.next_deadline() != sim::kNever)
    sched.schedule(tick_, sched.next_deadline());
}

void BoardLockstep::on_tick() {
  check();
  if (remaining_ == 0) return stop();
  schedule_tick();
}

void BoardLockstep::check() {
  sim::Cpu& core = board_.cpu();
  const std::uint64_t count = core.instructions();
  const Registers now = registers_of(core);
  if (count == last_count_) {
    // No instruction: an IRQ, FIQ or prefetch-abort entry, or nothing at all.
    if (now != last_) {
      ++tally_.interrupts;
      load_reference();
    }
    return;
  }
  if (count != last_count_ + 1) {  // a reset, or a stretch run past the tick
    ++tally_.unchecked;
    load_reference();
    return;
  }
  const bool thumb = last_.cpsr & sim::cpu::kCpsrT;
  if (thumb && !pair_start_ && starts_bl_pair(board_, last_.r[15])) {
    pair_start_ = last_;  // the reference runs the pair after the second half
    last_ = now;
    last_count_ = count;
    return;
  }
  Step s;
  s.before = pair_start_.value_or(last_);
  s.pc = s.before.r[15];
  s.thumb = thumb;
  s.pair = pair_start_.has_value();
  s.insn = !thumb ? board_.read32(s.pc)
           : s.pair ? (std::uint32_t{board_.read16(s.pc)} << 16) | board_.read16(s.pc + 2)
                    : board_.read16(s.pc);
  s.core = now;
  s.core_outcome = core_outcome(s.before, now, thumb);
  reference_.answer_devices_with(accesses_);
  s.reference_outcome = reference_.step();
  s.reference = reference_.registers();
  for (const UnicornReference::Mismatch& m : reference_.mismatching_stores())
    s.stores.push_back({m.store.address, m.store.size, true, true, m.memory, m.store.value});
  reference_.undo_stores();
  s.devices = compare_device_accesses(accesses_, reference_.device_accesses());
  if (remaining_) --remaining_;
  if (judge(s, tally_)) {
    load_reference();
    return;
  }
  last_ = now;
  last_count_ = count;
  pair_start_.reset();
  accesses_.clear();
}

}  // namespace test::lockstep
