// What an encoding the ARM7TDMI treats as undefined is, in words a firmware developer
// recognises: an instruction of a later architecture, or a coprocessor that this chip
// does not have.
#include <string>

#include "sim/cpu/arm7tdmi.h"

namespace sim::cpu {

namespace {

// Bits 27-25 equal to 6 mark the load/store forms; in the rest, bit 4 separates register transfers
// from CDP, and bit 20 gives the direction of both. For 0xee110f10 bits 27-25 are 7, bits 20 and 4
// are set and bits 11-8 are 15, which gives "MRC p15".
std::string coprocessor(std::uint32_t insn) {
  const unsigned cp = (insn >> 8) & 15;
  std::string op;
  if (((insn >> 25) & 7) == 6)
    op = insn & (1u << 20) ? "LDC" : "STC";
  else if (insn & 0x10)
    op = insn & (1u << 20) ? "MRC" : "MCR";
  else
    op = "CDP";
  return op + " p" + std::to_string(cp) + ": this chip has no coprocessor";
}

}  // namespace

// An empty result means that there are no words for the encoding. Bits 27-25 pick a group, and
// within a group the first match wins, so narrow masks stand before wide ones.
std::string describe_undefined_arm(std::uint32_t insn) {
  const std::uint32_t cond = insn >> 28;
  // Condition 1111 is settled before the groups, because there the same low bits stand for other
  // instructions.
  if (cond == 0xf) {
    if ((insn & 0x0e000000) == 0x0a000000) return "BLX (immediate): an ARMv5 instruction";
    if ((insn & 0x0d70f000) == 0x0550f000) return "PLD: an ARMv5TE instruction";
    if ((insn & 0x0e000000) == 0x0c000000 || (insn & 0x0f000000) == 0x0e000000)
      return "an ARMv5 unconditional coprocessor instruction";
    return "";
  }
  switch ((insn >> 25) & 7) {
    case 0:
      if ((insn & 0x0fff0ff0) == 0x016f0f10) return "CLZ: an ARMv5 instruction, undefined on the ARM7TDMI";
      if ((insn & 0x0ffffff0) == 0x012fff30) return "BLX (register): an ARMv5 instruction, undefined on the ARM7TDMI";
      if ((insn & 0x0ff000f0) == 0x01200070) return "BKPT: an ARMv5 instruction, undefined on the ARM7TDMI";
      if ((insn & 0x0f9000f0) == 0x01000050)
        return "QADD/QSUB/QDADD/QDSUB: an ARMv5TE instruction, undefined on the ARM7TDMI";
      if ((insn & 0x0f900090) == 0x01000080)
        return "SMLA<x><y>/SMULW<y>/SMLAL<x><y>/SMUL<x><y>: an ARMv5TE instruction, undefined on the ARM7TDMI";
      if ((insn & 0x0e1000d0) == 0x000000d0) return "LDRD/STRD: an ARMv5TE instruction, undefined on the ARM7TDMI";
      if ((insn & 0x0f8000f0) == 0x01800090) return "LDREX/STREX: an ARMv6 instruction, undefined on the ARM7TDMI";
      if ((insn & 0x0ff000f0) == 0x00400090) return "UMAAL: an ARMv6 instruction, undefined on the ARM7TDMI";
      // This has to stay below the LDRD/STRD, LDREX/STREX and UMAAL tests: its last mask takes
      // whatever in the group has bits 7 and 4 both set, the space of the multiplies, SWP and the
      // halfword transfers, and would hide them.
      if ((insn & 0x0f9000f0) == 0x01000090 || (insn & 0x0f0000f0) == 0x00000090 || (insn & 0x0f8000f0) == 0x00800090 ||
          (insn & 0x0e000090) == 0x00000090)
        return "";
      // TST, TEQ, CMP and CMN with S clear are not compares: MRS, MSR and BX live in this space
      // and give an empty result.
      if ((insn & 0x0f900000) == 0x01000000) {
        if ((insn & 0x0fbf0fff) == 0x010f0000 || (insn & 0x0fb0fff0) == 0x0120f000 || (insn & 0x0ffffff0) == 0x012fff10)
          return "";
        return "an encoding the ARM7TDMI does not define";
      }
      return "";
    case 1:
      if ((insn & 0x0fb00000) == 0x03000000) return "MOVW/MOVT: an ARMv6T2 instruction, undefined on the ARM7TDMI";
      if ((insn & 0x0fb00000) == 0x03200000 && (insn & 0x0000f000) != 0x0000f000)
        return "an encoding the ARM7TDMI does not define";
      return "";
    case 3:
      if (insn & 0x10) {
        if ((insn & 0x01f000f0) == 0x01f000f0) return "the permanently undefined encoding";
        return "an ARMv6 media instruction, undefined on the ARM7TDMI";
      }
      return "";
    case 6: return coprocessor(insn);
    // Bit 24 set in this group is SWI, which is no coprocessor instruction.
    case 7: return insn & (1u << 24) ? "" : coprocessor(insn);
    default: return "";
  }
}

std::string describe_undefined_thumb(std::uint16_t h) {
  if ((h >> 8) == 0xbe) return "BKPT: an ARMv5 instruction, undefined on the ARM7TDMI";
  if ((h >> 11) == 0x1d) return "BLX (second half): an ARMv5 instruction, undefined on the ARM7TDMI";
  if ((h & 0xff80) == 0x4780) return "BLX (register): an ARMv5 instruction, undefined on the ARM7TDMI";
  if ((h >> 8) == 0xde) return "the permanently undefined Thumb encoding";
  // The exclusions are the SP adjustment (0xb0), PUSH (0xb4, 0xb5) and POP (0xbc, 0xbd). BKPT
  // (0xbe) also has 0xb on top, so its test must come earlier.
  if ((h >> 12) == 0xb && (h >> 8) != 0xb0 && (h >> 9) != 0x5a && (h >> 9) != 0x5e)
    return "an ARMv6 Thumb instruction (CBZ, CPS, REV, SXT, ...), undefined on the ARM7TDMI";
  return "";
}

}  // namespace sim::cpu
