// What an instruction is and what it touches, worked out from its encoding and the
// registers before it: for the known differences (known_differences.h) and for the
// ARM7TDMI's own results the core is held to (own_results.h).
#pragma once
#include <cstdint>

#include "tests/lockstep/comparison.h"

namespace test::lockstep {

std::uint32_t ror(std::uint32_t v, unsigned n);

// A register as the instruction reads it (the PC: its address + 8 in ARM, + 4 in Thumb).
std::uint32_t operand(const Step& s, unsigned n);

// Whether the instruction's condition passes on the flags before it (always in Thumb
// but for a conditional branch; never for ARM condition 1111, which the ARM7TDMI
// does not execute).
bool condition_passes(const Step& s);

// The memory transfer an instruction makes.
struct Transfer {
  enum Kind { None, Load, Store, Swap, LoadMultiple, StoreMultiple } kind = None;
  unsigned size = 0;          // bytes, for single transfers
  std::uint32_t address = 0;  // single transfers: the address; multiple: the lowest one
  unsigned rd = 0, rn = 0;
  std::uint16_t list = 0;  // multiple transfers
  bool writeback = false;
  bool sign = false;  // LDRSB, LDRSH
};
Transfer transfer_of(const Step& step);

// A multiple transfer as the ARM7TDMI makes it: where it starts (before aligning),
// the base after it and the list; an empty list transfers r15 and moves the base by
// 0x40.
struct Multiple {
  std::uint32_t start, final_base;
  std::uint16_t list;
};
Multiple multiple_of(const Step& s, const Transfer& t);

// ARMv5 and later encodings (CLZ, BLX, BKPT, QADD, SMLA<x><y>, LDRD...; Thumb BLX, BKPT).
bool later_architecture_encoding(const Step& s);
// CDP, MRC, MCR, LDC, STC: any coprocessor.
bool coprocessor_encoding(const Step& s);
// An ARM data-processing instruction (not a multiply, a swap, a halfword transfer, a
// status access or BX).
bool is_data_processing(std::uint32_t insn);
// An ARM data-processing instruction with S that writes the PC (not TST, TEQ, CMP, CMN).
bool writes_pc_with_s(const Step& s);
// BX, in either state.
bool is_bx(const Step& s);

// An ARM data-processing instruction that reads the PC as Rn or Rm with a
// register-specified shift: the ARM7TDMI reads it as the instruction's address + 12
// there (the shift takes a cycle first), the ARM926 as + 8 (the architecture leaves
// it unpredictable). Gives the same instruction with a spare register (none of Rd, Rn,
// Rm, Rs) in the PC's place, and that register.
bool reads_pc_through_register_shift(std::uint32_t insn, std::uint32_t& equivalent, unsigned& spare);

// What the ARM7TDMI loads for a single transfer, from memory as the instruction found
// it: the aligned word rotated by 8 x (address & 3); a halfword (at an odd address:
// the aligned halfword rotated by 8); LDRSH at an odd address: the byte, sign-extended;
// a byte. False where there is no memory to tell.
bool arm7tdmi_loads(const Step& s, const Transfer& t, std::uint32_t& value);

// The core's register after a load of `value` into it (a loaded PC drops the bits
// below the state the core is in after it).
bool core_holds(const Step& s, unsigned rd, std::uint32_t value);

}  // namespace test::lockstep
