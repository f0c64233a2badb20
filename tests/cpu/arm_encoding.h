// ARMv4T instructions encoded by hand, field by field as the ARM Architecture Reference
// Manual lays them out, for the core's tests to place in memory. Only what the tests use.
#pragma once
#include <cstdint>
#include <stdexcept>

namespace cputest {

enum Cond : std::uint32_t { EQ, NE, CS, CC, MI, PL, VS, VC, HI, LS, GE, LT, GT, LE, AL, NV };

namespace arm {

enum Op : std::uint32_t { AND, EOR, SUB, RSB, ADD, ADC, SBC, RSC, TST, TEQ, CMP, CMN, ORR, MOV, BIC, MVN };
enum Shift : std::uint32_t { LSL, LSR, ASR, ROR };

// The shifter operand: bit 25 (immediate) and bits 11:0.
struct Operand {
  std::uint32_t bits;
};

// An 8-bit value rotated right by 2 × rot.
constexpr Operand imm_rot(std::uint32_t byte, unsigned rot) { return {(1u << 25) | (rot << 8) | byte}; }
// The smallest rotation that encodes `value`.
constexpr Operand imm(std::uint32_t value) {
  for (unsigned rot = 0; rot < 16; ++rot) {
    const std::uint32_t b = rot ? (value << (2 * rot)) | (value >> (32 - 2 * rot)) : value;
    if (b < 256) return imm_rot(b, rot);
  }
  throw std::invalid_argument("not an ARM immediate");
}
constexpr Operand reg(unsigned rm) { return {rm}; }
// A shift by an immediate amount: LSR/ASR #32 are encoded as #0, ROR #0 is RRX.
constexpr Operand shifted(unsigned rm, Shift type, unsigned amount) {
  return {rm | (type << 5) | ((amount & 31) << 7)};
}
constexpr Operand rrx(unsigned rm) { return shifted(rm, ROR, 0); }
// A shift by the bottom byte of rs.
constexpr Operand shifted_by(unsigned rm, Shift type, unsigned rs) { return {rm | (type << 5) | 0x10 | (rs << 8)}; }

constexpr std::uint32_t alu(Op op, bool s, unsigned rd, unsigned rn, Operand o, Cond c = AL) {
  return (std::uint32_t{c} << 28) | (op << 21) | (s ? 1u << 20 : 0) | (rn << 16) | (rd << 12) | o.bits;
}
constexpr std::uint32_t mov(unsigned rd, Operand o, Cond c = AL) { return alu(MOV, false, rd, 0, o, c); }
constexpr std::uint32_t movs(unsigned rd, Operand o) { return alu(MOV, true, rd, 0, o); }
constexpr std::uint32_t add(unsigned rd, unsigned rn, Operand o) { return alu(ADD, false, rd, rn, o); }
constexpr std::uint32_t subs(unsigned rd, unsigned rn, Operand o) { return alu(SUB, true, rd, rn, o); }
constexpr std::uint32_t cmp(unsigned rn, Operand o) { return alu(CMP, true, 0, rn, o); }

// Single data transfers. Offset: [rn, #off]; Pre: [rn, #off]!; Post: [rn], #off.
enum Index { Offset, Pre, Post };
constexpr std::uint32_t index_bits(Index i) { return i == Offset ? 1u << 24 : i == Pre ? (1u << 24) | (1u << 21) : 0; }
constexpr std::uint32_t transfer(bool load, bool byte, unsigned rd, unsigned rn, int offset, Index i = Offset) {
  const std::uint32_t magnitude = static_cast<std::uint32_t>(offset < 0 ? -offset : offset);
  return 0xe4000000u | index_bits(i) | (offset < 0 ? 0 : 1u << 23) | (byte ? 1u << 22 : 0) | (load ? 1u << 20 : 0) |
         (rn << 16) | (rd << 12) | magnitude;
}
constexpr std::uint32_t ldr(unsigned rd, unsigned rn, int off = 0, Index i = Offset) {
  return transfer(true, false, rd, rn, off, i);
}
constexpr std::uint32_t str(unsigned rd, unsigned rn, int off = 0, Index i = Offset) {
  return transfer(false, false, rd, rn, off, i);
}
constexpr std::uint32_t ldrb(unsigned rd, unsigned rn, int off = 0, Index i = Offset) {
  return transfer(true, true, rd, rn, off, i);
}
constexpr std::uint32_t strb(unsigned rd, unsigned rn, int off = 0, Index i = Offset) {
  return transfer(false, true, rd, rn, off, i);
}
// [rn, ±rm, shift #n] and its indexed forms.
constexpr std::uint32_t transfer_reg(bool load, bool byte, unsigned rd, unsigned rn, bool up, Operand rm,
                                     Index i = Offset) {
  return 0xe6000000u | index_bits(i) | (up ? 1u << 23 : 0) | (byte ? 1u << 22 : 0) | (load ? 1u << 20 : 0) |
         (rn << 16) | (rd << 12) | rm.bits;
}

// Halfword and signed transfers: sh 1 H, 2 SB, 3 SH.
enum Half : std::uint32_t { H = 1, SB = 2, SH = 3 };
constexpr std::uint32_t half(bool load, Half sh, unsigned rd, unsigned rn, int offset, Index i = Offset) {
  const std::uint32_t m = static_cast<std::uint32_t>(offset < 0 ? -offset : offset);
  return 0xe0400090u | index_bits(i) | (offset < 0 ? 0 : 1u << 23) | (load ? 1u << 20 : 0) | (rn << 16) | (rd << 12) |
         ((m & 0xf0) << 4) | (sh << 5) | (m & 0xf);
}
constexpr std::uint32_t half_reg(bool load, Half sh, unsigned rd, unsigned rn, bool up, unsigned rm, Index i = Offset) {
  return 0xe0000090u | index_bits(i) | (up ? 1u << 23 : 0) | (load ? 1u << 20 : 0) | (rn << 16) | (rd << 12) |
         (sh << 5) | rm;
}
constexpr std::uint32_t ldrh(unsigned rd, unsigned rn, int off = 0, Index i = Offset) {
  return half(true, H, rd, rn, off, i);
}
constexpr std::uint32_t strh(unsigned rd, unsigned rn, int off = 0, Index i = Offset) {
  return half(false, H, rd, rn, off, i);
}
constexpr std::uint32_t ldrsh(unsigned rd, unsigned rn, int off = 0) { return half(true, SH, rd, rn, off); }
constexpr std::uint32_t ldrsb(unsigned rd, unsigned rn, int off = 0) { return half(true, SB, rd, rn, off); }

constexpr std::uint32_t swp(unsigned rd, unsigned rm, unsigned rn, bool byte = false) {
  return 0xe1000090u | (byte ? 1u << 22 : 0) | (rn << 16) | (rd << 12) | rm;
}

// LDM/STM: increment/decrement, after/before; `user` is the ^ form.
enum Block { IA, IB, DA, DB };
constexpr std::uint32_t block(bool load, Block mode, unsigned rn, std::uint32_t list, bool writeback,
                              bool user = false) {
  const bool pre = mode == IB || mode == DB, up = mode == IA || mode == IB;
  return 0xe8000000u | (pre ? 1u << 24 : 0) | (up ? 1u << 23 : 0) | (user ? 1u << 22 : 0) | (writeback ? 1u << 21 : 0) |
         (load ? 1u << 20 : 0) | (rn << 16) | list;
}
constexpr std::uint32_t ldm(Block m, unsigned rn, std::uint32_t list, bool wb = false, bool user = false) {
  return block(true, m, rn, list, wb, user);
}
constexpr std::uint32_t stm(Block m, unsigned rn, std::uint32_t list, bool wb = false, bool user = false) {
  return block(false, m, rn, list, wb, user);
}

constexpr std::uint32_t mul(unsigned rd, unsigned rm, unsigned rs, bool s = false) {
  return 0xe0000090u | (s ? 1u << 20 : 0) | (rd << 16) | (rs << 8) | rm;
}
constexpr std::uint32_t mla(unsigned rd, unsigned rm, unsigned rs, unsigned rn, bool s = false) {
  return mul(rd, rm, rs, s) | (1u << 21) | (rn << 12);
}
// UMULL, UMLAL, SMULL, SMLAL: rdlo, rdhi, rm, rs.
constexpr std::uint32_t mull(bool is_signed, bool accumulate, unsigned lo, unsigned hi, unsigned rm, unsigned rs,
                             bool s = false) {
  return 0xe0800090u | (is_signed ? 1u << 22 : 0) | (accumulate ? 1u << 21 : 0) | (s ? 1u << 20 : 0) | (hi << 16) |
         (lo << 12) | (rs << 8) | rm;
}

// Status register fields of MSR: c (bits 7:0), x, s, f (bits 31:24).
enum Field : std::uint32_t { FC = 1, FX = 2, FS = 4, FF = 8 };
constexpr std::uint32_t mrs(unsigned rd, bool spsr = false) { return 0xe10f0000u | (spsr ? 1u << 22 : 0) | (rd << 12); }
constexpr std::uint32_t msr(std::uint32_t fields, unsigned rm, bool spsr = false) {
  return 0xe120f000u | (spsr ? 1u << 22 : 0) | (fields << 16) | rm;
}
constexpr std::uint32_t msr_imm(std::uint32_t fields, std::uint32_t value, bool spsr = false) {
  return 0xe320f000u | (spsr ? 1u << 22 : 0) | (fields << 16) | (imm(value).bits & 0xfff);
}

// B and BL from the instruction at `from` to `to`.
constexpr std::uint32_t b(std::uint32_t from, std::uint32_t to, bool link = false, Cond c = AL) {
  return (std::uint32_t{c} << 28) | 0x0a000000u | (link ? 1u << 24 : 0) | (((to - from - 8) >> 2) & 0xffffff);
}
constexpr std::uint32_t bx(unsigned rm) { return 0xe12fff10u | rm; }
constexpr std::uint32_t swi(std::uint32_t comment) { return 0xef000000u | comment; }

inline constexpr std::uint32_t kNop = 0xe1a00000u;  // mov r0, r0

}  // namespace arm

namespace thumb {

enum AluOp : std::uint16_t { AND, EOR, LSL, LSR, ASR, ADC, SBC, ROR, TST, NEG, CMP, CMN, ORR, MUL, BIC, MVN };

constexpr std::uint16_t u16(std::uint32_t v) { return static_cast<std::uint16_t>(v); }
// Format 1: LSL/LSR/ASR Rd, Rs, #n (arm::Shift order).
constexpr std::uint16_t shift_imm(arm::Shift type, unsigned rd, unsigned rs, unsigned n) {
  return u16((type << 11) | ((n & 31) << 6) | (rs << 3) | rd);
}
// Format 2: ADD/SUB Rd, Rs, Rn or #imm3.
constexpr std::uint16_t add_sub(bool sub, bool immediate, unsigned rd, unsigned rs, unsigned rn_or_imm) {
  return u16(0x1800 | (immediate ? 1u << 10 : 0) | (sub ? 1u << 9 : 0) | (rn_or_imm << 6) | (rs << 3) | rd);
}
// Format 3: MOV, CMP, ADD, SUB Rd, #imm8.
enum ImmOp : std::uint16_t { MOVI, CMPI, ADDI, SUBI };
constexpr std::uint16_t imm8(ImmOp op, unsigned rd, unsigned value) {
  return u16(0x2000 | (op << 11) | (rd << 8) | value);
}
// Format 4.
constexpr std::uint16_t alu(AluOp op, unsigned rd, unsigned rs) { return u16(0x4000 | (op << 6) | (rs << 3) | rd); }
// Format 5: ADD, CMP, MOV with any registers; BX.
enum HiOp : std::uint16_t { ADDH, CMPH, MOVH };
constexpr std::uint16_t hi(HiOp op, unsigned rd, unsigned rs) {
  return u16(0x4400 | (op << 8) | ((rd & 8) << 4) | ((rs & 8) << 3) | ((rs & 7) << 3) | (rd & 7));
}
constexpr std::uint16_t bx(unsigned rs) { return u16(0x4700 | (rs << 3)); }
// Format 6: LDR Rd, [PC, #imm8 × 4].
constexpr std::uint16_t ldr_pc(unsigned rd, unsigned words) { return u16(0x4800 | (rd << 8) | words); }
// Format 7: STR, STRB, LDR, LDRB Rd, [Rb, Ro]; format 8: STRH, LDSB, LDRH, LDSH.
enum RegOp : std::uint16_t { STR, STRB, LDR, LDRB };
enum RegHalfOp : std::uint16_t { STRH, LDSB, LDRH, LDSH };
constexpr std::uint16_t reg_offset(RegOp op, unsigned rd, unsigned rb, unsigned ro) {
  return u16(0x5000 | (op << 10) | (ro << 6) | (rb << 3) | rd);
}
constexpr std::uint16_t reg_offset_half(RegHalfOp op, unsigned rd, unsigned rb, unsigned ro) {
  return u16(0x5200 | (op << 10) | (ro << 6) | (rb << 3) | rd);
}
// Format 9: STR, LDR (offset × 4), STRB, LDRB (offset × 1) Rd, [Rb, #off5].
constexpr std::uint16_t imm_offset(bool byte, bool load, unsigned rd, unsigned rb, unsigned off5) {
  return u16(0x6000 | (byte ? 1u << 12 : 0) | (load ? 1u << 11 : 0) | (off5 << 6) | (rb << 3) | rd);
}
// Format 10: STRH, LDRH Rd, [Rb, #off5 × 2].
constexpr std::uint16_t half_offset(bool load, unsigned rd, unsigned rb, unsigned off5) {
  return u16(0x8000 | (load ? 1u << 11 : 0) | (off5 << 6) | (rb << 3) | rd);
}
// Format 11: STR, LDR Rd, [SP, #imm8 × 4].
constexpr std::uint16_t sp_rel(bool load, unsigned rd, unsigned words) {
  return u16(0x9000 | (load ? 1u << 11 : 0) | (rd << 8) | words);
}
// Format 12: ADD Rd, PC or SP, #imm8 × 4.
constexpr std::uint16_t add_addr(bool sp, unsigned rd, unsigned words) {
  return u16(0xa000 | (sp ? 1u << 11 : 0) | (rd << 8) | words);
}
// Format 13: ADD SP, #±imm7 × 4.
constexpr std::uint16_t add_sp(int bytes) {
  return u16(0xb000 | (bytes < 0 ? 0x80 : 0) | (static_cast<unsigned>(bytes < 0 ? -bytes : bytes) >> 2));
}
// Format 14: PUSH {rlist, LR}, POP {rlist, PC}.
constexpr std::uint16_t push(unsigned list, bool lr = false) { return u16(0xb400 | (lr ? 0x100 : 0) | list); }
constexpr std::uint16_t pop(unsigned list, bool pc = false) { return u16(0xbc00 | (pc ? 0x100 : 0) | list); }
// Format 15: STMIA, LDMIA Rb!, {rlist}.
constexpr std::uint16_t multiple(bool load, unsigned rb, unsigned list) {
  return u16(0xc000 | (load ? 1u << 11 : 0) | (rb << 8) | list);
}
// Format 16: B<cond> from `from` to `to`; format 17: SWI; format 18: B.
constexpr std::uint16_t b_cond(Cond c, std::uint32_t from, std::uint32_t to) {
  return u16(0xd000 | (c << 8) | (((to - from - 4) >> 1) & 0xff));
}
constexpr std::uint16_t swi(unsigned value) { return u16(0xdf00 | value); }
constexpr std::uint16_t b(std::uint32_t from, std::uint32_t to) {
  return u16(0xe000 | (((to - from - 4) >> 1) & 0x7ff));
}
// Format 19: the two halves of BL from `from` (the first half's address) to `to`.
constexpr std::uint16_t bl_high(std::uint32_t from, std::uint32_t to) {
  return u16(0xf000 | (((to - from - 4) >> 12) & 0x7ff));
}
constexpr std::uint16_t bl_low(std::uint32_t from, std::uint32_t to) {
  return u16(0xf800 | (((to - from - 4) >> 1) & 0x7ff));
}

inline constexpr std::uint16_t kNop = 0x46c0;  // mov r8, r8

}  // namespace thumb

}  // namespace cputest
