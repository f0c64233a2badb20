// Random ARM and Thumb instructions for the lockstep comparison over a flat RAM. Each
// is written just before the core reaches it, from what the registers hold then, so
// that it means one thing on the ARM7TDMI: the architecture's unpredictable forms are
// never written (no write-back into the loaded register, no PC where it may not
// stand, no SPSR access in user or system mode, no mode the core lacks...), except
// those that known_differences.h names and the PC read through a register-specified
// shift (lockstep.h), which are written now and then. Loads and
// stores are aimed into the data area most of the time, and branches go only forward,
// so that each instruction runs once, in the state it was written for.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "sim/cpu/arm7tdmi.h"

namespace test::lockstep {

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : engine_(seed) {}
  std::uint32_t bits() { return static_cast<std::uint32_t>(engine_()); }
  std::uint32_t below(std::uint32_t n) { return bits() % n; }
  bool percent(unsigned p) { return below(100) < p; }

 private:
  std::mt19937_64 engine_;
};

struct StreamLayout {
  std::uint32_t code_begin, code_end;  // where a stream's instructions go
  std::uint32_t data_begin, data_end;  // where its loads and stores go
  std::uint32_t memory_end;            // from here up nothing answers
};

// The core's state as the generator sees it before the instruction at `pc`.
struct Machine {
  std::uint32_t pc = 0;
  std::array<std::uint32_t, 16> r{};  // r15: as the instruction reads it
  std::uint32_t cpsr = 0;
  bool has_spsr() const;
};
Machine machine_of(const sim::cpu::Arm7tdmi& core);

struct Generated {
  const char* kind = "";            // its class, for the figures
  std::vector<std::uint32_t> code;  // ARM words, or Thumb halfwords, placed from the PC on
};
Generated random_arm(Rng& rng, const Machine& m, const StreamLayout& layout);
Generated random_thumb(Rng& rng, const Machine& m, const StreamLayout& layout);

// A program status value the ARM7TDMI can hold: one of its modes, random flags, I, F,
// and T as given.
std::uint32_t random_psr(Rng& rng, bool thumb);
// A register value: often an address in the data area, else a small number, an edge
// (0, 1, 0x7fffffff, 0x80000000, all ones) or anything.
std::uint32_t random_value(Rng& rng, const StreamLayout& layout);

}  // namespace test::lockstep
