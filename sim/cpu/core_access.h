// The core's memory accesses and cycle accounting, inline for the instruction
// handlers of both states. Internal to sim/cpu.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/cpu/arm7tdmi.h"

// The hot paths of every instruction: inlined into each handler.
#define CPU_HOT [[gnu::always_inline]] inline

namespace sim::cpu {

// The ARM instruction a Thumb halfword stands for, or one with condition 1111 for the
// forms executed as Thumb (branches, BL, SWI, the PC-relative ones, the undefined).
std::uint32_t thumb_translation(std::uint16_t insn);

// Prices and performs the core's memory accesses, and supplies the arithmetic, shift and flag
// helpers that instruction handlers build on. An access first tries the host memory behind its
// page, then the data watches, and only then the bus, and each path advances now_. A failure is
// returned as false and also recorded in aborted_ with its address, so callers must stop on false.
// Code fetches are only priced here, never read, and their width follows the current state, so a
// state change has to come before branch_to and after code_cycle.
inline constexpr unsigned width_index(unsigned width) { return width >> 1; }  // 1, 2, 4 -> 0, 1, 2

inline std::uint32_t ror32(std::uint32_t v, unsigned n) {
  // A rotation by 0 is returned as it is, since shifting a 32-bit value left by 32 is undefined in
  // C++.
  n &= 31;
  return n ? (v >> n) | (v << (32 - n)) : v;
}

// Memory the core reaches directly, else load_slow and store_slow (arm7tdmi.cpp): a page
// not described yet, a watched one, the bus.
CPU_HOT bool Arm7tdmi::load(std::uint32_t a, unsigned width, bool seq, std::uint32_t& v) {
  const Page& p = pages_[a >> 20];
  const std::uint32_t off = a & 0xfffff;
  if (!p.host || off + width > p.size) [[unlikely]] {
    // (the value comes back with the answer, so that no local's address escapes the
    // handler, which can then jump on to the next instead of calling it)
    const std::uint64_t answer = load_slow(a, width, seq);
    v = static_cast<std::uint32_t>(answer);
    return answer >> 32;
  }
  switch (width) {
    case 1: v = p.host[off]; break;
    case 2: {
      std::uint16_t h;
      std::memcpy(&h, p.host + off, 2);
      v = h;
      break;
    }
    default: std::memcpy(&v, p.host + off, 4); break;
  }
  now_ += Cycles{seq ? p.seq_cost(a, width_index(width)) : p.cost[0][width_index(width)]};
  return true;
}

CPU_HOT bool Arm7tdmi::store(std::uint32_t a, unsigned width, bool seq, std::uint32_t v) {
  loops_.store(a, v, width);
  const Page& p = pages_[a >> 20];
  const std::uint32_t off = a & 0xfffff;
  if (!p.writable || off + width > p.size || p.guards(off)) [[unlikely]]
    return store_slow(a, width, seq, v);
  if (code_marked(a)) [[unlikely]]
    code_stored(a, width);
  switch (width) {
    case 1: p.host[off] = static_cast<std::uint8_t>(v); break;
    case 2: {
      const std::uint16_t h = static_cast<std::uint16_t>(v);
      std::memcpy(p.host + off, &h, 2);
      break;
    }
    default: std::memcpy(p.host + off, &v, 4); break;
  }
  now_ += Cycles{seq ? p.seq_cost(a, width_index(width)) : p.cost[0][width_index(width)]};
  return true;
}

// A code cycle of the instruction executing: the fetch the pipeline makes meanwhile,
// two instructions ahead (a sequential one that opens a new row costs as N), priced
// at the instruction's page. Its kind is the one the instruction before signalled on
// SEQ, as the ARM7TDMI's reference manual gives it (Instruction Cycle Timings): after a
// load, a multiply or a register-controlled shift the closing internal cycle signals
// a sequential fetch, so the next instruction's fetch is S (docs/memory-timing.md).
CPU_HOT void Arm7tdmi::code_cycle(bool seq) {
  const unsigned w = thumb() ? 1 : 2;
  // Two instructions ahead is 8 bytes in ARM state (w is 2) and 4 in Thumb (w is 1).
  now_ += Cycles{seq ? code_page_->seq_cost(insn_pc_ + (8 >> (2 - w)), w) : code_page_->cost[0][w]};
}

// The same cost for a fetch at a given address, whose page is looked up instead of taken from
// code_page_.
CPU_HOT void Arm7tdmi::code_cycle_at(std::uint32_t address, bool seq) {
  const unsigned w = thumb() ? 1 : 2;
  const Page& p = page(address);
  now_ += Cycles{seq ? p.seq_cost(address, w) : p.cost[0][w]};
}

// The pipeline refills at the target: an N fetch there and an S fetch after it.
CPU_HOT void Arm7tdmi::branch_to(std::uint32_t target) {
  next_pc_ = target;
  const unsigned w = thumb() ? 1 : 2;
  // Most jumps stay in the current megabyte, where the page is already at hand. Both fetches are
  // priced at the target's page.
  const Page& p = (target >> 20) == code_page_index_ ? *code_page_ : page(target);
  now_ += Cycles{p.cost[0][w] + p.seq_cost(target + (4 >> (2 - w)), w)};
}

// For each condition, the set of NZCV values (bit NZCV) it passes on.
inline constexpr std::uint16_t kConditionPasses[16] = {0xf0f0, 0x0f0f, 0xcccc, 0x3333, 0xff00, 0x00ff, 0xaaaa, 0x5555,
                                                       0x0c0c, 0xf3f3, 0xaa55, 0x55aa, 0x0a05, 0xf5fa, 0xffff, 0x0000};

// The top four CPSR bits select one bit of the mask. With Z and C set they are 6, and bit 6 of
// 0xf0f0 is 1, so condition 0 passes.
CPU_HOT bool Arm7tdmi::cond_passes(std::uint32_t cond) const { return (kConditionPasses[cond] >> (s_.cpsr >> 28)) & 1; }

inline void Arm7tdmi::spin_to_deadline(Cycles pass) {
  if (!skipping_ || now_ >= deadline_ || pass == Cycles{} || may_be_watched(insn_pc_) || insn_pc_ == break_at_) return;
  if (spin_armed_ != insn_pc_) {
    spin_armed_ = insn_pc_;
    stop_requested_ = true;
    attention_ = true;
    return;
  }
  const std::uint64_t passes = passes_within_limit((deadline_ - now_ + pass - Cycles{1}) / pass, 1);
  if (!passes_counted(passes, 1)) return;
  now_ += passes * pass;
  s_.instructions += passes;
  skipped_ += passes;
  report_wait(insn_pc_, passes * pass, passes);
}

// Flags of a result.
inline void set_nz(std::uint32_t& cpsr, std::uint32_t result) {
  cpsr = (cpsr & ~(kCpsrN | kCpsrZ)) | (result & kCpsrN) | (result ? 0 : kCpsrZ);
}
// For logical results: V is kept, and C is whatever the shifter gave.
inline void set_nzc(std::uint32_t& cpsr, std::uint32_t result, bool carry) {
  cpsr = (cpsr & ~(kCpsrN | kCpsrZ | kCpsrC)) | (result & kCpsrN) | (result ? 0 : kCpsrZ) | (carry ? kCpsrC : 0);
}
inline void set_nzcv(std::uint32_t& cpsr, std::uint32_t result, bool carry, bool overflow) {
  cpsr =
      (cpsr & 0x0fffffffu) | (result & kCpsrN) | (result ? 0 : kCpsrZ) | (carry ? kCpsrC : 0) | (overflow ? kCpsrV : 0);
}

// a + b + carry_in, with the carry and overflow out.
inline std::uint32_t add_with_carry(std::uint32_t a, std::uint32_t b, bool carry_in, bool& carry, bool& overflow) {
  const std::uint64_t wide = std::uint64_t{a} + b + (carry_in ? 1 : 0);
  const std::uint32_t r = static_cast<std::uint32_t>(wide);
  // Bit 32 of the wide sum is the carry, including one caused by carry_in itself.
  carry = wide >> 32;
  // Overflow means both operands have a sign that differs from the result's: 0x7fffffff + 1 gives
  // 0x80000000, so V is set and the carry is not.
  overflow = ((a ^ r) & (b ^ r)) >> 31;
  return r;
}

// The internal cycles of a multiply by `rs` (MUL: one; MLA and the long forms add theirs).
inline unsigned multiply_cycles(std::uint32_t rs, bool signed_early_termination) {
  if (signed_early_termination) {
    if ((rs >> 8) == 0 || (rs >> 8) == 0xffffff) return 1;
    if ((rs >> 16) == 0 || (rs >> 16) == 0xffff) return 2;
    if ((rs >> 24) == 0 || (rs >> 24) == 0xff) return 3;
    return 4;
  }
  if ((rs >> 8) == 0) return 1;
  if ((rs >> 16) == 0) return 2;
  if ((rs >> 24) == 0) return 3;
  return 4;
}

// LDR and SWP at an unaligned address read the aligned word rotated.
inline std::uint32_t rotate_unaligned(std::uint32_t word, std::uint32_t address) {
  // The addressed byte ends up at the bottom: 0x44332211 read at offset 1 becomes 0x11443322.
  return ror32(word, 8 * (address & 3));
}

inline std::string hex32(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08x", v);
  return b;
}

// The notes of unaligned accesses, out of the way of the accesses themselves.
[[gnu::cold, gnu::noinline]] inline void note_unaligned(Arm7tdmi& c, Note::Kind kind, std::uint32_t insn,
                                                        std::uint32_t address, const char* what, const char* effect) {
  c.note(kind, insn, address, std::string(what) + hex32(address) + effect);
}

CPU_HOT bool Arm7tdmi::load_word(std::uint32_t insn, std::uint32_t address, std::uint32_t& v) {
  if (address & 3) [[unlikely]]
    note_unaligned(*this, Note::UnalignedLoad, insn, address, "LDR at unaligned address ",
                   ": the ARM7TDMI rotates this load");
  if (!load(address & ~3u, 4, false, v)) return false;
  v = rotate_unaligned(v, address);
  return true;
}

CPU_HOT bool Arm7tdmi::load_half(std::uint32_t insn, std::uint32_t address, std::uint32_t& v) {
  if (!(address & 1)) [[likely]]
    return load(address, 2, false, v);
  note_unaligned(*this, Note::UnalignedHalfword, insn, address, "LDRH at odd address ",
                 ": the ARM7TDMI rotates the halfword it reads");
  if (!load(address & ~1u, 2, false, v)) return false;
  v = ror32(v, 8);
  return true;
}

CPU_HOT bool Arm7tdmi::load_signed_byte(std::uint32_t address, std::uint32_t& v) {
  if (!load(address, 1, false, v)) return false;
  v = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(v)));
  return true;
}

CPU_HOT bool Arm7tdmi::load_signed_half(std::uint32_t insn, std::uint32_t address, std::uint32_t& v) {
  if (address & 1) [[unlikely]] {
    note_unaligned(*this, Note::UnalignedHalfword, insn, address, "LDRSH at odd address ",
                   ": the ARM7TDMI reads the byte there, sign-extended");
    return load_signed_byte(address, v);
  }
  if (!load(address, 2, false, v)) return false;
  v = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(v)));
  return true;
}

CPU_HOT bool Arm7tdmi::store_word(std::uint32_t insn, std::uint32_t address, std::uint32_t v) {
  if (address & 3) [[unlikely]]
    note_unaligned(*this, Note::UnalignedStore, insn, address, "STR at unaligned address ",
                   ": the ARM7TDMI stores at the aligned word");
  return store(address & ~3u, 4, false, v);
}

CPU_HOT bool Arm7tdmi::store_half(std::uint32_t insn, std::uint32_t address, std::uint32_t v) {
  if (address & 1) [[unlikely]]
    note_unaligned(*this, Note::UnalignedHalfword, insn, address, "STRH at odd address ",
                   ": the ARM7TDMI stores at the aligned halfword");
  return store(address & ~1u, 2, false, v & 0xffff);
}

// A shift by a register's bottom byte, as both states do it (0 leaves value and carry).
inline std::uint32_t shift_by_register(unsigned type, std::uint32_t v, unsigned amount, bool& carry) {
  if (amount == 0) return v;
  switch (type) {
    case 0:  // LSL
      if (amount < 32) {
        carry = (v >> (32 - amount)) & 1;
        return v << amount;
      }
      carry = amount == 32 ? (v & 1) : false;
      return 0;
    case 1:  // LSR
      if (amount < 32) {
        carry = (v >> (amount - 1)) & 1;
        return v >> amount;
      }
      carry = amount == 32 ? (v >> 31) : false;
      return 0;
    case 2:  // ASR
      if (amount < 32) {
        carry = (v >> (amount - 1)) & 1;
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> amount);
      }
      carry = v >> 31;
      return carry ? 0xffffffffu : 0;
    default: {  // ROR
      // Rotations repeat every 32: 33 acts as 1, while 32 leaves the value but copies bit 31 to
      // the carry.
      const unsigned n = amount & 31;
      if (n == 0) {
        carry = v >> 31;
        return v;
      }
      carry = (v >> (n - 1)) & 1;
      return ror32(v, n);
    }
  }
}

// A shift by an immediate amount, as both states encode it (LSR/ASR #0 mean #32; ROR #0 is RRX).
inline std::uint32_t shift_by_immediate(unsigned type, std::uint32_t v, unsigned amount, bool carry_in, bool& carry) {
  switch (type) {
    case 0:
      if (amount) carry = (v >> (32 - amount)) & 1;
      return v << amount;
    case 1:
      if (!amount) {
        carry = v >> 31;
        return 0;
      }
      carry = (v >> (amount - 1)) & 1;
      return v >> amount;
    case 2:
      if (!amount) {
        carry = v >> 31;
        return carry ? 0xffffffffu : 0;
      }
      carry = (v >> (amount - 1)) & 1;
      return static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> amount);
    default:
      if (!amount) {
        carry = v & 1;
        // A 33-bit rotation by one through C: the value 3 with C set gives 0x80000001 and a carry
        // of 1. carry_in is a copy, so writing carry first does not disturb it.
        return (v >> 1) | (carry_in ? 0x80000000u : 0);
      }
      carry = (v >> (amount - 1)) & 1;
      return ror32(v, amount);
  }
}

}  // namespace sim::cpu
