// The ARM7TDMI core and the reference on the same memory, one instruction at a time.
// The core runs an instruction first; whoever embeds it reports the stores it made to
// memory (just before each is made) and its device accesses. Then the core's stores
// are taken back, the reference executes the same instruction on the memory as the
// core found it, its stores are taken back and the core's made again: memory stays
// the core's, and each side's registers, stores and device accesses are judged
// (comparison.h). After an exception both took, or any difference, the reference is
// loaded again from the core.
//
// An ARM data-processing instruction that reads the PC through a register-specified
// shift reads it as + 12 on the ARM7TDMI, as + 8 on the ARM926: the reference runs the
// same instruction with a spare register holding the PC as the ARM7TDMI reads it.
//
// Unicorn runs a Thumb BL pair as one instruction (unless its first half ends a 4 KB
// page): the core's two halves are compared as one.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/cpu/arm7tdmi.h"
#include "tests/lockstep/comparison.h"
#include "tests/lockstep/instruction_facts.h"
#include "tests/lockstep/unicorn_reference.h"

namespace test::lockstep {

class Lockstep {
 public:
  // Map the memory and device windows here before start.
  UnicornReference& reference() { return reference_; }

  // Compares from the core's state now on (code written since the reference last ran
  // must be reported to it: memory_changed, forget_code).
  void start(const sim::cpu::Arm7tdmi& core);
  // What the core does during an instruction.
  void core_stores(std::uint32_t address, unsigned size, std::uint32_t value);
  void core_accesses_device(const DeviceAccess& access) { core_devices_.push_back(access); }
  // After the core ran at most one instruction (or entered an interrupt): compares
  // what it did. Returns whether an instruction was judged.
  bool after(const sim::cpu::Arm7tdmi& core);

  const Tally& tally() const { return tally_; }

 private:
  struct CoreStore {
    Store store;
    std::uint8_t* at;
    std::array<std::uint8_t, 4> before;
  };
  bool starts_bl_pair(std::uint32_t pc);
  static std::uint32_t reference_goes_to(const Step& s);
  void run_with_pc_in_spare(Step& s, std::uint32_t equivalent, unsigned spare);
  bool word_as_found(std::uint32_t address, std::uint32_t& word);
  std::uint32_t encoding(const Step& s);
  void put_core_stores(bool made);

  UnicornReference reference_;
  Tally tally_;
  Registers last_;                       // the core's registers when last compared: the reference's too
  std::uint64_t last_count_ = 0;         // the core's instruction count then
  std::optional<Registers> pair_start_;  // before the first half of a Thumb BL pair the core is in
  std::vector<CoreStore> core_stores_;   // since the last comparison
  std::vector<DeviceAccess> core_devices_;
};

}  // namespace test::lockstep
