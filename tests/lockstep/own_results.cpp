/*
 * Recomputes, from the state before a step, its instruction word and memory, what the step should
 * have left behind, and compares that with the core's registers and stores. Each row of the table
 * is an independent check without state, so several rows may judge the same step. NotThisCase says
 * that a row does not apply or that memory gave no word to judge by; Broken is kept for a result
 * that differs.
 */
#include "tests/lockstep/own_results.h"

#include <bit>

#include "tests/lockstep/instruction_facts.h"

namespace test::lockstep {

namespace {

using sim::cpu::kCpsrT;
using sim::cpu::kPsrBits;

Verdict holds(bool ok) { return ok ? Verdict::Holds : Verdict::Broken; }

bool executed(const Step& s) { return s.core_outcome == Outcome::Executed && condition_passes(s); }

// The user bank's r8..r14 (LDM ^, STM ^ without the PC) in any mode.
std::uint32_t user_register(const Registers& r, unsigned n) { return n >= 8 && n < 15 ? r.user[n - 8] : r.r[n]; }

// The vectors must agree in length and order too, so a missing, extra or reordered store breaks
// the result.
bool stores_are(const Step& s, const std::vector<Store>& expected) { return s.core_stores == expected; }

// The value an STR, STRH or STM stores of register n: the PC one fetch ahead of how
// instructions read it (ARM + 12, Thumb + 6).
std::uint32_t stored_value(const Step& s, unsigned n) { return n == 15 ? s.pc + (s.thumb ? 6 : 12) : s.before.r[n]; }

// r0..r14 as the exception entry leaves them visible: r8..r12 unless FIQ mode was left,
// r13 when the mode entered is the one left; r14 is the entry's.
bool visible_after_entry(const Step& s, unsigned n) {
  const std::uint32_t mode = s.before.cpsr & 0x1f, entered = s.core.cpsr & 0x1f;
  if (n < 8) return true;
  if (n < 13) return mode != 0x11 && entered != 0x11;
  return n == 13 && mode == entered;
}

const std::vector<OwnResult> kResults = {
    {"a load: the aligned word rotated, LDRH's halfword rotated and LDRSH's byte at an odd address, a loaded "
     "PC in the same state",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       std::uint32_t v;
       if (t.kind != Transfer::Load || !executed(s) || (t.writeback && t.rd == t.rn) || !arm7tdmi_loads(s, t, v))
         return Verdict::NotThisCase;
       // ARMv4T does not take the state from bit 0 of a loaded PC as ARMv5 does, so the CPSR must
       // stay as it was.
       return holds(core_holds(s, t.rd, v) && (t.rd != 15 || s.core.cpsr == s.before.cpsr));
     }},
    {"a store: at the address aligned to its size, the PC as the instruction + 12",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       std::uint32_t word;
       if (t.kind != Transfer::Store || !executed(s) || !s.memory_word(t.address, word)) return Verdict::NotThisCase;
       // A byte gives 0xff and a halfword 0xffff; a word needs its own case because shifting a
       // 32-bit value by 32 is undefined.
       const std::uint32_t mask = t.size == 4 ? ~0u : (1u << 8 * t.size) - 1;
       return holds(stores_are(s, {{t.address & ~(t.size - 1), t.size, stored_value(s, t.rd) & mask}}));
     }},
    {"SWP: the aligned word read, rotated, and Rm stored in its place",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       std::uint32_t old;
       if (t.kind != Transfer::Swap || !executed(s) || !arm7tdmi_loads(s, t, old)) return Verdict::NotThisCase;
       const std::uint32_t rm = s.before.r[s.insn & 15];
       const Store made = t.size == 4 ? Store{t.address & ~3u, 4, rm} : Store{t.address, 1, rm & 0xff};
       return holds(stores_are(s, {made}) && core_holds(s, t.rd, old));
     }},
    {"LDM, POP: the words from the aligned address up, a loaded base over the written-back one, a loaded PC in "
     "the same state or with ^ the SPSR, ^ without the PC the user bank",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       if (t.kind != Transfer::LoadMultiple || !executed(s)) return Verdict::NotThisCase;
       const Multiple m = multiple_of(s, t);
       const bool caret = !s.thumb && (s.insn & (1u << 22));
       const bool pc = m.list & 0x8000;
       const bool returns = caret && pc && has_spsr(s.before.cpsr);
       // Checked first, because banked_away and the choice of registers below rely on the core's
       // new mode being the right one.
       if (s.core.cpsr != (returns ? s.before.spsr : s.before.cpsr)) return Verdict::Broken;
       // r8..r14 went to the bank of the mode left when an exception return changed it.
       const bool banked_away = (s.core.cpsr ^ s.before.cpsr) & 0x1f;
       std::uint32_t address = m.start & ~3u;
       for (unsigned r = 0; r < 16; ++r) {
         if (!(m.list & (1u << r))) continue;
         std::uint32_t word;
         if (!s.memory_word(address, word)) return Verdict::NotThisCase;
         // Advances before the banked-away registers are skipped, since their words still take up
         // space in the block.
         address += 4;
         if (r >= 8 && r < 15 && banked_away) continue;
         const std::uint32_t now = caret && !pc ? user_register(s.core, r) : s.core.r[r];
         if (r == 15 ? !core_holds(s, 15, word) : now != word) return Verdict::Broken;
       }
       const bool base_loaded = m.list & (1u << t.rn);
       // A loaded base keeps its word rather than final_base, and a base from r8 up is out of
       // sight after a mode change.
       if (t.writeback && !base_loaded && !(t.rn >= 8 && banked_away) && s.core.r[t.rn] != m.final_base)
         return Verdict::Broken;
       return Verdict::Holds;
     }},
    {"STM, PUSH: the registers from the aligned address up, the PC as the instruction + 12, a written-back "
     "base after the first register as its new value, ^ the user bank",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       if (t.kind != Transfer::StoreMultiple || !executed(s)) return Verdict::NotThisCase;
       const Multiple m = multiple_of(s, t);
       const bool caret = !s.thumb && (s.insn & (1u << 22));
       const unsigned lowest = static_cast<unsigned>(std::countr_zero(m.list));
       std::vector<Store> expected;
       std::uint32_t address = m.start & ~3u;
       for (unsigned r = 0; r < 16; ++r) {
         std::uint32_t word;
         if (!(m.list & (1u << r))) continue;
         if (!s.memory_word(address, word)) return Verdict::NotThisCase;  // a device's
         std::uint32_t v = caret ? user_register(s.before, r) : stored_value(s, r);
         // user_register gives r15 as held before the step, so with ^ the PC has to be set to its
         // stored value, 12 ahead.
         if (r == 15) v = stored_value(s, 15);
         // With base r1, the list r0, r1 stores the new r1, while r1, r2 stores the old one
         // because r1 is the lowest. For an empty list, lowest is 32 and matches no register.
         if (r == t.rn && t.writeback && r != lowest) v = m.final_base;
         expected.push_back({address, 4, v});
         address += 4;
       }
       return holds(stores_are(s, expected) && (!t.writeback || s.core.r[t.rn] == m.final_base));
     }},
    {"<op>S pc: the CPSR from the SPSR, whatever the operation",
     [](const Step& s) {
       if (!writes_pc_with_s(s) || !has_spsr(s.before.cpsr) || !executed(s)) return Verdict::NotThisCase;
       // Only the alignment of the new PC is checked, not its value: bit 0 clear in Thumb, bits
       // 1:0 clear in ARM, by the state the core is now in.
       const std::uint32_t low = (s.core.cpsr & kCpsrT) ? 1 : 3;
       return holds(s.core.cpsr == s.before.spsr && (s.core.r[15] & low) == 0);
     }},
    {"BX: Thumb on bit 0 of the address, which loses bit 0 (Thumb) or bits 1:0 (ARM)",
     [](const Step& s) {
       if (!is_bx(s) || !executed(s)) return Verdict::NotThisCase;
       const std::uint32_t target = operand(s, s.thumb ? (s.insn >> 3) & 15 : s.insn & 15);
       const bool thumb = target & 1;
       // A target of 0x1001 gives Thumb at 0x1000, and 0x1002 gives ARM at 0x1000; the other CPSR
       // bits must not change.
       return holds(((s.core.cpsr & kCpsrT) != 0) == thumb && s.core.r[15] == (target & (thumb ? ~1u : ~3u)) &&
                    (s.core.cpsr & ~kCpsrT) == (s.before.cpsr & ~kCpsrT));
     }},
    {"ARMv5 encodings, BKPT and every coprocessor instruction: undefined",
     [](const Step& s) {
       const bool thumb_undefined = s.thumb && !s.pair && (s.insn >> 8) == 0xde;  // branch on condition 1110
       // A failed condition turns even an undefined encoding into a no-op, so such a step is not
       // judged here.
       if (!(later_architecture_encoding(s) || coprocessor_encoding(s) || thumb_undefined) || !condition_passes(s))
         return Verdict::NotThisCase;
       return holds(s.core_outcome == Outcome::Undefined);
     }},
    {"condition 1111: nothing done but the PC moving on",
     [](const Step& s) {
       if (s.thumb || (s.insn >> 28) != 0xf) return Verdict::NotThisCase;
       Registers untouched = s.before;
       untouched.r[15] = s.pc + 4;
       return holds(s.core == untouched && s.core_stores.empty());
     }},
    {"the PSRs hold only the bits the ARM7TDMI has",
     [](const Step& s) {
       // Applies to every step, whatever its outcome; the SPSR is looked at only when the current
       // mode has one.
       return holds(!(s.core.cpsr & ~kPsrBits) && !(has_spsr(s.core.cpsr) && (s.core.spsr & ~kPsrBits)));
     }},
    {"a data abort: the base as it was, the registers before the aborted word of an LDM loaded, nothing else",
     [](const Step& s) {
       const Transfer t = transfer_of(s);
       if (s.core_outcome != Outcome::DataAbort || t.kind == Transfer::None) return Verdict::NotThisCase;
       // Starting from the old state holds a store, swap or single load to changing none of the
       // compared registers.
       Registers expected = s.before;
       bool user_bank = false;  // LDM ^ without the PC: r8..r14 went to the user bank
       if (t.kind == Transfer::LoadMultiple) {
         const Multiple m = multiple_of(s, t);
         user_bank = !s.thumb && (s.insn & (1u << 22)) && !(m.list & 0x8000);
         std::uint32_t address = m.start & ~3u, word;
         // Stops at the first word that memory does not answer: if the third word of r0, r1, r2
         // aborts, r0 and r1 are expected loaded and r2 old. r15 is left out because the exception
         // entry sets it.
         for (unsigned r = 0; r < 15 && s.memory_word(address, word); ++r) {
           if (!(m.list & (1u << r))) continue;
           // The base keeps its old value even when its own word was read before the abort.
           if (r != t.rn) expected.r[r] = word;
           address += 4;
         }
       }
       for (unsigned n = 0; n < 15; ++n)
         if (visible_after_entry(s, n) && !(user_bank && n >= 8) && s.core.r[n] != expected.r[n])
           return Verdict::Broken;
       return Verdict::Holds;
     }},
};

}  // namespace

const std::vector<OwnResult>& own_results() { return kResults; }

}  // namespace test::lockstep
