/*
 * Holds an ordered table of predicates, each deciding whether one named difference accounts for a
 * step on which the core and the reference disagree. classify runs them in turn and returns the
 * first that accepts. Most predicates decode the instruction with the helpers of
 * instruction_facts.h, then check that the outcomes, registers or stores differ only as that case
 * allows. Where both sides executed, they mostly rely on two shared tests, one for steps that
 * differ only in stores and one for steps that differ only in registers.
 */
#include "tests/lockstep/known_differences.h"

#include <bit>

namespace test::lockstep {

namespace {

using sim::cpu::kCpsrC;
using sim::cpu::kCpsrV;
using sim::cpu::kPsrBits;

// Needs at least one differing store and equal registers. It can't hold together with
// registers_only, which needs the list of differing stores to be empty.
bool stores_only_differ(const Step& s) {
  return s.core_outcome == Outcome::Executed && s.reference_outcome == Outcome::Executed &&
         s.differing_registers() == 0 && !s.stores.empty();
}

// The mask has bit n for register n, plus the named bits for the status registers and the user
// bank. Keep it as narrow as the case permits, since whatever it covers is accepted with any
// value.
bool registers_only(const Step& s, std::uint32_t mask) {
  return s.core_outcome == Outcome::Executed && s.reference_outcome == Outcome::Executed && s.stores.empty() &&
         s.registers_differ_only_in(mask);
}

// The order decides the name when several entries fit: an LDR of the PC from an unaligned address
// counts as an unaligned LDR, because that entry comes before the one for a loaded PC.
const std::vector<KnownDifference> kTable = {
    {"unaligned LDR not rotated",
     "the ARM7TDMI reads the aligned word rotated by 8 x (address & 3); Unicorn's ARM926 reads the unaligned "
     "word",
     [](const Step& s) {
       // For a loaded PC the CPSR may differ too, as the reference can change state on bit 0 of
       // the word it read.
       const Transfer t = transfer_of(s);
       return t.kind == Transfer::Load && t.size == 4 && (t.address & 3) &&
              registers_only(s, (1u << t.rd) | (t.rd == 15 ? kCpsrBit : 0));
     }},
    {"unaligned SWP",
     "the ARM7TDMI swaps with the aligned word, rotating what it loads; Unicorn's ARM926 takes an alignment "
     "fault",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       if (t.kind != Transfer::Swap || t.size != 4 || !(t.address & 3)) return false;
       if (s.core_outcome != Outcome::Executed || s.reference_outcome != Outcome::DataAbort) return false;
       // A reference that aborted must have stored nothing, so a differing store it took part in
       // rules this entry out.
       for (const StoreDifference& d : s.stores)
         if (d.by_reference) return false;
       // Only the core finished the swap, so Rd and the PC are what may differ.
       return s.registers_differ_only_in((1u << t.rd) | kPcBit);
     }},
    {"unaligned halfword access",
     "at an odd address the ARM7TDMI's LDRH rotates the aligned halfword, LDRSH reads the byte and STRH stores "
     "at the aligned halfword; Unicorn's ARM926 accesses the unaligned halfword",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       // Size 2 covers LDRH, LDRSH and STRH; a byte load has no alignment to break.
       if (t.size != 2 || !(t.address & 1)) return false;
       if (t.kind == Transfer::Load) return registers_only(s, 1u << t.rd);
       return t.kind == Transfer::Store && stores_only_differ(s);
     }},
    {"unaligned word store",
     "the ARM7TDMI's STR stores at the aligned word; Unicorn's ARM926 stores at the unaligned address",
     [](const Step& s) {
       // A PC stored at an unaligned address is counted here, before the entry for a stored PC is
       // reached.
       const Transfer t = transfer_of(s);
       return t.kind == Transfer::Store && t.size == 4 && (t.address & 3) && stores_only_differ(s);
     }},
    {"unaligned LDM, STM, PUSH or POP",
     "the ARM7TDMI transfers the aligned words, ignoring bits 1:0 of the address; Unicorn's ARM926 transfers "
     "the unaligned ones",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       // An instruction without a transfer has address 0 and leaves here as well.
       if (!(t.address & 3)) return false;
       const bool user_bank = !s.thumb && (s.insn & (1u << 22));  // LDM ^
       if (t.kind == Transfer::StoreMultiple) return stores_only_differ(s);
       // The register list serves directly as the mask, since both use bit n for register n.
       // Loading the PC can also change the CPSR, and bit 22 can send the loaded values to the
       // user bank.
       return t.kind == Transfer::LoadMultiple &&
              registers_only(s, t.list | ((t.list & kPcBit) ? kCpsrBit : 0) | (user_bank ? kUserBankBit : 0));
     }},
    {"PC loaded by LDR, LDM or POP",
     "the ARM7TDMI clears bits 1:0 of a loaded PC and stays in its state; the ARM926 interworks on bit 0",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       const bool loads_pc =
           (t.kind == Transfer::Load && t.rd == 15) || (t.kind == Transfer::LoadMultiple && (t.list & 0x8000));
       // The other loaded registers must agree. In ARM state a loaded 0x101 takes both sides to
       // 0x100, but only the reference switches to Thumb, so the CPSR alone differs.
       return loads_pc && registers_only(s, kPcBit | kCpsrBit);
     }},
    {"PC stored by STR or STM", "the ARM7TDMI stores the instruction's address + 12, the ARM926 + 8",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       const bool stores_pc = (t.kind == Transfer::Store && t.rd == 15 && t.size == 4) ||
                              (t.kind == Transfer::StoreMultiple && (t.list & 0x8000));
       if (!stores_pc || !stores_only_differ(s)) return false;
       // Each differing store must have been made by both sides and be exactly 4 apart: for an
       // instruction at 0x1000, 0x100c against 0x1008. stores_only_differ has already ensured that
       // the list isn't empty.
       for (const StoreDifference& d : s.stores)
         if (!d.by_core || !d.by_reference || d.core != d.reference + 4) return false;
       return true;
     }},
    {"ARMv5 encoding",
     "CLZ, BLX, BKPT, QADD, SMLA<x><y>, LDRD and the like are undefined on the ARM7TDMI; the ARM926 executes them",
     [](const Step& s) {
       // The reference need not have completed the instruction; any outcome other than undefined
       // will do.
       return s.core_outcome == Outcome::Undefined && s.reference_outcome != Outcome::Undefined &&
              later_architecture_encoding(s);
     }},
    {"coprocessor 15 or the VFP",
     "the ARM7TDMI has no coprocessor: every coprocessor instruction is undefined; Unicorn's ARM926 has its "
     "system control coprocessor (p15) and a VFP (p10, p11), some of whose register moves it executes",
     [](const Step& s) {
       const unsigned cp = (s.insn >> 8) & 15;
       return coprocessor_encoding(s) && (cp == 15 || cp == 10 || cp == 11) && s.core_outcome == Outcome::Undefined &&
              s.reference_outcome == Outcome::Executed;
     }},
    {"condition 1111",
     "the ARM7TDMI never executes an instruction with condition 1111; the ARM926 executes BLX, PLD and the "
     "unconditional coprocessor space there",
     [](const Step& s) { return !s.thumb && (s.insn >> 28) == 0xf && s.core_outcome == Outcome::Executed; }},
    {"MOVS pc or SUBS pc without an SPSR",
     "in user and system mode, which have no SPSR, the ARM7TDMI's MOVS pc and SUBS pc set the flags; Unicorn's "
     "ARM926 takes them as undefined in user mode, and in system mode loads the CPSR from an SPSR it lacks",
     [](const Step& s) {
       const unsigned op = (s.insn >> 21) & 15;
       // Opcode 0x2 is SUB and 0xd is MOV; the next entry takes the other opcodes, in modes that
       // have an SPSR.
       if (!writes_pc_with_s(s) || (op != 0x2 && op != 0xd) || has_spsr(s.before.cpsr)) return false;
       // Mode 0x10 is user mode, where the reference takes an exception, so the registers are not
       // compared.
       if ((s.before.cpsr & 0x1f) == 0x10)
         return s.core_outcome == Outcome::Executed && s.reference_outcome == Outcome::Undefined;
       return registers_only(s, kPcBit | kCpsrBit);
     }},
    {"<op>S pc other than MOVS and SUBS",
     "the ARM7TDMI's <op>S pc restores the CPSR from the SPSR whatever the operation; Unicorn's ARM926 does so "
     "for MOVS and SUBS only, and sets the flags for the others",
     [](const Step& s) {
       const unsigned op = (s.insn >> 21) & 15;
       // Restoring the CPSR can change the mode on the core alone. The banked r8 to r14 (0x7f00)
       // and the SPSR then come from another mode, so they may differ too.
       return writes_pc_with_s(s) && op != 0x2 && op != 0xd && has_spsr(s.before.cpsr) &&
              registers_only(s, 0x7f00u | kPcBit | kCpsrBit | kSpsrBit);
     }},
    {"multiply flags",
     "the ARM7TDMI leaves C (and V) meaningless after a multiply with S; the ARM926 leaves them alone",
     [](const Step& s) {
       // Thumb MUL has no S bit because it always sets the flags.
       const bool multiply =
           !s.thumb ? ((s.insn & 0x0f0000f0) == 0x00000090 && (s.insn & (1u << 20))) : ((s.insn & 0xffc0) == 0x4340);
       // N, Z, the state and the mode must still agree; only C and V are let through.
       return multiply && registers_only(s, kCpsrBit) && ((s.core.cpsr ^ s.reference.cpsr) & ~(kCpsrC | kCpsrV)) == 0;
     }},
    {"empty register list", "an LDM or STM with no registers transfers r15 and moves the base by 0x40 on the ARM7TDMI",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       if ((t.kind != Transfer::LoadMultiple && t.kind != Transfer::StoreMultiple) || t.list != 0) return false;
       std::uint32_t v;
       // An abort is accepted only if no memory answers at the start address. That address comes
       // from multiple_of, as t.address doesn't allow for an empty list.
       if (s.core_outcome == Outcome::DataAbort) return !s.memory_word(multiple_of(s, t).start, v);  // nothing there
       return s.core_outcome == Outcome::Executed;
     }},
    {"LDM or STM of its base with write-back",
     "an LDM that writes back a base it loads, or an STM that stores a written-back base after the first "
     "register, is unpredictable: the ARM7TDMI has its own result",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       if (!t.writeback || !(t.list & (1u << t.rn))) return false;
       if (t.kind == Transfer::LoadMultiple) return s.registers_differ_only_in(1u << t.rn);
       // Registers are stored lowest first, so the mask of registers below the base tells whether
       // the base comes later. STMIA r2!, {r1, r2} gives 0x6 & 0x3, which is nonzero; {r2, r3}
       // gives 0xc & 0x3, which is 0 and not accepted.
       return t.kind == Transfer::StoreMultiple && (t.list & ((1u << t.rn) - 1)) && stores_only_differ(s);
     }},
    {"status bits of later architectures",
     "the ARM926's PSRs hold Q (bit 27), J and the other bits the ARM7TDMI does not have",
     [](const Step& s) {
       // Differences outside kPsrBits are accepted, while one inside it, in either status
       // register, is not.
       return registers_only(s, kCpsrBit | kSpsrBit) && ((s.core.cpsr ^ s.reference.cpsr) & kPsrBits) == 0 &&
              ((s.core.spsr ^ s.reference.spsr) & kPsrBits) == 0;
     }},
    {"BX to a halfword-aligned ARM address",
     "BX to an ARM address with bit 1 set is unpredictable: the ARM7TDMI clears it, the ARM926 keeps it",
     [](const Step& s) {
       const unsigned rm = s.thumb ? (s.insn >> 3) & 15 : s.insn & 15;
       // Bit 0 clear selects ARM state and bit 1 is the stray one: a Thumb BX pc at 0x102 reads
       // 0x106. Lockstep::reference_goes_to tests the target in the same way to tell the reference
       // where to stop, so change both together.
       return is_bx(s) && (operand(s, rm) & 3) == 2 && registers_only(s, kPcBit);
     }},
    {"a store where nothing answers, run on by the reference",
     "now and then (once in some 360,000 random streams) Unicorn runs a single store to an address where "
     "nothing is mapped without a fault, and on into the next word; the core takes the data abort",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       std::uint32_t word;
       // The core must have stored nothing and the address must have no memory behind it. The PC
       // test then requires that the reference has moved off the instruction.
       return t.kind == Transfer::Store && s.core_outcome == Outcome::DataAbort &&
              s.reference_outcome == Outcome::Executed && !s.memory_word(t.address, word) && s.core_stores.empty() &&
              s.reference.r[15] != s.pc;
     }},
};

}  // namespace

const std::vector<KnownDifference>& known_differences() { return kTable; }

const KnownDifference* classify(const Step& s) {
  // k must stay a reference: the returned pointer leads into kTable and outlives the loop, which a
  // copy would not.
  for (const KnownDifference& k : kTable)
    if (k.explains(s)) return &k;
  return nullptr;
}

}  // namespace test::lockstep
