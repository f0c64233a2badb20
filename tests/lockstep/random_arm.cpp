// Random ARM instructions, class by class (see random_instructions.h).
#include "tests/lockstep/generator_picks.h"

namespace test::lockstep {

namespace {

constexpr unsigned kPc = 15;
constexpr std::uint32_t kAlways = 0xe0000000;

class ArmGenerator {
 public:
  ArmGenerator(Rng& rng, const Machine& m, const StreamLayout& layout)
      : rng_(rng), m_(m), layout_(layout), pick_(rng, m, layout) {}

  Generated next() {
    static constexpr InstructionClass<ArmGenerator> kClasses[] = {
        {12, "data processing, immediate", [](ArmGenerator& g) { return g.data_immediate(); }},
        {12, "data processing, shift by immediate", [](ArmGenerator& g) { return g.data_shift_immediate(); }},
        {8, "data processing, shift by register", [](ArmGenerator& g) { return g.data_shift_register(); }},
        {2, "MRS", [](ArmGenerator& g) { return g.mrs(); }},
        {5, "MSR", [](ArmGenerator& g) { return g.msr(); }},
        {4, "MUL, MLA", [](ArmGenerator& g) { return g.multiply(); }},
        {4, "UMULL, UMLAL, SMULL, SMLAL", [](ArmGenerator& g) { return g.multiply_long(); }},
        {12, "LDR, STR, LDRB, STRB", [](ArmGenerator& g) { return g.load_store(); }},
        {8, "LDRH, STRH, LDRSB, LDRSH", [](ArmGenerator& g) { return g.load_store_halfword(); }},
        {8, "LDM, STM", [](ArmGenerator& g) { return g.block_transfer(); }},
        {2, "SWP, SWPB", [](ArmGenerator& g) { return g.swap(); }},
        {5, "B, BL", [](ArmGenerator& g) { return g.branch(); }},
        {3, "BX", [](ArmGenerator& g) { return g.branch_exchange(); }},
        {1, "SWI", [](ArmGenerator& g) { return g.software_interrupt(); }},
        {1, "undefined", [](ArmGenerator& g) { return g.undefined(); }},
        {3, "ARMv5, coprocessor, condition 1111", [](ArmGenerator& g) { return g.later_architecture(); }},
    };
    return draw(rng_, *this, kClasses);
  }

 private:
  std::uint32_t cond() { return rng_.percent(80) ? kAlways : rng_.below(15) << 28; }
  static Generated one(std::uint32_t insn) { return {"", {insn}}; }
  // Tries a transfer until it lands in the data area (or, now and then, wholly where
  // nothing answers, for the aborts).
  template <class Make>
  Generated aimed(Make make) {
    std::uint32_t insn = make();
    for (int tries = 0; tries < 32 && !pick_.lands_in_data(insn, false); ++tries) insn = make();
    if (!pick_.lands_in_data(insn, false) && !(pick_.aborts(insn, false) && rng_.percent(20))) insn = make_nop();
    return one(insn);
  }
  static std::uint32_t make_nop() { return 0xe1a00000; }  // MOV r0, r0

  // Rd for a data-processing operation; the PC now and then.
  unsigned dp_dest(unsigned op) {
    if (op >= 8 && op <= 11) return 0;  // TST, TEQ, CMP, CMN: Rd should be zero
    return rng_.percent(2) ? kPc : pick_.dest();
  }
  std::uint32_t dp_head(unsigned op, unsigned rn, unsigned rd) {
    const bool compare = op >= 8 && op <= 11;
    const bool s = compare || rng_.percent(50);
    if (op == 13 || op == 15) rn = 0;  // MOV, MVN: Rn should be zero
    return cond() | op << 21 | (s ? 1u << 20 : 0) | rn << 16 | rd << 12;
  }
  unsigned shift_amount() {
    static constexpr unsigned kEdges[] = {0, 1, 31};
    return rng_.percent(30) ? kEdges[rng_.below(3)] : rng_.below(32);
  }

  Generated data_immediate() {
    const unsigned op = rng_.below(16);
    const unsigned rn = rng_.percent(10) ? kPc : pick_.any();
    return one(dp_head(op, rn, dp_dest(op)) | 1u << 25 | rng_.below(16) << 8 | rng_.below(256));
  }
  Generated data_shift_immediate() {
    const unsigned op = rng_.below(16);
    const unsigned rn = rng_.percent(10) ? kPc : pick_.any(), rm = rng_.percent(10) ? kPc : pick_.any();
    return one(dp_head(op, rn, dp_dest(op)) | shift_amount() << 7 | rng_.below(4) << 5 | rm);
  }
  // The PC as Rn or Rm now and then (read as the instruction + 12), never as Rd or Rs.
  Generated data_shift_register() {
    const unsigned op = rng_.below(16);
    const unsigned rd = (op >= 8 && op <= 11) ? 0 : pick_.dest();
    const unsigned rn = rng_.percent(10) ? kPc : pick_.any(), rm = rng_.percent(10) ? kPc : pick_.any();
    return one(dp_head(op, rn, rd) | pick_.shift_amount() << 8 | rng_.below(4) << 5 | 1u << 4 | rm);
  }

  Generated mrs() {
    const bool spsr = m_.has_spsr() && rng_.percent(40);
    return one(cond() | 0x010f0000 | (spsr ? 1u << 22 : 0) | pick_.dest() << 12);
  }
  // A value for the fields written: a mode the core has and T clear in the control
  // byte of the CPSR (T set through MSR is unpredictable), any T in an SPSR.
  Generated msr() {
    const bool spsr = m_.has_spsr() && rng_.percent(40);
    unsigned fields = 1 + rng_.below(15);  // c x s f
    std::uint32_t value = random_psr(rng_, spsr && rng_.percent(50));
    if (rng_.percent(10)) value |= 1u << 27;                  // Q
    if (rng_.percent(5)) value ^= rng_.bits() & 0x0fffff00u;  // the bits no field of the ARM7TDMI has
    const std::uint32_t head = cond() | 0x0120f000 | (spsr ? 1u << 22 : 0);
    if (rng_.percent(50)) {  // immediate: the control byte or the flags byte alone
      const bool control = rng_.percent(50);
      fields = control ? 1 : 8;
      const std::uint32_t imm = control ? value & 0xff : 4u << 8 | value >> 24;  // the flags: ror #8
      return one(head | 1u << 25 | fields << 16 | imm);
    }
    // A register that holds a valid control byte, if the control field is written.
    unsigned rm = pick_.any();
    if (fields & 1) {
      bool found = false;
      for (int tries = 0; tries < 15 && !found; ++tries) {
        rm = pick_.any();
        const std::uint32_t v = m_.r[rm];
        const std::uint32_t mode = v & 0x1f;
        found = (mode == 0x10 || mode == 0x11 || mode == 0x12 || mode == 0x13 || mode == 0x17 || mode == 0x1b ||
                 mode == 0x1f) &&
                (spsr || !(v & sim::cpu::kCpsrT));
      }
      if (!found) fields &= ~1u;
      if (!fields) fields = 8;
    }
    return one(head | fields << 16 | rm);
  }

  Generated multiply() {  // Rd differs from Rm; no PC; MUL's Rn should be zero
    const unsigned rm = pick_.any(), rd = pick_.other({rm});
    const bool accumulate = rng_.percent(50);
    const unsigned rn = accumulate ? pick_.any() : 0;
    return one(cond() | (accumulate ? 1u << 21 : 0) | (rng_.percent(50) ? 1u << 20 : 0) | rd << 16 | rn << 12 |
               pick_.any() << 8 | 0x90 | rm);
  }
  Generated multiply_long() {  // RdHi, RdLo and Rm differ; no PC
    const unsigned rm = pick_.any(), lo = pick_.other({rm}), hi = pick_.other({rm, lo});
    return one(cond() | 0x00800090 | rng_.below(8) << 20 | hi << 16 | lo << 12 | pick_.any() << 8 | rm);
  }

  Generated load_store() {
    return aimed([this] {
      const bool load = rng_.percent(50), byte = rng_.percent(30), pre = rng_.percent(70);
      const bool writeback = !pre || rng_.percent(25);
      const bool reg = rng_.percent(40);
      unsigned rn = !writeback && rng_.percent(5) ? kPc : pick_.base();
      unsigned rd = load ? pick_.dest() : pick_.any();
      if (!byte && rng_.percent(3)) rd = kPc;  // LDR pc, STR pc
      if (writeback && rd == rn) rd = pick_.other({rn, kPc});
      unsigned rm = pick_.any();
      if (writeback && rm == rn) rm = pick_.other({rn});
      const std::uint32_t offset = reg ? (1u << 25 | shift_amount() << 7 | rng_.below(4) << 5 | rm)
                                       : (rng_.percent(50) ? rng_.below(64) : rng_.below(4096));
      return cond() | 0x04000000 | (pre ? 1u << 24 : 0) | (rng_.percent(50) ? 1u << 23 : 0) | (byte ? 1u << 22 : 0) |
             (pre && writeback ? 1u << 21 : 0) | (!pre && rng_.percent(10) ? 1u << 21 : 0) |  // LDRT, STRT
             (load ? 1u << 20 : 0) | rn << 16 | rd << 12 | offset;
    });
  }
  Generated load_store_halfword() {
    return aimed([this] {
      const bool load = rng_.percent(60), pre = rng_.percent(70), writeback = !pre || rng_.percent(25);
      const unsigned sh = load ? 1 + rng_.below(3) : 1;  // H, SB, SH; a store is STRH
      const bool immediate = rng_.percent(60);
      const unsigned rn = !writeback && rng_.percent(5) ? kPc : pick_.base();
      const unsigned rd = writeback ? pick_.other({rn}) : (load ? pick_.dest() : pick_.any());
      const unsigned rm = writeback ? pick_.other({rn}) : pick_.any();
      const std::uint32_t imm = rng_.percent(50) ? rng_.below(16) : rng_.below(256);
      const std::uint32_t offset = immediate ? (1u << 22 | (imm >> 4) << 8 | (imm & 15)) : rm;
      return cond() | (pre ? 1u << 24 : 0) | (rng_.percent(50) ? 1u << 23 : 0) | (pre && writeback ? 1u << 21 : 0) |
             (load ? 1u << 20 : 0) | rn << 16 | rd << 12 | 0x90 | sh << 5 | offset;
    });
  }
  Generated block_transfer() {
    return aimed([this] {
      const bool load = rng_.percent(50);
      const unsigned rn = pick_.base();
      bool writeback = rng_.percent(50);
      std::uint32_t list = 0;
      if (!rng_.percent(1)) {  // an empty list now and then
        const unsigned n = rng_.percent(80) ? 1 + rng_.below(6) : 16;
        for (unsigned i = 0; i < n; ++i) list |= 1u << rng_.below(15);
        if (rng_.percent(8)) list |= 1u << kPc;
      }
      if (writeback && (list & (1u << rn)) && !rng_.percent(10)) list &= ~(1u << rn);
      // The user bank (^): only where there is an SPSR; no write-back unless the PC is loaded.
      bool user_bank = m_.has_spsr() && rng_.percent(15);
      if (user_bank && !(load && (list & (1u << kPc)))) writeback = false;
      return cond() | 0x08000000 | rng_.below(4) << 23 | (user_bank ? 1u << 22 : 0) | (writeback ? 1u << 21 : 0) |
             (load ? 1u << 20 : 0) | rn << 16 | list;
    });
  }
  Generated swap() {  // Rn differs from Rd and Rm; no PC
    return aimed([this] {
      const unsigned rn = pick_.base(), rd = pick_.other({rn}), rm = pick_.other({rn});
      return cond() | 0x01000090 | (rng_.percent(30) ? 1u << 22 : 0) | rn << 16 | rd << 12 | rm;
    });
  }

  // A forward offset in words from PC + 8 that stays in the code area.
  std::uint32_t forward_words() {
    const std::uint32_t room = (layout_.code_end - (m_.pc + 8)) / 4;
    return room ? rng_.below(std::min<std::uint32_t>(room, 6)) : 0;
  }
  // Ahead in the code area; now and then anywhere (the stream ends there).
  Generated branch() {
    const std::uint32_t offset = rng_.percent(10) ? rng_.bits() & 0xffffff : forward_words();
    return one(cond() | 0x0a000000 | (rng_.percent(40) ? 1u << 24 : 0) | offset);
  }
  // ADD rx, pc, #k sets a target ahead (Thumb when bit 0 is set), BX rx goes there.
  Generated branch_exchange() {
    const unsigned rx = pick_.dest();
    if (rng_.percent(20)) return one(cond() | 0x012fff10 | rx);  // wherever rx points
    std::uint32_t k = 4 * forward_words();
    if (rng_.percent(50))
      k |= 1;
    else if (rng_.percent(4))
      k |= 2;  // a halfword-aligned ARM address
    return {"", {kAlways | 0x028f0000 | rx << 12 | k, cond() | 0x012fff10 | rx}};
  }
  Generated software_interrupt() { return one(cond() | 0x0f000000 | (rng_.bits() & 0xffffff)); }
  Generated undefined() { return one(cond() | 0x06000010 | (rng_.bits() & 0x01ffffef)); }

  Generated later_architecture() {
    const unsigned rd = pick_.dest(), rm = pick_.any(), rn = pick_.any(), rs = pick_.any();
    switch (rng_.below(9)) {
      case 0: return one(cond() | 0x016f0f10 | rd << 12 | rm);                                   // CLZ
      case 1: return one(cond() | 0x012fff30 | rm);                                              // BLX register
      case 2: return one(kAlways | 0x01200070 | (rng_.bits() & 0xfff0f));                        // BKPT
      case 3: return one(cond() | 0x01000050 | rng_.below(4) << 21 | rn << 16 | rd << 12 | rm);  // QADD...
      case 4:                                                                                    // SMLA<x><y>...
        return one(cond() | 0x01000080 | rng_.below(4) << 21 | rd << 16 | rn << 12 | rs << 8 | rng_.below(4) << 5 | rm);
      case 5:  // LDRD, STRD
        return one(cond() | 0x01c000d0 | rng_.below(2) << 5 | rn << 16 | (rd & ~1u) << 12 | rng_.below(16));
      case 6:  // MRC p15 (a read: no write may change the reference's system control)
        return one(cond() | 0x0e100f10 | rng_.below(8) << 21 | rng_.below(16) << 16 | rd << 12 | rng_.below(8) << 5 |
                   rng_.below(16));
      case 7:  // CDP, MRC, MCR on another coprocessor
        return one(cond() | 0x0e000000 | (rng_.bits() & 0x00fff0ff) | rng_.below(15) << 8);
      default: return one(0xf0000000 | (rng_.bits() & 0x0fffffff));  // condition 1111
    }
  }

  Rng& rng_;
  const Machine& m_;
  const StreamLayout& layout_;
  Picks pick_;
};

}  // namespace

Generated random_arm(Rng& rng, const Machine& m, const StreamLayout& layout) {
  ArmGenerator generator(rng, m, layout);
  return generator.next();
}

}  // namespace test::lockstep
