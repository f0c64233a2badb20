#include "tests/lockstep/known_differences.h"

#include <bit>

namespace test::lockstep {

namespace {

using sim::cpu::kCpsrC;
using sim::cpu::kCpsrV;
using sim::cpu::kPsrBits;

std::uint32_t ror(std::uint32_t v, unsigned n) { return n % 32 ? (v >> n % 32) | (v << (32 - n % 32)) : v; }

// A register as the instruction reads it (the PC: its address + 8 in ARM, + 4 in Thumb).
std::uint32_t operand(const Step& s, unsigned n) {
  if (n == 15) return s.pc + (s.thumb ? 4 : 8);
  return s.before.r[n];
}

// The offset of an ARM LDR/STR with a register shifted by an immediate.
std::uint32_t shifted_offset(const Step& s, std::uint32_t insn) {
  const std::uint32_t v = operand(s, insn & 15);
  const unsigned amount = (insn >> 7) & 31;
  switch ((insn >> 5) & 3) {
    case 0: return v << amount;
    case 1: return amount ? v >> amount : 0;
    case 2: return static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> (amount ? amount : 31));
    default: return amount ? ror(v, amount) : (v >> 1) | ((s.before.cpsr & kCpsrC) ? 0x80000000u : 0);
  }
}

Transfer multiple(Transfer::Kind kind, std::uint32_t base, unsigned rn, std::uint16_t list, bool up, bool pre,
                  bool writeback) {
  const std::uint32_t span = 4 * static_cast<std::uint32_t>(std::popcount(list));
  const std::uint32_t lowest = up ? base + (pre ? 4 : 0) : base - span + (pre ? 0 : 4);
  return {kind, 4, lowest, 0, rn, list, writeback};
}

Transfer arm_transfer(const Step& s) {
  const std::uint32_t i = s.insn;
  const unsigned rn = (i >> 16) & 15, rd = (i >> 12) & 15;
  const bool pre = i & (1u << 24), up = i & (1u << 23), load = i & (1u << 20), wb = (i & (1u << 21)) || !pre;
  auto at = [&](std::uint32_t offset) {
    const std::uint32_t base = operand(s, rn);
    return pre ? (up ? base + offset : base - offset) : base;
  };
  if ((i & 0x0c000000) == 0x04000000 && !((i & 0x02000010) == 0x02000010)) {  // LDR, STR, LDRB, STRB
    const std::uint32_t offset = (i & (1u << 25)) ? shifted_offset(s, i) : (i & 0xfff);
    return {load ? Transfer::Load : Transfer::Store, (i & (1u << 22)) ? 1u : 4u, at(offset), rd, rn, 0, wb};
  }
  if ((i & 0x0fb00ff0) == 0x01000090)  // SWP, SWPB
    return {Transfer::Swap, (i & (1u << 22)) ? 1u : 4u, operand(s, rn), rd, rn, 0, false};
  if ((i & 0x0e000090) == 0x00000090 && (i & 0x60)) {  // LDRH, STRH, LDRSB, LDRSH
    const unsigned sh = (i >> 5) & 3;
    if (!load && sh != 1) return {};  // LDRD, STRD
    const std::uint32_t offset = (i & (1u << 22)) ? (((i >> 4) & 0xf0) | (i & 0xf)) : operand(s, i & 15);
    return {load ? Transfer::Load : Transfer::Store, sh == 2 ? 1u : 2u, at(offset), rd, rn, 0, wb, sh >= 2};
  }
  if ((i & 0x0e000000) == 0x08000000)  // LDM, STM
    return multiple(load ? Transfer::LoadMultiple : Transfer::StoreMultiple, operand(s, rn), rn,
                    static_cast<std::uint16_t>(i), up, pre, i & (1u << 21));
  return {};
}

Transfer thumb_transfer(const Step& s) {
  const std::uint32_t h = s.pair ? s.insn >> 16 : s.insn;
  const unsigned rd = h & 7, rb = (h >> 3) & 7;
  switch (h >> 12) {
    case 0x4:
      if ((h >> 11) == 0x09)
        return {Transfer::Load, 4, ((s.pc + 4) & ~3u) + (h & 0xff) * 4, (h >> 8) & 7, 15, 0, false};
      return {};
    case 0x5: {  // register offset: STR STRH STRB LDRSB LDR LDRH LDRB LDRSH
      static constexpr unsigned sizes[8] = {4, 2, 1, 1, 4, 2, 1, 2};
      const unsigned op = (h >> 9) & 7;
      return {op >= 3 ? Transfer::Load : Transfer::Store, sizes[op], s.before.r[rb] + s.before.r[(h >> 6) & 7], rd,
              rb, 0, false, op == 3 || op == 7};
    }
    case 0x6: case 0x7: {
      const bool byte = h & (1u << 12);
      const std::uint32_t offset = ((h >> 6) & 31) * (byte ? 1 : 4);
      return {(h & (1u << 11)) ? Transfer::Load : Transfer::Store, byte ? 1u : 4u, s.before.r[rb] + offset, rd, rb, 0,
              false};
    }
    case 0x8:
      return {(h & (1u << 11)) ? Transfer::Load : Transfer::Store, 2, s.before.r[rb] + ((h >> 6) & 31) * 2, rd, rb, 0,
              false};
    case 0x9:
      return {(h & (1u << 11)) ? Transfer::Load : Transfer::Store, 4, s.before.r[13] + (h & 0xff) * 4, (h >> 8) & 7,
              13, 0, false};
    case 0xb:
      if ((h & 0x0600) != 0x0400) return {};
      if (h & (1u << 11))  // POP
        return multiple(Transfer::LoadMultiple, s.before.r[13], 13,
                        static_cast<std::uint16_t>((h & 0xff) | ((h & 0x100) ? 0x8000 : 0)), true, false, true);
      return multiple(Transfer::StoreMultiple, s.before.r[13], 13,  // PUSH
                      static_cast<std::uint16_t>((h & 0xff) | ((h & 0x100) ? 0x4000 : 0)), false, true, true);
    case 0xc:
      return multiple((h & (1u << 11)) ? Transfer::LoadMultiple : Transfer::StoreMultiple, s.before.r[(h >> 8) & 7],
                      (h >> 8) & 7, static_cast<std::uint16_t>(h & 0xff), true, false, true);
    default:
      return {};
  }
}

// ARMv5 and later encodings, undefined on the ARM7TDMI.
bool later_architecture_encoding(const Step& s) {
  const std::uint32_t i = s.insn;
  if (s.thumb) {
    const std::uint32_t h = s.pair ? i & 0xffff : i;
    return (h & 0xff87) == 0x4780 || (h >> 11) == 0x1d || (h >> 8) == 0xbe;  // BLX register, BLX suffix, BKPT
  }
  return (i & 0x0fff0ff0) == 0x016f0f10 ||  // CLZ
         (i & 0x0ffffff0) == 0x012fff30 ||  // BLX register
         (i & 0x0ff000f0) == 0x01200070 ||  // BKPT
         (i & 0x0f9000f0) == 0x01000050 ||  // QADD, QSUB, QDADD, QDSUB
         (i & 0x0f900090) == 0x01000080 ||  // SMLA<x><y>, SMLAW<y>, SMULW<y>, SMLAL<x><y>, SMUL<x><y>
         (i & 0x0e1000d0) == 0x000000d0;    // LDRD, STRD
}

// What the ARM7TDMI loads from the transfer's address: the aligned word rotated by
// 8 x (address & 3); at an odd address, the aligned halfword rotated by 8 (LDRH) or the
// byte sign-extended (LDRSH). False where there is no memory to tell.
bool arm7tdmi_loads(const Step& s, const Transfer& t, std::uint32_t& value) {
  std::uint32_t word;
  if (!s.memory_word || !s.memory_word(t.address, word)) return false;
  if (t.size == 4) {
    value = ror(word, 8 * (t.address & 3));
  } else if (t.sign) {
    value = static_cast<std::uint32_t>(static_cast<std::int8_t>(word >> 8 * (t.address & 3)));
  } else {
    value = ror((t.address & 2) ? word >> 16 : word & 0xffff, 8);
  }
  return true;
}

// The core's register after a load of `value` into it (a loaded PC drops the bits
// below the state the core is in after it).
bool core_holds(const Step& s, unsigned rd, std::uint32_t value) {
  return s.core.r[rd] == (rd == 15 ? value & ((s.core.cpsr & sim::cpu::kCpsrT) ? ~1u : ~3u) : value);
}

// Each store the core made lies at an address aligned to its size.
bool core_stores_aligned(const Step& s) {
  for (const StoreDifference& d : s.stores)
    if (d.by_core && (d.address & (d.size - 1))) return false;
  return true;
}

bool stores_only_differ(const Step& s) {
  return s.core_outcome == Outcome::Executed && s.reference_outcome == Outcome::Executed &&
         s.differing_registers() == 0 && !s.stores.empty();
}

bool registers_only(const Step& s, std::uint32_t mask) {
  return s.core_outcome == Outcome::Executed && s.reference_outcome == Outcome::Executed && s.stores.empty() &&
         s.registers_differ_only_in(mask);
}

bool is_data_processing(std::uint32_t i) {
  if ((i & 0x0c000000) != 0) return false;
  if (!(i & (1u << 25)) && (i & 0x90) == 0x90) return false;  // multiplies, swaps, halfword transfers
  return (i & 0x01900000) != 0x01000000;                       // TST..CMN without S: status, BX
}

// An ARM data-processing instruction with S that writes the PC (not TST, TEQ, CMP, CMN).
bool writes_pc_with_s(const Step& s) {
  return !s.thumb && is_data_processing(s.insn) && (s.insn & (1u << 20)) && ((s.insn >> 12) & 15) == 15 &&
         ((s.insn >> 21) & 0xc) != 0x8;
}

const std::vector<KnownDifference> kTable = {
    {"unaligned LDR not rotated",
     "the ARM7TDMI reads the aligned word rotated by 8 x (address & 3); Unicorn's ARM926 reads the unaligned "
     "word",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       std::uint32_t v;
       return t.kind == Transfer::Load && t.size == 4 && (t.address & 3) &&
              registers_only(s, (1u << t.rd) | (t.rd == 15 ? kCpsrBit : 0)) && arm7tdmi_loads(s, t, v) &&
              core_holds(s, t.rd, v);
     }},
    {"unaligned SWP",
     "the ARM7TDMI swaps with the aligned word, rotating what it loads; Unicorn's ARM926 takes an alignment "
     "fault",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       if (t.kind != Transfer::Swap || t.size != 4 || !(t.address & 3)) return false;
       if (s.core_outcome != Outcome::Executed || s.reference_outcome != Outcome::DataAbort) return false;
       for (const StoreDifference& d : s.stores)
         if (d.by_reference) return false;
       return s.registers_differ_only_in((1u << t.rd) | kPcBit);
     }},
    {"unaligned halfword access",
     "at an odd address the ARM7TDMI's LDRH rotates the aligned halfword, LDRSH reads the byte and STRH stores "
     "at the aligned halfword; Unicorn's ARM926 accesses the unaligned halfword",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       if (t.size != 2 || !(t.address & 1)) return false;
       std::uint32_t v;
       if (t.kind == Transfer::Load)
         return registers_only(s, 1u << t.rd) && arm7tdmi_loads(s, t, v) && core_holds(s, t.rd, v);
       return t.kind == Transfer::Store && stores_only_differ(s) && core_stores_aligned(s);
     }},
    {"unaligned word store",
     "the ARM7TDMI's STR stores at the aligned word; Unicorn's ARM926 stores at the unaligned address",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       return t.kind == Transfer::Store && t.size == 4 && (t.address & 3) && stores_only_differ(s) &&
              core_stores_aligned(s);
     }},
    {"unaligned LDM, STM, PUSH or POP",
     "the ARM7TDMI transfers the aligned words, ignoring bits 1:0 of the address; Unicorn's ARM926 transfers "
     "the unaligned ones",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       if (!(t.address & 3)) return false;
       const bool user_bank = !s.thumb && (s.insn & (1u << 22));  // LDM ^
       if (t.kind == Transfer::StoreMultiple) return stores_only_differ(s) && core_stores_aligned(s);
       if (t.kind != Transfer::LoadMultiple ||
           !registers_only(s, t.list | ((t.list & kPcBit) ? kCpsrBit : 0) | (user_bank ? kUserBankBit : 0)))
         return false;
       // The words the core loaded, from the aligned address up (a base loaded and
       // written back aside, and r8..r14 when they went to another bank than the one
       // shown after: the user bank, or the mode left by an exception return).
       const bool banked_away = user_bank || ((s.core.cpsr ^ s.before.cpsr) & 0x1f);
       std::uint32_t address = t.address & ~3u;
       for (unsigned r = 0; r < 16; ++r) {
         if (!(t.list & (1u << r))) continue;
         std::uint32_t word;
         if (!s.memory_word || !s.memory_word(address, word)) return false;
         address += 4;
         const bool aside = (t.writeback && r == t.rn) || (banked_away && r >= 8 && r < 15);
         if (!aside && !core_holds(s, r, word)) return false;
       }
       return true;
     }},
    {"PC loaded by LDR, LDM or POP",
     "the ARM7TDMI clears bits 1:0 of a loaded PC and stays in its state; the ARM926 interworks on bit 0",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       const bool loads_pc = (t.kind == Transfer::Load && t.rd == 15) ||
                             (t.kind == Transfer::LoadMultiple && (t.list & 0x8000));
       if (!loads_pc || !registers_only(s, kPcBit | kCpsrBit) || s.core.cpsr != s.before.cpsr) return false;
       // The word loaded: the last of a multiple transfer.
       Transfer last = t;
       if (t.kind == Transfer::LoadMultiple) last.address = (t.address & ~3u) + 4 * (std::popcount(t.list) - 1u);
       std::uint32_t v;
       return arm7tdmi_loads(s, last, v) && core_holds(s, 15, v);
     }},
    {"PC stored by STR or STM",
     "the ARM7TDMI stores the instruction's address + 12, the ARM926 + 8",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       const bool stores_pc = (t.kind == Transfer::Store && t.rd == 15 && t.size == 4) ||
                              (t.kind == Transfer::StoreMultiple && (t.list & 0x8000));
       if (!stores_pc || !stores_only_differ(s)) return false;
       for (const StoreDifference& d : s.stores)
         if (!d.by_core || !d.by_reference || d.core != d.reference + 4) return false;
       return true;
     }},
    {"ARMv5 encoding",
     "CLZ, BLX, BKPT, QADD, SMLA<x><y>, LDRD and the like are undefined on the ARM7TDMI; the ARM926 executes them",
     [](const Step& s) {
       return s.core_outcome == Outcome::Undefined && s.reference_outcome != Outcome::Undefined &&
              later_architecture_encoding(s);
     }},
    {"coprocessor 15",
     "the ARM7TDMI has no coprocessor: MRC and MCR p15 are undefined; the ARM926 has its system control "
     "coprocessor there",
     [](const Step& s) {
       return !s.thumb && (s.insn & 0x0f000010) == 0x0e000010 && ((s.insn >> 8) & 15) == 15 &&
              s.core_outcome == Outcome::Undefined && s.reference_outcome == Outcome::Executed;
     }},
    {"condition 1111",
     "the ARM7TDMI never executes an instruction with condition 1111; the ARM926 executes BLX, PLD and the "
     "unconditional coprocessor space there",
     [](const Step& s) {
       if (s.thumb || (s.insn >> 28) != 0xf || s.core_outcome != Outcome::Executed) return false;
       for (const StoreDifference& d : s.stores)
         if (d.by_core) return false;
       Registers untouched = s.before;
       untouched.r[15] = s.pc + 4;
       return s.core == untouched;
     }},
    {"MOVS pc or SUBS pc without an SPSR",
     "in user and system mode, which have no SPSR, the ARM7TDMI's MOVS pc and SUBS pc set the flags; Unicorn's "
     "ARM926 takes them as undefined in user mode, and in system mode loads the CPSR from an SPSR it lacks",
     [](const Step& s) {
       const unsigned op = (s.insn >> 21) & 15;
       if (!writes_pc_with_s(s) || (op != 0x2 && op != 0xd) || has_spsr(s.before.cpsr)) return false;
       if ((s.before.cpsr & 0x1f) == 0x10)
         return s.core_outcome == Outcome::Executed && s.reference_outcome == Outcome::Undefined;
       return registers_only(s, kPcBit | kCpsrBit);
     }},
    {"<op>S pc other than MOVS and SUBS",
     "the ARM7TDMI's <op>S pc restores the CPSR from the SPSR whatever the operation; Unicorn's ARM926 does so "
     "for MOVS and SUBS only, and sets the flags for the others",
     [](const Step& s) {
       const unsigned op = (s.insn >> 21) & 15;
       return writes_pc_with_s(s) && op != 0x2 && op != 0xd && has_spsr(s.before.cpsr) &&
              registers_only(s, 0x7f00u | kPcBit | kCpsrBit | kSpsrBit) && s.core.cpsr == s.before.spsr;
     }},
    {"multiply flags",
     "the ARM7TDMI leaves C (and V) meaningless after a multiply with S; the ARM926 leaves them alone",
     [](const Step& s) {
       const bool multiply = !s.thumb ? ((s.insn & 0x0f0000f0) == 0x00000090 && (s.insn & (1u << 20)))
                                      : ((s.insn & 0xffc0) == 0x4340);
       return multiply && registers_only(s, kCpsrBit) && ((s.core.cpsr ^ s.reference.cpsr) & ~(kCpsrC | kCpsrV)) == 0;
     }},
    {"empty register list",
     "an LDM or STM with no registers transfers r15 and moves the base by 0x40 on the ARM7TDMI",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       if ((t.kind != Transfer::LoadMultiple && t.kind != Transfer::StoreMultiple) || t.list != 0) return false;
       // Where the ARM7TDMI transfers r15: the first address of sixteen registers' span.
       const std::uint32_t h = s.pair ? s.insn >> 16 : s.insn;
       const bool up = s.thumb ? (h >> 9) != 0x5a : (s.insn >> 23) & 1, pre = s.thumb ? !up : (s.insn >> 24) & 1;
       const std::uint32_t base = s.before.r[t.rn];
       const std::uint32_t at = up ? base + (pre ? 4 : 0) : base - 0x40 + (pre ? 0 : 4);
       std::uint32_t v;
       if (s.core_outcome == Outcome::DataAbort) return !s.memory_word(at, v);  // nothing answers there
       if (t.writeback && s.core.r[t.rn] != (up ? base + 0x40 : base - 0x40)) return false;
       if (t.kind == Transfer::StoreMultiple) {
         unsigned made = 0;
         for (const StoreDifference& d : s.stores) made += d.by_core && d.address == (at & ~3u) ? 1 : d.by_core ? 2 : 0;
         return made <= 1 && s.core_outcome == Outcome::Executed;
       }
       Transfer word = t;
       word.address = at & ~3u;  // the aligned word, not rotated
       word.size = 4;
       return s.core_outcome == Outcome::Executed && arm7tdmi_loads(s, word, v) && core_holds(s, 15, v);
     }},
    {"LDM or STM of its base with write-back",
     "an LDM that writes back a base it loads, or an STM that stores a written-back base after the first "
     "register, is unpredictable: the ARM7TDMI has its own result",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       if (!t.writeback || !(t.list & (1u << t.rn))) return false;
       if (t.kind == Transfer::LoadMultiple) return s.registers_differ_only_in(1u << t.rn);
       return t.kind == Transfer::StoreMultiple && (t.list & ((1u << t.rn) - 1)) && stores_only_differ(s);
     }},
    {"status bits of later architectures",
     "the ARM926's PSRs hold Q (bit 27), J and the other bits the ARM7TDMI does not have",
     [](const Step& s) {
       return registers_only(s, kCpsrBit | kSpsrBit) && ((s.core.cpsr ^ s.reference.cpsr) & kPsrBits) == 0 &&
              ((s.core.spsr ^ s.reference.spsr) & kPsrBits) == 0;
     }},
    {"BX to a halfword-aligned ARM address",
     "BX to an ARM address with bit 1 set is unpredictable: the ARM7TDMI clears it, the ARM926 keeps it",
     [](const Step& s) {
       const bool bx = s.thumb ? !s.pair && (s.insn & 0xff87) == 0x4700 : (s.insn & 0x0ffffff0) == 0x012fff10;
       const unsigned rm = s.thumb ? (s.insn >> 3) & 15 : s.insn & 15;
       return bx && (operand(s, rm) & 3) == 2 && registers_only(s, kPcBit);
     }},
};

}  // namespace

Transfer transfer_of(const Step& s) { return s.thumb ? thumb_transfer(s) : arm_transfer(s); }

const std::vector<KnownDifference>& known_differences() { return kTable; }

const KnownDifference* classify(const Step& s) {
  for (const KnownDifference& k : kTable)
    if (k.explains(s)) return &k;
  return nullptr;
}

}  // namespace test::lockstep
