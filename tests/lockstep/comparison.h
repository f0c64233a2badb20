// One instruction on the ARM7TDMI core and on the reference, and the verdict on it: the
// two agree, both took the same exception, they differ in a way the table of known
// architectural differences explains (ARMv4T against Unicorn's ARMv5TE, see
// known_differences.h), or they differ unexplained, which is a fault to report with the
// instruction, its encoding, its address and both register files.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/lockstep/unicorn_reference.h"

namespace test::lockstep {

// A store one side made and the other did not make, or made with another value.
struct StoreDifference {
  std::uint32_t address;
  unsigned size;
  bool by_core, by_reference;
  std::uint32_t core, reference;  // the values, where made
};

struct Step {
  std::uint32_t pc = 0;    // the instruction's address
  std::uint32_t insn = 0;  // its encoding: a Thumb halfword, or a Thumb BL pair (first << 16 | second)
  bool thumb = false, pair = false;
  Registers before;  // what both started from
  Registers core, reference;
  Outcome core_outcome = Outcome::Executed, reference_outcome = Outcome::Executed;
  std::vector<StoreDifference> stores;
  std::vector<Store> core_stores;  // every store the core made, in order
  std::string devices;             // how the device accesses differed ("" when they agree)
  // The aligned word at an address in memory as the instruction found it (false where
  // there is no memory), for what the ARM7TDMI loads.
  std::function<bool(std::uint32_t address, std::uint32_t& word)> memory_word;

  // The registers (bit n: rn, 16: CPSR, 17: SPSR, 18: the user bank's r8..r14 in
  // another mode) that differ after the instruction.
  std::uint32_t differing_registers() const;
  bool registers_differ_only_in(std::uint32_t mask) const { return (differing_registers() & ~mask) == 0; }
};

inline constexpr std::uint32_t kCpsrBit = 1u << 16, kSpsrBit = 1u << 17, kUserBankBit = 1u << 18, kPcBit = 1u << 15;

// How the core ended the instruction at `pc` (of a Thumb BL pair: its second half),
// from its state before and after: the exception entries it makes for an instruction,
// else Executed.
Outcome core_outcome(const Registers& before, const Registers& after, bool thumb, std::uint32_t pc);

// The figures of a run, and the reports of what no known difference explains.
struct Tally {
  std::uint64_t compared = 0;     // instructions compared on both
  std::uint64_t exceptions = 0;   // instructions both ended in the same exception
  std::uint64_t interrupts = 0;   // IRQ, FIQ and prefetch-abort entries the core made, given to the reference
  std::uint64_t unchecked = 0;    // stretches the core ran with no comparison (they should not happen)
  std::uint64_t pc_in_spare = 0;  // reading the PC through a register shift: run with it in a spare register
  std::map<std::string, std::uint64_t> known;  // per known difference
  std::uint64_t unexplained = 0;
  // Per own result of the ARM7TDMI (own_results.h): instructions where the core was
  // held to it, and where it broke it (each counted as unexplained too).
  std::map<std::string, std::uint64_t> held, broken;
  std::vector<std::string> reports;  // the first few unexplained ones

  void print(std::ostream& out, const std::string& title) const;
};

// Judges one step into the tally: the core held to the ARM7TDMI's own results, then
// compared with the reference. Returns true when the reference must be loaded anew
// from the core (an exception both took, a broken own result, or any difference).
bool judge(const Step& step, Tally& tally);

// The step as a report: instruction, encoding, address, outcomes, both register files
// and the stores that differ.
std::string describe(const Step& step);

// The differences between the stores each side made in the same instruction.
std::vector<StoreDifference> compare_stores(const std::vector<Store>& core, const std::vector<Store>& reference);
// The differences between the device accesses each side made, as a sentence ("" when equal).
std::string compare_device_accesses(const std::vector<DeviceAccess>& core, const std::vector<DeviceAccess>& reference);

}  // namespace test::lockstep
