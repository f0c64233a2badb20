// Waiting loops, skipped exactly. At each taken backward branch the core compares the
// state with the one it saw at the same branch one pass before:
//  - a pass that stored nothing, read only memory and stable registers, and left every
//    register and flag as it found it will run the same way again until an event changes
//    what it reads: the whole passes that end before the next event are charged at once;
//  - a counted delay (a single-exit loop whose registers and stored words each step by a
//    constant, closed by a compare of a counter stepping by one with a constant or an
//    unchanging register) is carried to its last pass, or to the deadline, in closed form.
// Either way the registers, the memory, the flags, the cycles and the instruction count
// come out as the passes would have left them.
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "sim/cpu/waiting_loops.h"

#include "sim/cpu/core_access.h"

namespace sim::cpu {

namespace {

// The flags of a - b, as CMP sets them.
std::uint32_t compare_flags(std::uint32_t a, std::uint32_t b) {
  bool carry, overflow;
  const std::uint32_t r = add_with_carry(a, ~b, true, carry, overflow);
  std::uint32_t f = 0;
  set_nzcv(f, r, carry, overflow);
  return f & 0xf0000000u;
}

// The registers an instruction of a counted loop's body writes, or false if it is not
// one a counted delay is made of: a word load or store at a fixed address (immediate
// offset, no write-back), an add or subtract of an immediate, a compare. Each of these
// moves a counter affinely, so two passes that stepped alike say how every later one steps.
bool counted_body(std::uint32_t insn, std::uint32_t& written) {
  if ((insn >> 28) != 0xe) return false;
  const unsigned rd = (insn >> 12) & 15, rn = (insn >> 16) & 15, op = (insn >> 21) & 15;
  const bool s = insn & (1u << 20);
  switch ((insn >> 25) & 7) {
    case 0:  // CMP Rn, Rm
      if (op == 0xa && s && (insn & 0xff0) == 0) return true;
      return false;
    case 1:  // ADD, SUB, CMP with an immediate
      if (op == 0xa && s) return true;
      if ((op != 0x2 && op != 0x4) || rd == 15) return false;
      written |= 1u << rd;
      return true;
    case 2:  // LDR, STR [Rn, #offset]
      if (!(insn & (1u << 24)) || (insn & (1u << 21)) || (insn & (1u << 22)) || rd == 15 || rn == 15) return false;
      if (insn & (1u << 20)) written |= 1u << rd;
      return true;
    default: return false;
  }
}

}  // namespace

bool Arm7tdmi::loop_is_watched(std::uint32_t first, std::uint32_t last) const {
  if (break_at_ >= first && break_at_ <= last) return true;
  if (watches_.empty() || last < first) return false;
  // The filter's bits of the halfwords first, first + 2, ... up to last, a word of them at a time.
  const std::uint64_t count = (std::uint64_t{last} - first) / 2 + 1;
  if (count >= 0x10000)
    return std::any_of(std::begin(watch_filter_), std::end(watch_filter_), [](std::uint64_t w) { return w != 0; });
  std::uint32_t b = (first >> 1) & 0xffff;
  for (std::uint64_t left = count; left;) {
    const unsigned bit = b & 63;
    const std::uint64_t take = std::min<std::uint64_t>(64 - bit, left);
    const std::uint64_t mask = (take == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << take) - 1) << bit;
    if (watch_filter_[b >> 6] & mask) return true;
    left -= take;
    b = (b + static_cast<std::uint32_t>(take)) & 0xffff;
  }
  return false;
}

void WaitingLoops::on_back_branch(Arm7tdmi& c, std::uint32_t branch, std::uint32_t target, Verdict& quiet) {
  if (quiet.passes) {
    if (--quiet.passes == 0 && loop_.branch == branch) {  // what it recorded is old
      loop_.branch = 1;
      watching_ = false;
    }
    return;
  }
  auto reject = [&] {
    quiet.rounds = quiet.rounds ? static_cast<std::uint16_t>(std::min(quiet.rounds * 2, 1024)) : 8;
    quiet.passes = quiet.rounds;
    loop_.branch = 1;  // not under watch until a loop is found again
    watching_ = false;
  };
  auto accept = [&] {
    if (quiet.rounds) quiet.rounds = 4;
  };

  LoopPass& l = loop_;
  auto record = [&] {
    std::memcpy(l.r, c.s_.r, sizeof l.r);
    l.cpsr = c.s_.cpsr;
    l.at = c.now_;
    l.instructions_at = c.s_.instructions;
    l.stores_at = stores_;
    l.unstable_at = unstable_reads_;
    l.epoch = epoch_;
    l.runs = runs_;
    l.slow_reads_at = slow_reads_;
    watching_ = true;
  };
  // The pass since the last arrival counts if nothing from outside came in between.
  const bool whole_pass = l.epoch == epoch_ && (l.runs == runs_ || l.slow_reads_at == slow_reads_);
  if (l.branch != branch || l.target != target || !whole_pass) {
    const bool waits = waits_on_after_event(c, branch, target);
    // Another loop, or the same one afresh. Of what was kept, only these are read before
    // the next passes write them again (clearing the whole pass costs more than the rest of
    // an arrival).
    l.passes = 0;
    l.store_count = 0;
    l.body_generation = 0;
    l.branch = branch;
    l.target = target;
    l.quiet = waits;
    if (waits) accept();
    record();
    return;
  }

  // A whole pass of [target, branch] just ran.
  const Cycles cycles = c.now_ - l.at;
  const std::uint64_t instructions = c.s_.instructions - l.instructions_at;
  const std::uint64_t stores = stores_ - l.stores_at;
  const bool stable_reads = unstable_reads_ == l.unstable_at;
  const bool same_flags = c.s_.cpsr == l.cpsr;
  const std::uint64_t before_deadline = c.passes_within_limit(
      c.now_ < c.deadline_ && cycles != Cycles{} ? (c.deadline_ - Cycles{1} - c.now_) / cycles : 0, instructions);

  if (stable_reads && same_flags && stores == 0 && std::memcmp(l.r, c.s_.r, sizeof l.r) == 0) {
    keep_quiet(c, branch, target, cycles, instructions);
    l.quiet = true;
    if (before_deadline && !c.loop_is_watched(target, branch) && c.passes_counted(before_deadline, instructions)) {
      c.now_ += before_deadline * cycles;
      c.s_.instructions += before_deadline * instructions;
      c.skipped_ += before_deadline * instructions;
      c.report_wait(branch, before_deadline * cycles, before_deadline * instructions);
      accept();
    }
    l.passes = 0;  // the deltas of a counted loop start again
    record();
    return;
  }

  // A counted loop steps the same way every pass: compare this pass with the one before.
  // Its registers' steps can be compared from the second pass on, its stored words'
  // from the third (their first step is known after the second).
  std::uint32_t delta[15], delta_changed = 0;
  for (int i = 0; i < 15; ++i) {
    delta[i] = c.s_.r[i] - l.r[i];
    delta_changed |= delta[i] ^ l.delta[i];
  }
  StoreRecord pass_stores[4];
  const int n = stores <= 4 ? static_cast<int>(stores) : -1;
  for (int i = 0; i < n; ++i) pass_stores[i] = log_[(stores_ - stores + static_cast<std::uint64_t>(i)) & 7];
  bool steady = stable_reads && same_flags && n >= 0 && (l.passes == 0 || n == l.store_count);
  if (steady && l.passes >= 1) steady = cycles == l.cycles && instructions == l.instructions && delta_changed == 0;
  for (int i = 0; steady && l.passes >= 2 && i < n; ++i)
    steady = pass_stores[i].address == l.stores[i].address && pass_stores[i].width == 4 &&
             pass_stores[i].value - l.stores[i].value == l.store_delta[i];

  // Keep this pass as the one the next compares with.
  std::memcpy(l.delta, delta, sizeof delta);
  for (int i = 0; i < n; ++i) {
    l.store_delta[i] = pass_stores[i].value - l.stores[i].value;
    l.stores[i] = pass_stores[i];
  }
  l.store_count = n;
  l.cycles = cycles;
  l.instructions = instructions;
  const bool compared = l.passes >= 1;
  l.passes = steady ? std::min(l.passes + 1, 3) : 1;

  if (!steady && (compared || !stable_reads || n < 0)) {
    return reject();
  }
  const bool alike = l.passes >= (n > 0 ? 3 : 2);  // two passes stepped alike, stored words too
  if (!alike || !before_deadline || c.loop_is_watched(target, branch)) return record();
  switch (skip_counted(c, before_deadline)) {
    case Counted::Skipped:
      // The registers and the stored words moved on: so did the values the next pass compares with.
      for (int i = 0; i < n; ++i) l.stores[i].value = c.store_read32(l.stores[i].address);
      accept();
      break;
    case Counted::NotNow: break;
    case Counted::Never: return reject();
  }
  record();
}

// The registers a loop's body (target up to its branch) reads or writes, if it is made
// only of unconditional loads of a word, halfword or byte into a register other than
// the PC, and data-processing instructions without the PC; its loads are counted.
std::optional<std::uint16_t> WaitingLoops::self_contained_uses(Arm7tdmi& c, std::uint32_t target, std::uint32_t branch,
                                                               int& loads) {
  std::uint32_t uses = 0;
  loads = 0;
  for (std::uint32_t a = target; a < branch; a += 4) {
    const std::uint32_t insn = c.store_read32(a);
    if ((insn >> 28) != 0xe) return std::nullopt;
    const unsigned rd = (insn >> 12) & 15, rn = (insn >> 16) & 15, rm = insn & 15;
    switch ((insn >> 25) & 7) {
      case 0:
        if ((insn & 0x90) == 0x90) {  // LDRH, LDRSB, LDRSH (a register or an immediate offset)
          if (!(insn & (1u << 20)) || !(insn & 0x60)) return std::nullopt;
          uses |= (1u << rd) | (1u << rn) | ((insn & (1u << 22)) ? 0 : 1u << rm);
          ++loads;
          break;
        }
        if ((insn & 0x01900000) == 0x01000000) return std::nullopt;  // the status register's space
        uses |= (1u << rd) | (1u << rn) | (1u << rm) | ((insn & 0x10) ? 1u << ((insn >> 8) & 15) : 0);
        break;
      case 1:
        if ((insn & 0x01900000) == 0x01000000) return std::nullopt;
        uses |= (1u << rd) | (1u << rn);
        break;
      case 2:
      case 3:  // LDR, LDRB
        if (!(insn & (1u << 20)) || ((insn & (1u << 25)) && (insn & 0x10))) return std::nullopt;
        uses |= (1u << rd) | (1u << rn) | ((insn & (1u << 25)) ? 1u << rm : 0);
        ++loads;
        break;
      default: return std::nullopt;
    }
  }
  if (uses & (1u << 15)) return std::nullopt;
  return static_cast<std::uint16_t>(uses);
}

// A pass of the loop at `branch` just changed nothing: kept for when the program comes
// back to the loop after an event.
void WaitingLoops::keep_quiet(Arm7tdmi& c, std::uint32_t branch, std::uint32_t target, Cycles cycles,
                              std::uint64_t instructions) {
  const std::uint64_t reads = slow_reads_ - loop_.slow_reads_at;
  QuietPass& q = quiet_of(branch);
  if (q.branch != branch || q.target != target || q.generation != c.code_generation_) {
    q.branch = branch;
    q.target = target;
    q.generation = c.code_generation_;
    const std::optional<std::uint16_t> uses =
        c.thumb() ? std::nullopt : self_contained_uses(c, target, branch, q.body_loads);
    q.body_uses = uses.value_or(0x7fff);
    if (!uses) q.body_loads = -1;
  }
  // Of this pass: every load of the body went to the bus, each instruction ran once.
  q.self_contained = q.body_loads == static_cast<int>(reads) && instructions == (branch - target) / 4 + 1;
  q.uses = q.self_contained ? q.body_uses : 0x7fff;
  std::memcpy(q.r, c.s_.r, sizeof q.r);
  q.cpsr = c.s_.cpsr;
  q.read_count = reads <= std::size(q.reads) ? static_cast<int>(reads) : -1;
  for (int i = 0; i < q.read_count; ++i) q.reads[i] = reads_log_[(loop_.slow_reads_at + static_cast<unsigned>(i)) & 7];
  q.cycles = cycles;
  q.instructions = instructions;
}

// The program is back at the branch of a loop whose last pass seen changed nothing, with a
// run begun or other code run since (events fired). If the registers that pass used and
// the flags are as it found them, each value it read through the bus reads the same now,
// and the memory it read is as it was (it read none, or the loop is still the one under
// watch and nothing was stored or written from outside since), the next pass is that pass
// again, and so is every one up to the next event: the passes before the deadline are
// charged at once, as at a second arrival.
bool WaitingLoops::waits_on_after_event(Arm7tdmi& c, std::uint32_t branch, std::uint32_t target) {
  const QuietPass& q = quiet_of(branch);
  if (q.branch != branch || q.target != target || q.generation != c.code_generation_ || q.read_count < 0 ||
      c.s_.cpsr != q.cpsr || c.watching_data())
    return false;
  const LoopPass& l = loop_;
  if (!q.self_contained && !(l.quiet && l.branch == branch && l.target == target && l.passes == 0 &&
                             l.epoch == epoch_ && stores_ == l.stores_at))
    return false;
  for (unsigned uses = q.uses; uses; uses &= uses - 1)
    if (const int i = std::countr_zero(uses); c.s_.r[i] != q.r[i]) return false;
  for (int i = 0; i < q.read_count; ++i) {
    std::uint32_t v;
    if (!c.bus_.peek(q.reads[i].address, q.reads[i].width, v) || v != q.reads[i].value) return false;
  }
  const std::uint64_t passes =
      c.passes_within_limit(c.now_ < c.deadline_ ? (c.deadline_ - Cycles{1} - c.now_) / q.cycles : 0, q.instructions);
  if (!passes || c.loop_is_watched(target, branch) || !c.passes_counted(passes, q.instructions)) return false;
  c.now_ += passes * q.cycles;
  c.s_.instructions += passes * q.instructions;
  c.skipped_ += passes * q.instructions;
  c.report_wait(branch, passes * q.cycles, passes * q.instructions);
  return true;
}

// The loop of loop_ has stepped the same way for two passes (loop_ holds the last of
// them, which left the state as it is now). Finds where the loop ends and carries it
// there (or to the deadline, whichever comes first) at once.
WaitingLoops::Counted WaitingLoops::skip_counted(Arm7tdmi& c, std::uint64_t before_deadline) {
  LoopPass& l = loop_;
  if (c.thumb()) return Counted::Never;
  // The body: plain loads, stores and computations, one exit (the branch itself). Read
  // once while the loop stays under watch and its code stands.
  if (l.body_generation != c.code_generation_) {
    l.body_generation = c.code_generation_;
    l.counted_body = false;
    std::uint32_t written = 0;
    std::uint32_t flag_setter = 0, flag_setter_at = 0;
    for (std::uint32_t a = l.target; a < l.branch; a += 4) {
      const Page& p = c.page(a);
      if (!p.host || (a & 0xfffff) + 4 > p.size) return Counted::Never;
      std::uint32_t insn;
      std::memcpy(&insn, p.host + (a & 0xfffff), 4);
      std::uint32_t w = 0;
      if (!counted_body(insn, w)) return Counted::Never;
      if (((insn >> 26) & 3) == 0 && (insn & (1u << 20))) {
        flag_setter = insn;
        flag_setter_at = a;
        written = 0;  // what counts is what is written after the flags are set
      } else {
        written |= w;
      }
    }
    std::uint32_t branch_insn;
    {
      const Page& p = c.page(l.branch);
      std::memcpy(&branch_insn, p.host + (l.branch & 0xfffff), 4);
    }
    if ((branch_insn >> 28) != 0x1 || !flag_setter_at) return Counted::Never;  // NE only
    // The compare: CMP Rn, #imm / CMP Rn, Rm, or SUBS Rd, Rn, #imm (then Rd = operand - imm).
    const unsigned op = (flag_setter >> 21) & 15, rn = (flag_setter >> 16) & 15, rd = (flag_setter >> 12) & 15;
    const bool imm = flag_setter & (1u << 25);
    Exit& e = l.exit;
    e = {};
    if (imm) e.constant = ror32(flag_setter & 0xff, (flag_setter >> 7) & 0x1e);
    if (op == 0xa && imm) {
      e.reg = rn;
    } else if (op == 0xa && (flag_setter & 0xff0) == 0) {
      e.reg = rn;
      e.against_register = true;
      e.other = flag_setter & 15;
      if (e.other == 15 || (written >> e.other) & 1) return Counted::Never;
    } else if (op == 0x2 && imm && rd != 15) {
      e.reg = rd;
      e.bias = e.constant;  // the operand compared was Rd + imm
    } else {
      return Counted::Never;
    }
    if (e.reg == 15 || (written >> e.reg) & 1) return Counted::Never;
    l.counted_body = true;
  }
  if (!l.counted_body) return Counted::Never;
  const Exit& e = l.exit;
  if (e.against_register && l.delta[e.other] != 0) return Counted::Never;
  const std::int32_t d = static_cast<std::int32_t>(l.delta[e.reg]);
  if (d != 1 && d != -1) return Counted::Never;

  // The operand now, and the first pass at which it equals the constant (the exit).
  const std::uint32_t a0 = c.s_.r[e.reg] + e.bias;
  const std::uint32_t b = e.against_register ? c.s_.r[e.other] : e.constant;
  // No wrap on the way, in unsigned or signed order: the flags stay as they are.
  const bool down = d < 0;
  const bool ordered = down ? (a0 > b && static_cast<std::int32_t>(a0) > static_cast<std::int32_t>(b))
                            : (a0 < b && static_cast<std::int32_t>(a0) < static_cast<std::int32_t>(b));
  if (!ordered) return Counted::Never;
  const std::uint64_t exit_pass = down ? a0 - b : b - a0;  // the pass whose compare finds them equal
  const std::uint64_t k = std::min<std::uint64_t>(exit_pass - 1, before_deadline);
  if (k == 0) return Counted::NotNow;
  const std::uint32_t step = static_cast<std::uint32_t>(k);
  if ((compare_flags(down ? a0 - step : a0 + step, b) | (c.s_.cpsr & 0x0fffffffu)) != c.s_.cpsr) return Counted::Never;

  // The stored words must be plain memory that the core writes directly (a page or a word
  // the embedder watches the stores of, as the store check does, is not: each pass's store
  // must reach it).
  const int n = l.store_count;
  for (int i = 0; i < n; ++i) {
    const Page& p = c.page(l.stores[i].address);
    const std::uint32_t off = l.stores[i].address & 0xfffff;
    if (!p.writable || off + 4 > p.size || (off & 3) || p.guards(off)) return Counted::Never;
  }
  if (!c.passes_counted(k, l.instructions)) return Counted::NotNow;
  for (int i = 0; i < n; ++i) {
    // The last store of the pass to each word is what the word holds.
    bool last = true;
    for (int j = i + 1; j < n; ++j) last = last && l.stores[j].address != l.stores[i].address;
    if (!last) continue;
    const Page& p = c.page(l.stores[i].address);
    const std::uint32_t v = l.stores[i].value + static_cast<std::uint32_t>(k) * l.store_delta[i];
    if (c.code_marked(l.stores[i].address)) c.code_stored(l.stores[i].address, 4);
    std::memcpy(p.host + (l.stores[i].address & 0xfffff), &v, 4);
  }
  for (int r = 0; r < 15; ++r) c.s_.r[r] += l.delta[r] * step;
  c.now_ += k * l.cycles;
  c.s_.instructions += k * l.instructions;
  c.skipped_ += k * l.instructions;
  c.report_wait(l.branch, k * l.cycles, k * l.instructions);
  stores_ += k * static_cast<std::uint64_t>(n);
  return Counted::Skipped;
}

std::uint32_t Arm7tdmi::store_read32(std::uint32_t address) {
  const Page& p = page(address);
  std::uint32_t v = 0;
  if (p.host && (address & 0xfffff) + 4 <= p.size) std::memcpy(&v, p.host + (address & 0xfffff), 4);
  return v;
}

}  // namespace sim::cpu
