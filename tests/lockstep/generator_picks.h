// What the ARM and Thumb generators share: registers picked for their roles from what
// they hold, and the check that a load or store lands in the data area.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "tests/lockstep/instruction_facts.h"
#include "tests/lockstep/random_instructions.h"

namespace test::lockstep {

class Picks {
 public:
  Picks(Rng& rng, const Machine& m, const StreamLayout& layout) : rng_(rng), m_(m), layout_(layout) {}

  bool points_to_data(unsigned r) const {
    return m_.r[r] >= layout_.data_begin + 0x1000 && m_.r[r] < layout_.data_end - 0x1000;
  }
  // Any of r0..r(limit - 1).
  unsigned any(unsigned limit = 15) { return rng_.below(limit); }
  // A register to write a result to: mostly one that holds no data address.
  unsigned dest(unsigned limit = 15) {
    for (int tries = 0; tries < 8; ++tries) {
      const unsigned r = rng_.below(limit);
      if (!points_to_data(r) || rng_.percent(10)) return r;
    }
    return rng_.below(limit);
  }
  // A base register: one that holds a data address, when there is one.
  unsigned base(unsigned limit = 15) {
    for (int tries = 0; tries < 16; ++tries) {
      const unsigned r = rng_.below(limit);
      if (points_to_data(r)) return r;
    }
    return rng_.below(limit);
  }
  // A register to shift by: often one whose bottom byte is an edge (0, 1, 31, 32, 33).
  unsigned shift_amount(unsigned limit = 15) {
    if (rng_.percent(50))
      for (int tries = 0; tries < 16; ++tries) {
        const unsigned r = rng_.below(limit), amount = m_.r[r] & 0xff;
        if (amount <= 1 || (amount >= 31 && amount <= 33)) return r;
      }
    return rng_.below(limit);
  }
  // Another register than those given, below `limit`.
  unsigned other(std::initializer_list<unsigned> not_these, unsigned limit = 15) {
    for (;;) {
      const unsigned r = rng_.below(limit);
      bool clash = false;
      for (unsigned n : not_these) clash |= n == r;
      if (!clash) return r;
    }
  }
  // Whether the memory the instruction transfers lies in the data area (true for one
  // that transfers nothing), or wholly where nothing answers (an abort).
  bool lands_in_data(std::uint32_t insn, bool thumb) const { return lands(insn, thumb, false); }
  bool aborts(std::uint32_t insn, bool thumb) const { return lands(insn, thumb, true); }

 private:
  bool lands(std::uint32_t insn, bool thumb, bool nowhere) const {
    Step s;
    s.pc = m_.pc;
    s.insn = insn;
    s.thumb = thumb;
    for (int n = 0; n < 15; ++n) s.before.r[n] = m_.r[n];
    s.before.r[15] = m_.pc;
    s.before.cpsr = m_.cpsr;
    const Transfer t = transfer_of(s);
    if (t.kind == Transfer::None) return true;
    const std::uint32_t span = t.kind == Transfer::LoadMultiple || t.kind == Transfer::StoreMultiple ? 64 : 4;
    if (nowhere) return t.address >= layout_.memory_end && t.address <= 0u - span;
    return t.address >= layout_.data_begin && t.address <= layout_.data_end - span;
  }

  Rng& rng_;
  const Machine& m_;
  const StreamLayout& layout_;
};

// A class of instructions a generator writes, and how often.
template <class Generator>
struct InstructionClass {
  unsigned weight;
  const char* kind;
  Generated (*make)(Generator&);
};

// One instruction of a class drawn by weight.
template <class Generator, std::size_t N>
Generated draw(Rng& rng, Generator& generator, const InstructionClass<Generator> (&classes)[N]) {
  unsigned total = 0;
  for (const auto& c : classes) total += c.weight;
  unsigned n = rng.below(total);
  for (const auto& c : classes) {
    if (n < c.weight) {
      Generated g = c.make(generator);
      g.kind = c.kind;
      return g;
    }
    n -= c.weight;
  }
  return {};
}

}  // namespace test::lockstep
