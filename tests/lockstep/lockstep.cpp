#include "tests/lockstep/lockstep.h"

#include <cstring>

namespace test::lockstep {

void Lockstep::start(const sim::cpu::Arm7tdmi& core) {
  reference_.load(core);
  last_ = registers_of(core);
  last_count_ = core.instructions();
  pair_start_.reset();
  core_stores_.clear();
  core_devices_.clear();
}

void Lockstep::core_stores(std::uint32_t address, unsigned size, std::uint32_t value) {
  std::uint8_t* at = reference_.host(address, size);
  if (!at) return;
  const std::uint32_t mask = size == 4 ? 0xffffffffu : (1u << (8 * size)) - 1;
  CoreStore s{{address, size, value & mask}, at, {}};
  std::memcpy(s.before.data(), at, size);
  core_stores_.push_back(s);
  reference_.memory_changed(address, size);
}

// Takes the core's stores back (newest first), or makes them again (oldest first).
void Lockstep::put_core_stores(bool made) {
  if (made) {
    for (const CoreStore& s : core_stores_) std::memcpy(s.at, &s.store.value, s.store.size);
  } else {
    for (auto it = core_stores_.rbegin(); it != core_stores_.rend(); ++it)
      std::memcpy(it->at, it->before.data(), it->store.size);
  }
}

// The word at the aligned address, with the bytes the core's stores overwrote (the
// first store's, for a byte stored more than once) put back.
bool Lockstep::word_as_found(std::uint32_t address, std::uint32_t& word) {
  address &= ~3u;
  const std::uint8_t* at = reference_.host(address, 4);
  if (!at) return false;
  std::uint8_t bytes[4];
  std::memcpy(bytes, at, 4);
  for (auto it = core_stores_.rbegin(); it != core_stores_.rend(); ++it)
    for (unsigned b = 0; b < it->store.size; ++b)
      if (it->store.address + b - address < 4) bytes[it->store.address + b - address] = it->before[b];
  std::memcpy(&word, bytes, 4);
  return true;
}

// Where the reference goes on to, for it to stop there: where the core went, but for a
// BX to an ARM address with bit 1 set, which the ARM926 keeps.
std::uint32_t Lockstep::reference_goes_to(const Step& s) {
  if (is_bx(s)) {
    const std::uint32_t target = operand(s, s.thumb ? (s.insn >> 3) & 15 : s.insn & 15);
    if ((target & 3) == 2 && condition_passes(s)) return target;
  }
  return s.core.r[15];
}

// The reference runs the instruction's equivalent, with the PC as the ARM7TDMI reads it
// in the spare register, put in the instruction's place for that step.
void Lockstep::run_with_pc_in_spare(Step& s, std::uint32_t equivalent, unsigned spare) {
  std::uint8_t* code = reference_.host(s.pc, 4);
  if (!code) {  // nowhere to put it: compared as it is
    s.reference_outcome = reference_.step(s.core.r[15]);
    s.reference = reference_.registers();
    return;
  }
  const auto put = [&](std::uint32_t word) {
    std::memcpy(code, &word, 4);
    reference_.memory_changed(s.pc, 4);
  };
  put(equivalent);
  reference_.set_register(spare, s.pc + 12);
  s.reference_outcome = reference_.step(s.core.r[15]);
  reference_.set_register(spare, s.before.r[spare]);
  s.reference = reference_.registers();
  put(s.insn);
}

bool Lockstep::starts_bl_pair(std::uint32_t pc) {
  const std::uint8_t* code = reference_.host(pc, 4);
  if (!code || (pc & 0xfff) == 0xffe) return false;
  std::uint16_t first, second;
  std::memcpy(&first, code, 2);
  std::memcpy(&second, code + 2, 2);
  return (first >> 11) == 0x1e && ((second >> 11) == 0x1f || (second >> 11) == 0x1d);  // BL or BLX
}

std::uint32_t Lockstep::encoding(const Step& s) {
  const std::uint8_t* code = reference_.host(s.pc, s.thumb && !s.pair ? 2 : 4);
  if (!code) return 0;
  if (!s.thumb) {
    std::uint32_t w;
    std::memcpy(&w, code, 4);
    return w;
  }
  std::uint16_t h[2] = {};
  std::memcpy(h, code, s.pair ? 4 : 2);
  return s.pair ? (std::uint32_t{h[0]} << 16) | h[1] : h[0];
}

bool Lockstep::after(const sim::cpu::Arm7tdmi& core) {
  const std::uint64_t count = core.instructions();
  const Registers now = registers_of(core);
  if (count == last_count_) {
    // No instruction: an IRQ, FIQ or prefetch-abort entry, or nothing at all.
    if (now != last_) {
      ++tally_.interrupts;
      start(core);
    }
    return false;
  }
  if (count != last_count_ + 1) {  // a reset, or a stretch run unobserved
    ++tally_.unchecked;
    start(core);
    return false;
  }
  const bool thumb = last_.cpsr & sim::cpu::kCpsrT;
  if (thumb && !pair_start_ && starts_bl_pair(last_.r[15])) {
    pair_start_ = last_;  // the reference runs the pair after the second half
    last_ = now;
    last_count_ = count;
    return false;
  }
  Step s;
  s.before = pair_start_.value_or(last_);
  s.pc = s.before.r[15];
  s.thumb = thumb;
  s.pair = pair_start_.has_value();
  s.core = now;
  s.core_outcome = core_outcome(s.before, now, thumb, s.pair ? s.pc + 2 : s.pc);

  put_core_stores(false);
  s.insn = encoding(s);  // as it was before it ran (it may have stored over itself)
  reference_.answer_devices_with(core_devices_);
  std::uint32_t equivalent;
  unsigned spare;
  if (!thumb && reads_pc_through_register_shift(s.insn, equivalent, spare)) {
    run_with_pc_in_spare(s, equivalent, spare);
    ++tally_.pc_in_spare;
  } else {
    s.reference_outcome = reference_.step(reference_goes_to(s));
    s.reference = reference_.registers();
  }
  std::vector<Store> made;
  for (const CoreStore& c : core_stores_) made.push_back(c.store);
  s.stores = compare_stores(made, reference_.stores());
  reference_.undo_stores();
  put_core_stores(true);
  s.core_stores = std::move(made);
  s.devices = compare_device_accesses(core_devices_, reference_.device_accesses());
  s.memory_word = [this](std::uint32_t address, std::uint32_t& word) { return word_as_found(address, word); };

  if (judge(s, tally_)) {
    start(core);
  } else {
    last_ = now;
    last_count_ = count;
    pair_start_.reset();
    core_stores_.clear();
    core_devices_.clear();
  }
  return true;
}

}  // namespace test::lockstep
