/*
 * Decodes one ARM or Thumb instruction from its bits and the registers saved before it, without
 * running anything. transfer_of picks the decoder for the state and returns a Transfer;
 * multiple_of and arm7tdmi_loads work on from it, to the extent of a block transfer or the value
 * of a single load. The other functions are mostly bit tests on the encoding. Nothing here keeps
 * state, and the decoders ignore the condition field, so a transfer is described even for an
 * instruction whose condition fails.
 */
#include "tests/lockstep/instruction_facts.h"

#include <bit>

namespace test::lockstep {

using sim::cpu::kCpsrC;

// A rotation by 0 or a multiple of 32 returns v itself, since the left shift would otherwise be by
// 32, which is undefined in C++. ror(0x11223344, 8) gives 0x44112233.
std::uint32_t ror(std::uint32_t v, unsigned n) { return n % 32 ? (v >> n % 32) | (v << (32 - n % 32)) : v; }

std::uint32_t operand(const Step& s, unsigned n) {
  // before.r[15] holds the instruction's own address, so the value read ahead has to be worked out
  // here.
  if (n == 15) return s.pc + (s.thumb ? 4 : 8);
  return s.before.r[n];
}

bool condition_passes(const Step& s) {
  unsigned cond = 0xe;
  if (!s.thumb)
    cond = s.insn >> 28;
  else if (!s.pair && (s.insn >> 12) == 0xd && ((s.insn >> 8) & 15) < 0xe)
    cond = (s.insn >> 8) & 15;
  const std::uint32_t f = s.before.cpsr >> 28;
  const bool n = f & 8, z = f & 4, c = f & 2, v = f & 1;
  switch (cond) {
    case 0x0: return z;
    case 0x1: return !z;
    case 0x2: return c;
    case 0x3: return !c;
    case 0x4: return n;
    case 0x5: return !n;
    case 0x6: return v;
    case 0x7: return !v;
    case 0x8: return c && !z;
    case 0x9: return !c || z;
    case 0xa: return n == v;
    case 0xb: return n != v;
    case 0xc: return !z && n == v;
    case 0xd: return z || n != v;
    case 0xe: return true;
    default: return false;
  }
}

namespace {

// The offset of an ARM LDR/STR with a register shifted by an immediate.
std::uint32_t shifted_offset(const Step& s, std::uint32_t insn) {
  const std::uint32_t v = operand(s, insn & 15);
  const unsigned amount = (insn >> 7) & 31;
  switch ((insn >> 5) & 3) {
    case 0: return v << amount;
    // An amount of 0 encodes LSR #32, which shifts every bit out.
    case 1: return amount ? v >> amount : 0;
    // An amount of 0 encodes ASR #32; shifting by 31 gives the same fill of sign bits without an
    // undefined shift by 32.
    case 2: return static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> (amount ? amount : 31));
    // An amount of 0 encodes RRX: C enters at bit 31, so 3 with C set gives 0x80000001.
    default: return amount ? ror(v, amount) : (v >> 1) | ((s.before.cpsr & kCpsrC) ? 0x80000000u : 0);
  }
}

Transfer multiple(Transfer::Kind kind, std::uint32_t base, unsigned rn, std::uint16_t list, bool up, bool pre,
                  bool writeback) {
  const std::uint32_t span = 4 * static_cast<std::uint32_t>(std::popcount(list));
  // The lowest register goes to the lowest address whichever way the base moves. With base 0x1000
  // and three registers: 0x1000 (up, post), 0x1004 (up, pre), 0xff8 (down, post), 0xff4 (down,
  // pre). An empty list has a span of 0 here, so multiple_of works out its start again.
  const std::uint32_t lowest = up ? base + (pre ? 4 : 0) : base - span + (pre ? 0 : 4);
  return {kind, 4, lowest, 0, rn, list, writeback};
}

Transfer arm_transfer(const Step& s) {
  const std::uint32_t i = s.insn;
  const unsigned rn = (i >> 16) & 15, rd = (i >> 12) & 15;
  // A post-indexed single transfer writes its base back whatever bit 21 says.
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
  // Multiplies and swaps share bits 7 and 4 with these but have bits 6:5 clear, so the last test
  // keeps them out.
  if ((i & 0x0e000090) == 0x00000090 && (i & 0x60)) {  // LDRH, STRH, LDRSB, LDRSH
    const unsigned sh = (i >> 5) & 3;
    if (!load && sh != 1) return {};  // LDRD, STRD
    // The immediate is split: bits 11:8 are its high nibble and bits 3:0 its low one, so 2 and 4
    // there make 0x24.
    const std::uint32_t offset = (i & (1u << 22)) ? (((i >> 4) & 0xf0) | (i & 0xf)) : operand(s, i & 15);
    return {load ? Transfer::Load : Transfer::Store, sh == 2 ? 1u : 2u, at(offset), rd, rn, 0, wb, sh >= 2};
  }
  // Bit 21 is passed by itself instead of wb, which would report a write-back for every
  // post-indexed form, such as a plain LDMIA.
  if ((i & 0x0e000000) == 0x08000000)  // LDM, STM
    return multiple(load ? Transfer::LoadMultiple : Transfer::StoreMultiple, operand(s, rn), rn,
                    static_cast<std::uint16_t>(i), up, pre, i & (1u << 21));
  return {};
}

Transfer thumb_transfer(const Step& s) {
  // The first half of a pair is in the upper 16 bits; for a BL it falls to the default case, no
  // transfer.
  const std::uint32_t h = s.pair ? s.insn >> 16 : s.insn;
  const unsigned rd = h & 7, rb = (h >> 3) & 7;
  switch (h >> 12) {
    case 0x4:
      // The PC is aligned down before the offset is added: at 0x102 with an immediate of 2, 0x106
      // becomes 0x104 and the address is 0x10c.
      if ((h >> 11) == 0x09)
        return {Transfer::Load, 4, ((s.pc + 4) & ~3u) + (h & 0xff) * 4, (h >> 8) & 7, 15, 0, false};
      return {};
    case 0x5: {  // register offset: STR STRH STRB LDRSB LDR LDRH LDRB LDRSH
      static constexpr unsigned sizes[8] = {4, 2, 1, 1, 4, 2, 1, 2};
      const unsigned op = (h >> 9) & 7;
      return {op >= 3 ? Transfer::Load : Transfer::Store,
              sizes[op],
              s.before.r[rb] + s.before.r[(h >> 6) & 7],
              rd,
              rb,
              0,
              false,
              op == 3 || op == 7};
    }
    case 0x6:
    case 0x7: {
      const bool byte = h & (1u << 12);
      // The immediate counts in units of the access size, so a word load with 3 there reaches base
      // + 12.
      const std::uint32_t offset = ((h >> 6) & 31) * (byte ? 1 : 4);
      return {(h & (1u << 11)) ? Transfer::Load : Transfer::Store,
              byte ? 1u : 4u,
              s.before.r[rb] + offset,
              rd,
              rb,
              0,
              false};
    }
    case 0x8:
      return {(h & (1u << 11)) ? Transfer::Load : Transfer::Store,
              2,
              s.before.r[rb] + ((h >> 6) & 31) * 2,
              rd,
              rb,
              0,
              false};
    case 0x9:
      return {(h & (1u << 11)) ? Transfer::Load : Transfer::Store,
              4,
              s.before.r[13] + (h & 0xff) * 4,
              (h >> 8) & 7,
              13,
              0,
              false};
    case 0xb:
      // Only PUSH and POP have bits 10:9 equal to 10 in this group. Bit 8 then adds r15 to a POP
      // and r14 to a PUSH.
      if ((h & 0x0600) != 0x0400) return {};
      if (h & (1u << 11))  // POP
        return multiple(Transfer::LoadMultiple, s.before.r[13], 13,
                        static_cast<std::uint16_t>((h & 0xff) | ((h & 0x100) ? 0x8000 : 0)), true, false, true);
      return multiple(Transfer::StoreMultiple, s.before.r[13], 13,  // PUSH
                      static_cast<std::uint16_t>((h & 0xff) | ((h & 0x100) ? 0x4000 : 0)), false, true, true);
    case 0xc:
      return multiple((h & (1u << 11)) ? Transfer::LoadMultiple : Transfer::StoreMultiple, s.before.r[(h >> 8) & 7],
                      (h >> 8) & 7, static_cast<std::uint16_t>(h & 0xff), true, false, true);
    default: return {};
  }
}

}  // namespace

Transfer transfer_of(const Step& s) { return s.thumb ? thumb_transfer(s) : arm_transfer(s); }

Multiple multiple_of(const Step& s, const Transfer& t) {
  const std::uint32_t base = s.before.r[t.rn];
  bool up = true, pre = false;
  if (!s.thumb) {
    up = s.insn & (1u << 23);
    pre = s.insn & (1u << 24);
  } else if (((s.pair ? s.insn >> 16 : s.insn) >> 9) == 0x5a) {  // PUSH: full descending
    up = false;
    pre = true;
  }
  const std::uint32_t span = t.list ? 4u * std::popcount(t.list) : 0x40;
  // With an empty list t.address was computed from a span of 0, so the start is taken from the
  // base as if sixteen registers moved: decrement-before from 0x1000 starts at 0xfc0,
  // decrement-after at 0xfc4.
  const std::uint32_t start = t.list ? t.address : up ? base + (pre ? 4 : 0) : base - 0x40 + (pre ? 0 : 4);
  return {start, up ? base + span : base - span, t.list ? t.list : std::uint16_t{0x8000}};
}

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

bool coprocessor_encoding(const Step& s) {
  // The second mask is one bit wider so that SWI, which has 0xf in bits 27:24, is left out.
  return !s.thumb && ((s.insn & 0x0e000000) == 0x0c000000 ||  // LDC, STC
                      (s.insn & 0x0f000000) == 0x0e000000);   // CDP, MRC, MCR
}

bool is_data_processing(std::uint32_t i) {
  if ((i & 0x0c000000) != 0) return false;
  // A register-specified shift has bit 4 set but bit 7 clear, so it passes this test.
  if (!(i & (1u << 25)) && (i & 0x90) == 0x90) return false;  // multiplies, swaps, halfword transfers
  return (i & 0x01900000) != 0x01000000;                      // TST..CMN without S: status, BX
}

bool writes_pc_with_s(const Step& s) {
  // The last test drops opcodes 8 to 11, which write no register even with 15 in the Rd field.
  // SUBS pc, lr, #4 (0xe25ef004) has opcode 2 and passes.
  return !s.thumb && is_data_processing(s.insn) && (s.insn & (1u << 20)) && ((s.insn >> 12) & 15) == 15 &&
         ((s.insn >> 21) & 0xc) != 0x8;
}

bool is_bx(const Step& s) {
  return s.thumb ? !s.pair && (s.insn & 0xff87) == 0x4700 : (s.insn & 0x0ffffff0) == 0x012fff10;
}

bool reads_pc_through_register_shift(std::uint32_t insn, std::uint32_t& equivalent, unsigned& spare) {
  if (!is_data_processing(insn) || (insn & 0x02000010) != 0x10) return false;
  const unsigned rn = (insn >> 16) & 15, rd = (insn >> 12) & 15, rs = (insn >> 8) & 15, rm = insn & 15;
  if (rn != 15 && rm != 15) return false;
  // One of the four fields is 15, so at most three low registers are taken and the search ends by
  // r3. ADD r0, pc, r1, LSL r2 (0xe08f0211) gets r3 and becomes 0xe0830211. Avoiding Rd lets the
  // caller restore the spare register afterwards without losing the result.
  spare = 0;
  while (spare == rn || spare == rd || spare == rs || spare == rm) ++spare;
  equivalent = insn;
  if (rn == 15) equivalent = (equivalent & ~0x000f0000u) | spare << 16;
  if (rm == 15) equivalent = (equivalent & ~0xfu) | spare;
  return true;
}

bool arm7tdmi_loads(const Step& s, const Transfer& t, std::uint32_t& value) {
  std::uint32_t word;
  // On failure value is left unset, so the caller must test the result first.
  if (!s.memory_word || !s.memory_word(t.address, word)) return false;
  const unsigned shift = 8 * (t.address & 3);
  if (t.size == 4) {
    value = ror(word, shift);
  } else if (t.size == 1 || (t.sign && (t.address & 1))) {
    const std::uint32_t byte = (word >> shift) & 0xff;
    value = t.sign ? static_cast<std::uint32_t>(static_cast<std::int8_t>(byte)) : byte;
  } else {
    // Bit 1 picks the half of the word. LDRH at address 1 of 0x11223344 takes 0x3344 and rotates
    // it to 0x44000033.
    const std::uint32_t half = (t.address & 2) ? word >> 16 : word & 0xffff;
    if (t.sign)
      value = static_cast<std::uint32_t>(static_cast<std::int16_t>(half));
    else
      value = (t.address & 1) ? ror(half, 8) : half;
  }
  return true;
}

bool core_holds(const Step& s, unsigned rd, std::uint32_t value) {
  return s.core.r[rd] == (rd == 15 ? value & ((s.core.cpsr & sim::cpu::kCpsrT) ? ~1u : ~3u) : value);
}

}  // namespace test::lockstep
