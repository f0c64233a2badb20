/*
 * Turns the results of one instruction on both sides into a verdict and a count. compare_stores()
 * and compare_device_accesses() reduce the two sides' accesses to differences, which a Step
 * carries beside the register files. judge() holds the core to own_results() first, and only then
 * looks for a shared exception, full agreement or a known difference. What remains is counted as
 * unexplained and put into words by describe(), and Tally::print() writes out the totals.
 */
#include "tests/lockstep/comparison.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "tests/lockstep/known_differences.h"
#include "tests/lockstep/own_results.h"

namespace test::lockstep {

namespace {

std::string hex(std::uint32_t v, int digits = 8) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%0*x", digits, v);
  return b;
}

// Caps only the stored texts; the counters go on past it.
constexpr std::size_t kReportsKept = 5;

}  // namespace

std::uint32_t Step::differing_registers() const {
  std::uint32_t mask = 0;
  for (int n = 0; n < 16; ++n)
    if (core.r[n] != reference.r[n]) mask |= 1u << n;
  if (core.cpsr != reference.cpsr) mask |= kCpsrBit;
  // The SPSR counts only if the core's mode has one; should the modes themselves differ, the CPSR
  // bit is already set.
  if (has_spsr(core.cpsr) && core.spsr != reference.spsr) mask |= kSpsrBit;
  // Of the user bank, the registers the current mode does not show (r13, r14; r8..r14 in FIQ mode).
  const std::uint32_t mode = core.cpsr & 0x1f;
  // First index to check in user[], where 0 is r8 and 6 is r14: user and system mode (0x10, 0x1f)
  // skip the loop, FIQ (0x11) checks all seven, and supervisor (0x13) checks 5 and 6.
  const int shown = mode == 0x10 || mode == 0x1f ? 7 : mode == 0x11 ? 0 : 5;
  for (int n = shown; n < 7; ++n)
    if (core.user[n] != reference.user[n]) mask |= kUserBankBit;
  return mask;
}

// Recognises an exception by what its entry leaves behind: the old CPSR in the SPSR, IRQs masked,
// ARM state, and a matching mode, vector and link register. A Thumb SWI at 0x8000 gives mode 0x13,
// r15 0x08 and r14 0x8002. Anything else, an IRQ entry included, comes back as Executed.
Outcome core_outcome(const Registers& before, const Registers& after, bool thumb, std::uint32_t pc) {
  const std::uint32_t next = pc + (thumb ? 2 : 4);
  if (after.spsr != before.cpsr || !(after.cpsr & sim::cpu::kCpsrI) || (after.cpsr & sim::cpu::kCpsrT))
    return Outcome::Executed;
  const std::uint32_t mode = after.cpsr & 0x1f, vector = after.r[15], lr = after.r[14];
  if (mode == 0x1b && vector == 0x04 && lr == next) return Outcome::Undefined;
  if (mode == 0x13 && vector == 0x08 && lr == next) return Outcome::SoftwareInterrupt;
  // The abort link values do not depend on the instruction set: an instruction at 0x8000 leaves
  // 0x8004 after a prefetch abort and 0x8008 after a data abort, in Thumb state too.
  if (mode == 0x17 && vector == 0x0c && lr == pc + 4) return Outcome::PrefetchAbort;
  if (mode == 0x17 && vector == 0x10 && lr == pc + 8) return Outcome::DataAbort;
  return Outcome::Executed;
}

// Pairs stores by position, so one extra store shifts those that follow: core A, B against
// reference B alone, at different addresses, gives A by the core, B by the reference, then B by
// the core.
std::vector<StoreDifference> compare_stores(const std::vector<Store>& core, const std::vector<Store>& reference) {
  std::vector<StoreDifference> out;
  const std::size_t n = std::max(core.size(), reference.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool c = i < core.size(), r = i < reference.size();
    if (c && r && core[i] == reference[i]) continue;
    // Same place, other value: one entry carries both values instead of two one-sided ones.
    if (c && r && core[i].address == reference[i].address && core[i].size == reference[i].size) {
      out.push_back({core[i].address, core[i].size, true, true, core[i].value, reference[i].value});
      continue;
    }
    if (c) out.push_back({core[i].address, core[i].size, true, false, core[i].value, 0});
    if (r) out.push_back({reference[i].address, reference[i].size, false, true, 0, reference[i].value});
  }
  return out;
}

std::string compare_device_accesses(const std::vector<DeviceAccess>& core, const std::vector<DeviceAccess>& reference) {
  auto text = [](const DeviceAccess& a) {
    return std::string(a.write ? "write " : "read ") + std::to_string(8 * a.size) + " bits at " + hex(a.address) +
           (a.write ? " of " + hex(a.value) : "");
  };
  const std::size_t n = std::max(core.size(), reference.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i < core.size() && i < reference.size()) {
      const DeviceAccess &c = core[i], &r = reference[i];
      // Read values are left out because the reference is fed the core's; the first mismatch ends
      // the search.
      if (c.write == r.write && c.size == r.size && c.address == r.address && (!c.write || c.value == r.value))
        continue;
      return "device access " + std::to_string(i) + ": core " + text(c) + ", reference " + text(r);
    }
    if (i < core.size()) return "device access " + std::to_string(i) + ": only the core made it, " + text(core[i]);
    return "device access " + std::to_string(i) + ": only the reference made it, " + text(reference[i]);
  }
  return "";
}

std::string describe(const Step& s) {
  std::ostringstream o;
  o << "at " << hex(s.pc) << ", " << (s.thumb ? "Thumb " : "ARM ")
    << (s.pair ? hex(s.insn >> 16, 4) + " " + hex(s.insn & 0xffff, 4) : hex(s.insn, s.thumb ? 4 : 8)) << ": core "
    << outcome_name(s.core_outcome) << ", reference " << outcome_name(s.reference_outcome) << "\n";
  o << "        before      core        reference\n";
  const std::uint32_t differ = s.differing_registers();
  auto row = [&](const char* name, std::uint32_t b, std::uint32_t c, std::uint32_t r, bool d) {
    char line[96];
    std::snprintf(line, sizeof line, "  %-5s 0x%08x  0x%08x  0x%08x%s\n", name, b, c, r, d ? "  <-" : "");
    o << line;
  };
  static constexpr const char* kNames[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5",  "r6",  "r7",
                                             "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"};
  for (int n = 0; n < 16; ++n) row(kNames[n], s.before.r[n], s.core.r[n], s.reference.r[n], differ & (1u << n));
  row("cpsr", s.before.cpsr, s.core.cpsr, s.reference.cpsr, differ & kCpsrBit);
  row("spsr", s.before.spsr, s.core.spsr, s.reference.spsr, differ & kSpsrBit);
  if (differ & kUserBankBit) {
    static constexpr const char* kUserNames[7] = {"r8usr", "r9usr", "r10usr", "r11usr", "r12usr", "spusr", "lrusr"};
    // One mask bit stands for the whole bank, so each row is marked by comparing its own register.
    for (int n = 0; n < 7; ++n)
      row(kUserNames[n], s.before.user[n], s.core.user[n], s.reference.user[n], s.core.user[n] != s.reference.user[n]);
  }
  for (const StoreDifference& d : s.stores)
    o << "  store of " << 8 * d.size << " bits at " << hex(d.address) << ": core "
      << (d.by_core ? hex(d.core) : std::string("none")) << ", reference "
      << (d.by_reference ? hex(d.reference) : std::string("none")) << "\n";
  for (const Store& c : s.core_stores)
    o << "  the core stored " << 8 * c.size << " bits at " << hex(c.address) << ": " << hex(c.value) << "\n";
  if (!s.devices.empty()) o << "  " << s.devices << "\n";
  return o.str();
}

// A step counts once in unexplained however many own results it breaks: two broken ones add two to
// broken, one to unexplained and at most two reports. Returning at that point keeps classify()
// from explaining the step away.
bool judge(const Step& s, Tally& t) {
  ++t.compared;
  bool broke = false;
  for (const OwnResult& o : own_results()) {
    const Verdict v = o.check(s);
    if (v == Verdict::NotThisCase) continue;
    if (v == Verdict::Holds) {
      ++t.held[o.name];
      continue;
    }
    ++t.broken[o.name];
    if (t.reports.size() < kReportsKept)
      t.reports.push_back("the core breaks \"" + std::string(o.name) + "\", " + describe(s));
    broke = true;
  }
  if (broke) {
    ++t.unexplained;
    return true;
  }
  // An instruction that takes the undefined or software interrupt exception changes
  // nothing but what the entry sets (r8..r12 may change bank).
  const bool entry_only = s.core_outcome == Outcome::Undefined || s.core_outcome == Outcome::SoftwareInterrupt;
  // Aborts pass here without a look at the registers. When this is false, the step cannot count as
  // a shared exception and goes on to classify().
  const bool kept =
      !entry_only || (std::equal(s.core.r.begin(), s.core.r.begin() + 8, s.before.r.begin()) && s.stores.empty());
  if (s.core_outcome == s.reference_outcome && s.core_outcome != Outcome::Executed && kept) {
    ++t.exceptions;
    return true;
  }
  if (s.core_outcome == Outcome::Executed && s.reference_outcome == Outcome::Executed && s.differing_registers() == 0 &&
      s.stores.empty() && s.devices.empty())
    return false;
  if (const KnownDifference* k = classify(s)) {
    ++t.known[k->name];
    return true;
  }
  ++t.unexplained;
  if (t.reports.size() < kReportsKept) t.reports.push_back(describe(s));
  return true;
}

void Tally::print(std::ostream& out, const std::string& title) const {
  out << title << ": " << compared << " instructions compared, " << exceptions
      << " ended in the same exception on both, " << interrupts << " interrupt entries given to the reference, "
      << unchecked << " stretches unchecked, " << pc_in_spare
      << " reading the PC through a register shift (run on the reference with PC + 12 in a spare register)\n";
  // Uses find() because operator[] may insert and so cannot be called on a const map; a name that
  // was not counted prints as 0.
  auto count = [](const std::map<std::string, std::uint64_t>& m, const char* name) {
    const auto it = m.find(name);
    return static_cast<unsigned long long>(it == m.end() ? 0 : it->second);
  };
  char line[256];
  // Rows come from the table, not the map, so cases that did not occur still show; names must be
  // distinct, or two rows share one count.
  for (const KnownDifference& k : known_differences()) {
    std::snprintf(line, sizeof line, "  %10llu  %s\n", count(known, k.name), k.name);
    out << line;
  }
  std::snprintf(line, sizeof line, "  %10llu  unexplained\n", static_cast<unsigned long long>(unexplained));
  out << line
      << "  the ARM7TDMI's own results the core was held to, whether or not the reference agreed (held, broken):\n";
  for (const OwnResult& o : own_results()) {
    std::snprintf(line, sizeof line, "  %10llu %4llu  %s\n", count(held, o.name), count(broken, o.name), o.name);
    out << line;
  }
}

}  // namespace test::lockstep
