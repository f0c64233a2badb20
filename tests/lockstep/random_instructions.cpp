/*
 * Takes the snapshot of the core that the instruction generators work from, and draws the random
 * status and register values.
 */
#include "tests/lockstep/random_instructions.h"

#include "tests/lockstep/unicorn_reference.h"

namespace test::lockstep {

bool Machine::has_spsr() const { return test::lockstep::has_spsr(cpsr); }

Machine machine_of(const sim::cpu::Arm7tdmi& core) {
  Machine m;
  m.pc = core.pc();
  for (int n = 0; n < 15; ++n) m.r[n] = core.reg(n);
  m.r[15] = m.pc + (core.thumb() ? 4 : 8);
  m.cpsr = core.cpsr();
  return m;
}

std::uint32_t random_psr(Rng& rng, bool thumb) {
  static constexpr std::uint32_t kModes[] = {0x10, 0x11, 0x12, 0x13, 0x17, 0x1b, 0x1f};
  return (rng.bits() & 0xf00000c0u) | kModes[rng.below(7)] | (thumb ? sim::cpu::kCpsrT : 0);
}

std::uint32_t random_value(Rng& rng, const StreamLayout& layout) {
  static constexpr std::uint32_t kEdges[] = {0, 1, 2, 0x7fffffff, 0x80000000, 0xffffffff, 31, 32, 33};
  switch (rng.below(8)) {
    case 0:
    case 1:
    // Stays 0x1000 clear of both ends, so that an offset of up to 4095 either way still lands in
    // the data area. The area must be larger than 0x2000 bytes, or below() gets zero or a wrapped
    // range.
    case 2: return layout.data_begin + 0x1000 + rng.below(layout.data_end - layout.data_begin - 0x2000);
    case 3: return rng.below(256);
    case 4: return rng.below(4096);
    case 5: return kEdges[rng.below(9)];
    default: return rng.bits();
  }
}

}  // namespace test::lockstep
