// ARM state: decoding and executing one ARMv4 instruction, with its cycles.
#include <array>
#include <cstdio>
#include <utility>

#include "sim/cpu/core_access.h"

namespace sim::cpu {

struct ArmExec {
  using C = Arm7tdmi;

  static std::uint32_t& psr(C& c) { return c.s_.cpsr; }
  static bool carry(const C& c) { return c.s_.cpsr & kCpsrC; }

  // The shifter operand of a data-processing instruction with a register operand.
  // A register-specified shift takes an internal cycle and reads PC as + 12.
  static std::uint32_t shifted_register(C& c, std::uint32_t insn, bool& carry_out) {
    // For LSR by 4 of r2 the low bits are 0x222: rm is 2, type is 1, and bit 4 is clear, so the
    // amount comes from bits 11..7, here 4.
    const unsigned rm = insn & 15, type = (insn >> 5) & 3;
    std::uint32_t v = c.s_.r[rm];
    // Set before any shift, because a shift by zero may leave carry_out untouched and the flag
    // must then keep its value.
    carry_out = carry(c);
    if (insn & 0x10) {
      if (rm == 15) v += 4;
      const std::uint32_t rs = insn >> 8 & 15;
      // Only the bottom byte of Rs counts, so 0x101 shifts by 1 and 0x100 shifts by 0.
      return shift_by_register(type, v, (rs == 15 ? c.s_.r[15] + 4 : c.s_.r[rs]) & 0xff, carry_out);
    }
    return shift_by_immediate(type, v, (insn >> 7) & 31, carry(c), carry_out);
  }

  // The offset of a load or store with a register offset (shift by an immediate).
  static std::uint32_t register_offset(C& c, std::uint32_t insn) {
    bool ignored;
    // Bit 4 is cleared so the shift is taken as an immediate one, with no + 12 adjustment of the
    // PC. The carry is dropped because a load or store leaves the flags alone.
    return shifted_register(c, insn & ~0x10u, ignored);
  }

  // After a data-processing instruction wrote the PC: with S, the CPSR comes back
  // from the SPSR (an exception return, possibly into Thumb state).
  static void write_pc_from_alu(C& c, std::uint32_t value, bool s) {
    const Mode from = c.mode();
    const bool in_thumb = c.thumb();
    const bool restore = s && C::bank_of(c.s_.cpsr);
    if (restore) c.write_cpsr(c.s_.spsr[C::bank_of(c.s_.cpsr)]);
    c.branch_to(value & (c.thumb() ? ~1u : ~3u));
    c.pc_loaded(restore, from, in_thumb);
  }

  // The ALU's result for an opcode, with its carry and overflow out (arithmetic ones).
  template <unsigned Op>
  CPU_HOT static std::uint32_t alu_result(C& c, std::uint32_t a, std::uint32_t op2, bool& cout, bool& v) {
    switch (Op) {
      case 0x0:
      case 0x8: return a & op2;
      case 0x1:
      case 0x9: return a ^ op2;
      case 0x2:
      case 0xa: return add_with_carry(a, ~op2, true, cout, v);
      case 0x3: return add_with_carry(op2, ~a, true, cout, v);
      case 0x4:
      case 0xb: return add_with_carry(a, op2, false, cout, v);
      case 0x5: return add_with_carry(a, op2, carry(c), cout, v);
      case 0x6: return add_with_carry(a, ~op2, carry(c), cout, v);
      case 0x7: return add_with_carry(op2, ~a, carry(c), cout, v);
      case 0xc: return a | op2;
      case 0xd: return op2;
      case 0xe: return a & ~op2;
      default: return ~op2;
    }
  }
  template <unsigned Op>
  CPU_HOT static void alu_flags(C& c, std::uint32_t r, bool cout, bool v, bool shifter_carry) {
    constexpr bool arith = !(Op == 0x0 || Op == 0x1 || Op == 0x8 || Op == 0x9 || Op >= 0xc);
    if (arith)
      set_nzcv(psr(c), r, cout, v);
    else
      set_nzc(psr(c), r, shifter_carry);
  }
  // The ALU step into a register other than the PC (and no TSTP and its kind).
  template <unsigned Op, bool S>
  CPU_HOT static void alu_into(C& c, unsigned rd, std::uint32_t a, std::uint32_t op2, bool shifter_carry) {
    constexpr bool write = Op < 0x8 || Op > 0xb;
    bool cout = false, v = false;
    const std::uint32_t r = alu_result<Op>(c, a, op2, cout, v);
    if (write) c.s_.r[rd] = r;
    if (S) alu_flags<Op>(c, r, cout, v, shifter_carry);
  }

  // The ALU step of a data-processing instruction: the result into Rd, the flags with
  // S, the code cycle, and the PC written (with S, the CPSR restored from the SPSR).
  template <unsigned Op, bool S>
  static void alu(C& c, unsigned rd, std::uint32_t a, std::uint32_t op2, bool shifter_carry) {
    constexpr bool write = Op < 0x8 || Op > 0xb;
    c.code_cycle(true);
    if (rd != 15) return alu_into<Op, S>(c, rd, a, op2, shifter_carry);
    bool cout = false, v = false;
    const std::uint32_t r = alu_result<Op>(c, a, op2, cout, v);
    if (write) {
      // With S: an exception return, but for user and system mode, which have no SPSR
      // and set the flags as usual.
      const bool restore = S && C::bank_of(c.s_.cpsr);
      if (S && !restore) alu_flags<Op>(c, r, cout, v, shifter_carry);
      write_pc_from_alu(c, r, restore);
      return;
    }
    if (S && C::bank_of(c.s_.cpsr)) {  // TSTP, TEQP, CMPP, CMNP: the SPSR moves to the CPSR
      c.write_cpsr(c.s_.spsr[C::bank_of(c.s_.cpsr)]);
      return;
    }
    if (S) alu_flags<Op>(c, r, cout, v, shifter_carry);
  }

  using AluStep = void (*)(C&, unsigned, std::uint32_t, std::uint32_t, bool);
  // Builds one instance per opcode and S pair, with S in the lowest index bit: index 9 is binary
  // 01001, so it holds alu<4, true>, an add that sets flags.
  template <std::size_t... I>
  static constexpr std::array<AluStep, 32> alu_table(std::index_sequence<I...>) {
    return {&alu<(I >> 1), ((I & 1) != 0)>...};
  }
  // By the instruction's bits 24..20: the opcode and S.
  static AluStep alu_step(std::uint32_t insn) {
    static constexpr std::array<AluStep, 32> table = alu_table(std::make_index_sequence<32>{});
    return table[(insn >> 20) & 31];
  }

  // Works out both operands before the ALU step, since Rd may be the same register as Rn or Rm.
  // The shifter carry starts as the C flag and changes only if the operand's form produces one.
  static void data_processing(C& c, std::uint32_t insn) {
    const unsigned rd = (insn >> 12) & 15;
    bool shifter_carry = carry(c);
    std::uint32_t op2;
    bool reg_shift = false;
    if (insn & (1u << 25)) {
      // The four-bit rotate field is doubled by shifting one place less. Low bits 0x4ff give the
      // byte 0xff and a rotation of 8, so op2 is 0xff000000 and the carry is 1.
      const unsigned rot = (insn >> 7) & 0x1e;
      op2 = ror32(insn & 0xff, rot);
      // An unrotated immediate leaves C alone, so a logical instruction with S and a small
      // constant keeps the old carry.
      if (rot) shifter_carry = op2 >> 31;
    } else {
      reg_shift = insn & 0x10;
      op2 = shifted_register(c, insn, shifter_carry);
    }
    const unsigned rn = (insn >> 16) & 15;
    // Rn gets the same + 12 view of the PC as Rm when the shift amount comes from a register,
    // because the extra internal cycle lets the fetch move on.
    const std::uint32_t a = c.s_.r[rn] + (reg_shift && rn == 15 ? 4 : 0);
    if (reg_shift) c.internal_cycles(1);
    alu_step(insn)(c, rd, a, op2, shifter_carry);
  }

  // User and system mode have no SPSR of their own, so asking for it there reads the CPSR instead.
  static void mrs(C& c, std::uint32_t insn) {
    const bool spsr = insn & (1u << 22);
    const int bank = C::bank_of(c.s_.cpsr);
    c.s_.r[(insn >> 12) & 15] = spsr ? (bank ? c.s_.spsr[bank] : c.s_.cpsr) : c.s_.cpsr;
    c.code_cycle(true);
  }

  // Builds a mask of the fields to change, then merges the value under it, so bits outside the
  // chosen fields survive. Bit 19 selects the flags byte and bit 16 the control byte.
  static void msr(C& c, std::uint32_t insn) {
    std::uint32_t value = (insn & (1u << 25)) ? ror32(insn & 0xff, (insn >> 7) & 0x1e) : c.s_.r[insn & 15];
    std::uint32_t mask = 0;
    if (insn & (1u << 19)) mask |= 0xff000000u;
    if (insn & (1u << 16)) mask |= 0x000000ffu;
    mask &= kPsrBits;
    c.code_cycle(true);
    if (insn & (1u << 22)) {
      const int bank = C::bank_of(c.s_.cpsr);
      // Without an SPSR the write is dropped, though its code cycle has been charged.
      if (bank) c.s_.spsr[bank] = (c.s_.spsr[bank] & ~mask) | (value & mask);
      return;
    }
    // User mode may change only the four condition flags, so a program cannot raise its own
    // privilege or mask interrupts.
    if ((c.s_.cpsr & 0x1f) == static_cast<std::uint32_t>(Mode::User)) mask &= 0xf0000000u;
    mask &= ~kCpsrT;  // MSR does not change the state; only BX does
    c.write_cpsr((c.s_.cpsr & ~mask) | (value & mask));
  }

  static void bx(C& c, std::uint32_t insn) {
    const std::uint32_t target = c.s_.r[insn & 15];
    const bool in_thumb = c.thumb();
    c.code_cycle(true);
    if (target & 1) {
      c.note(Note::ThumbEntry, insn, target & ~1u, "BX into Thumb state at " + hex32(target & ~1u));
      c.s_.cpsr |= kCpsrT;
      c.branch_to(target & ~1u);
    } else {
      c.s_.cpsr &= ~kCpsrT;
      c.branch_to(target & ~3u);
    }
    c.pc_loaded(false, c.mode(), in_thumb);
  }

  // Keeps the low 32 bits, which are the same for signed and unsigned factors.
  static void multiply(C& c, std::uint32_t insn) {
    const unsigned rd = (insn >> 16) & 15, rn = (insn >> 12) & 15, rs = (insn >> 8) & 15, rm = insn & 15;
    const bool accumulate = insn & (1u << 21), s = insn & (1u << 20);
    const std::uint32_t r = c.s_.r[rm] * c.s_.r[rs] + (accumulate ? c.s_.r[rn] : 0);
    c.code_cycle(true);
    // Rs is read for its timing before Rd is written, because the two may be the same register.
    c.internal_cycles(multiply_cycles(c.s_.r[rs], true) + (accumulate ? 1 : 0));
    if (rd != 15) c.s_.r[rd] = r;
    // Only N and Z change; C and V keep their old values.
    if (s) set_nz(psr(c), r);
  }

  // Forms the full 64-bit product and splits it over two registers. The sum of an accumulate wraps
  // modulo 2 to the 64.
  static void multiply_long(C& c, std::uint32_t insn) {
    const unsigned hi = (insn >> 16) & 15, lo = (insn >> 12) & 15, rs = (insn >> 8) & 15, rm = insn & 15;
    const bool is_signed = insn & (1u << 22), accumulate = insn & (1u << 21), s = insn & (1u << 20);
    std::uint64_t r;
    // The factors are sign-extended before multiplying, so 0xffffffff times 2 gives -2 here and
    // 0x1fffffffe in the unsigned form.
    if (is_signed)
      r = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(c.s_.r[rm])) *
                                     static_cast<std::int32_t>(c.s_.r[rs]));
    else
      r = std::uint64_t{c.s_.r[rm]} * c.s_.r[rs];
    if (accumulate) r += (std::uint64_t{c.s_.r[hi]} << 32) | c.s_.r[lo];
    c.code_cycle(true);
    // Rs must still hold the factor here, as it may also be one of the two destinations written
    // below.
    c.internal_cycles(multiply_cycles(c.s_.r[rs], is_signed) + (accumulate ? 2 : 1));
    c.s_.r[lo] = static_cast<std::uint32_t>(r);
    c.s_.r[hi] = static_cast<std::uint32_t>(r >> 32);
    // Z needs all 64 bits to be zero, and N is bit 63, so neither can be taken from one half
    // alone.
    if (s) psr(c) = (psr(c) & ~(kCpsrN | kCpsrZ)) | ((r >> 63) ? kCpsrN : 0) | (r ? 0 : kCpsrZ);
  }

  // A word loaded into Rd; loaded into the PC it is a branch that stays in ARM state.
  static void write_loaded(C& c, unsigned rd, std::uint32_t v) {
    if (rd == 15) {
      c.branch_to(v & ~3u);
      c.pc_loaded(false, c.mode(), c.thumb());
    } else {
      c.s_.r[rd] = v;
    }
  }

  // Reads memory, then writes the source to the same place. The source is taken before Rd is
  // written, so Rd and Rm may be one register. If either access fails Rd keeps its value.
  static void swap(C& c, std::uint32_t insn) {
    const bool byte = insn & (1u << 22);
    const std::uint32_t address = c.s_.r[(insn >> 16) & 15];
    const unsigned rd = (insn >> 12) & 15;
    const std::uint32_t source = c.s_.r[insn & 15];
    c.code_cycle(true);
    std::uint32_t old;
    if (byte) {
      if (!c.load(address, 1, false, old)) return;
      if (!c.store(address, 1, false, source & 0xff)) return;
    } else {
      if (address & 3)
        c.note(Note::UnalignedLoad, insn, address,
               "SWP at " + hex32(address) + ": the ARM7TDMI rotates the word it reads and stores at the aligned word");
      if (!c.load(address & ~3u, 4, false, old)) return;
      // Only the value read is rotated; the source is stored unrotated.
      old = rotate_unaligned(old, address);
      if (!c.store(address & ~3u, 4, false, source)) return;
    }
    c.internal_cycles(1);
    write_loaded(c, rd, old);
  }

  // LDRH, LDRSB, LDRSH, STRH.
  static void halfword_transfer(C& c, std::uint32_t insn) {
    const bool pre = insn & (1u << 24), up = insn & (1u << 23), imm = insn & (1u << 22), writeback = insn & (1u << 21),
               is_load = insn & (1u << 20);
    const unsigned rn = (insn >> 16) & 15, rd = (insn >> 12) & 15, sh = (insn >> 5) & 3;
    // The immediate offset is split over two nibbles: 1 in bits 11..8 and 2 in bits 3..0 make
    // 0x12.
    const std::uint32_t offset = imm ? (((insn >> 4) & 0xf0) | (insn & 0xf)) : c.s_.r[insn & 15];
    const std::uint32_t base = c.s_.r[rn];
    const std::uint32_t moved = up ? base + offset : base - offset;
    const std::uint32_t address = pre ? moved : base;
    // Post-indexed forms write the base back whether or not bit 21 is set.
    const bool wb = !pre || writeback;
    if (!is_load) {
      // The fetch beside a store is priced as nonsequential, while the one beside a load is
      // sequential.
      c.code_cycle(false);
      if (!c.store_half(insn, address, rd == 15 ? c.s_.r[15] + 4 : c.s_.r[rd])) return;
      if (wb && rn != 15) c.s_.r[rn] = moved;
      return;
    }
    c.code_cycle(true);
    std::uint32_t v;
    // Value 0 never arrives here, as execute_arm_body sends it to the multiplies and swaps, so the
    // last branch is the signed halfword, 3.
    const bool ok = sh == 1   ? c.load_half(insn, address, v)
                    : sh == 2 ? c.load_signed_byte(address, v)
                              : c.load_signed_half(insn, address, v);
    if (!ok) return;
    c.internal_cycles(1);
    // The base is written before the loaded value, so when Rd and Rn are the same register the
    // loaded value wins.
    if (wb && rn != 15) c.s_.r[rn] = moved;
    write_loaded(c, rd, v);
  }

  // LDR, STR, LDRB, STRB (and the T forms: without an MMU, the same accesses), by the
  // instruction's bits 24..20 (P U B W L), once the offset is known.
  template <unsigned Bits>
  static void transfer(C& c, unsigned rn, unsigned rd, std::uint32_t offset, std::uint32_t insn) {
    constexpr bool pre = Bits & 16, up = Bits & 8, byte = Bits & 4, writeback = Bits & 2, is_load = Bits & 1;
    constexpr bool wb = !pre || writeback;
    const std::uint32_t base = c.s_.r[rn];
    const std::uint32_t moved = up ? base + offset : base - offset;
    const std::uint32_t address = pre ? moved : base;
    if (!is_load) {
      c.code_cycle(false);
      const std::uint32_t v = rd == 15 ? c.s_.r[15] + 4 : c.s_.r[rd];
      if (!(byte ? c.store(address, 1, false, v & 0xff) : c.store_word(insn, address, v))) return;
      // Reached only if the store succeeded, so an abort leaves the base as it was and the
      // instruction can be run again.
      if (wb && rn != 15) c.s_.r[rn] = moved;
      return;
    }
    c.code_cycle(true);
    std::uint32_t v;
    if (!(byte ? c.load(address, 1, false, v) : c.load_word(insn, address, v))) return;
    c.internal_cycles(1);
    if (wb && rn != 15) c.s_.r[rn] = moved;
    write_loaded(c, rd, v);
  }

  using TransferStep = void (*)(C&, unsigned, unsigned, std::uint32_t, std::uint32_t);
  template <std::size_t... I>
  static constexpr std::array<TransferStep, 32> transfer_table(std::index_sequence<I...>) {
    return {&transfer<I>...};
  }
  static TransferStep transfer_step(std::uint32_t insn) {
    static constexpr std::array<TransferStep, 32> table = transfer_table(std::make_index_sequence<32>{});
    return table[(insn >> 20) & 31];
  }

  // Bit 25 has the opposite sense to data processing: set means a register offset, clear a 12-bit
  // immediate.
  static void single_transfer(C& c, std::uint32_t insn) {
    const std::uint32_t offset = (insn & (1u << 25)) ? register_offset(c, insn) : (insn & 0xfff);
    transfer_step(insn)(c, (insn >> 16) & 15, (insn >> 12) & 15, offset, insn);
  }

  // LDM and STM, with the user-bank (^) forms.
  static void block_transfer(C& c, std::uint32_t insn) {
    const bool pre = insn & (1u << 24), up = insn & (1u << 23), user = insn & (1u << 22), writeback = insn & (1u << 21),
               is_load = insn & (1u << 20);
    const unsigned rn = (insn >> 16) & 15;
    std::uint32_t list = insn & 0xffff;
    const std::uint32_t base = c.s_.r[rn];
    unsigned count = static_cast<unsigned>(__builtin_popcount(list));
    std::uint32_t span = 4 * count;
    if (!list) {  // the ARM7TDMI transfers r15 and moves the base by 0x40
      list = 0x8000;
      count = 1;
      span = 0x40;
    }
    std::uint32_t start;
    if (up)
      start = pre ? base + 4 : base;
    else
      start = pre ? base - span : base - span + 4;
    const std::uint32_t final_base = up ? base + span : base - span;
    start &= ~3u;
    const bool pc_in_list = list & 0x8000;
    // With ^ and no PC to load, the user bank's registers are transferred.
    const bool user_bank = user && !(is_load && pc_in_list) && C::bank_of(c.s_.cpsr) != 0;
    auto user_reg = [&](unsigned r) -> std::uint32_t& {
      if (!user_bank || r < 8 || r == 15) return c.s_.r[r];
      if (r < 13) return C::bank_of(c.s_.cpsr) == 1 ? c.s_.user_high[r - 8] : c.s_.r[r];
      return c.s_.sp_lr[0][r - 13];
    };

    std::uint32_t address = start;
    bool first = true;
    if (!is_load) {
      c.code_cycle(false);
      const unsigned lowest = static_cast<unsigned>(__builtin_ctz(list));
      for (unsigned r = 0; r < 16; ++r) {
        if (!(list & (1u << r))) continue;
        std::uint32_t v;
        if (r == 15)  // one fetch further on: + 12 in ARM, + 6 in Thumb (an empty STMIA list)
          v = c.s_.r[15] + (c.thumb() ? 2 : 4);
        else if (r == rn && writeback && r != lowest)
          v = final_base;  // the base was written back after the first transfer
        else
          v = user_reg(r);
        if (!c.store(address, 4, !first, v)) return;
        first = false;
        address += 4;
      }
      if (writeback && rn != 15) c.s_.r[rn] = final_base;
      return;
    }

    c.code_cycle(true);
    std::uint32_t values[16];
    for (unsigned r = 0; r < 16; ++r) {
      if (!(list & (1u << r))) continue;
      if (!c.load(address, 4, !first, values[r])) break;
      first = false;
      address += 4;
    }
    c.internal_cycles(1);
    if (c.aborted_) {
      // Base restored; the registers before the aborted transfer are loaded, the PC is not.
      const std::uint32_t stop = (c.abort_address_ - start) / 4;
      unsigned i = 0;
      for (unsigned r = 0; r < 15; ++r) {
        if (!(list & (1u << r))) continue;
        if (i++ >= stop) break;
        if (r != rn) user_reg(r) = values[r];
      }
      return;
    }
    if (writeback && rn != 15) c.s_.r[rn] = final_base;
    for (unsigned r = 0; r < 15; ++r)
      if (list & (1u << r)) user_reg(r) = values[r];
    if (pc_in_list) {
      const Mode from = c.mode();
      const bool in_thumb = c.thumb();
      const bool restore = user && C::bank_of(c.s_.cpsr);
      if (restore) c.write_cpsr(c.s_.spsr[C::bank_of(c.s_.cpsr)]);
      c.branch_to(values[15] & (c.thumb() ? ~1u : ~3u));
      c.pc_loaded(restore, from, in_thumb);
    }
  }

  template <bool Link>
  static void branch_to_target(C& c, std::uint32_t target) {
    const Cycles start = c.now_;
    c.code_cycle(true);
    if (Link) c.s_.r[14] = c.insn_pc_ + 4;
    c.branch_to(target);
    if (Link && c.flow_) c.report_flow(C::Flow::Call, target, false);
    if (!Link && target <= c.insn_pc_) {
      if (target == c.insn_pc_)
        c.spin_to_deadline(c.now_ - start);
      else if (c.skipping_)
        c.loops_.on_back_branch(c, c.insn_pc_, target, c.loops_.verdict_of(c.insn_pc_));
    }
  }

  static std::uint32_t branch_target(std::uint32_t pc, std::uint32_t insn) {
    // The shift by 8 brings the sign of the 24-bit field to bit 31, and the arithmetic shift by 6
    // leaves it times four. The field 0xfffffe becomes -8, which cancels the + 8: a branch to
    // itself.
    return pc + 8 + static_cast<std::uint32_t>(static_cast<std::int32_t>(insn << 8) >> 6);
  }

  static void branch(C& c, std::uint32_t insn) {
    const std::uint32_t target = branch_target(c.insn_pc_, insn);
    if (insn & (1u << 24))
      branch_to_target<true>(c, target);
    else
      branch_to_target<false>(c, target);
  }

  static void swi(C& c, std::uint32_t) { software_interrupt(c); }
  static void software_interrupt(C& c) {
    c.code_cycle(true);
    c.enter(Exception::SoftwareInterrupt, c.insn_pc_ + 4);
    c.branch_to(c.s_.pc);
  }
};

// A skipped instruction still costs its one sequential fetch.
void Arm7tdmi::condition_failed(std::uint32_t insn) {
  if ((insn >> 28) == 0xf) {
    const std::string what = describe_undefined_arm(insn);
    if (!what.empty()) note(Note::Undefined, insn, 0, what + "; condition 1111 never executes on the ARM7TDMI");
  }
  code_cycle(true);
}

void Arm7tdmi::execute_arm(std::uint32_t insn) {
  if (!cond_passes(insn >> 28)) return condition_failed(insn);
  execute_arm_body(insn);
}

void Arm7tdmi::execute_arm_body(std::uint32_t insn) {
  switch ((insn >> 25) & 7) {
    case 0:
      // Bits 7 and 4 both set cannot be a shift by a register, which has bit 7 clear, so this
      // space must be split off before data processing.
      if ((insn & 0x90) == 0x90) {  // multiplies, swaps, halfword transfers
        if ((insn & 0x60) == 0) {
          if ((insn & 0x0fc000f0) == 0x00000090) return ArmExec::multiply(*this, insn);
          if ((insn & 0x0f8000f0) == 0x00800090) return ArmExec::multiply_long(*this, insn);
          if ((insn & 0x0fb00ff0) == 0x01000090) return ArmExec::swap(*this, insn);
          return undefined(insn, false);
        }
        // Without the load bit, only the plain halfword store is left to go on.
        if (!(insn & (1u << 20)) && (insn & 0x40)) return undefined(insn, false);  // LDRD, STRD
        return ArmExec::halfword_transfer(*this, insn);
      }
      // Compares without S would have no effect, so their encodings hold other instructions.
      // Testing for them first keeps them out of the ALU table.
      if ((insn & 0x01900000) == 0x01000000) {  // TST..CMN without S: status and branch-exchange
        if ((insn & 0x0fbf0fff) == 0x010f0000) return ArmExec::mrs(*this, insn);
        if ((insn & 0x0fb0fff0) == 0x0120f000) return ArmExec::msr(*this, insn);
        if ((insn & 0x0ffffff0) == 0x012fff10) return ArmExec::bx(*this, insn);
        return undefined(insn, false);
      }
      return ArmExec::data_processing(*this, insn);
    case 1:
      if ((insn & 0x01900000) == 0x01000000) {
        if ((insn & 0x0fb0f000) == 0x0320f000) return ArmExec::msr(*this, insn);
        return undefined(insn, false);
      }
      return ArmExec::data_processing(*this, insn);
    case 2: return ArmExec::single_transfer(*this, insn);
    case 3:
      // Register offsets have no shift by register, so bit 4 set is not a load or store.
      if (insn & 0x10) return undefined(insn, false);
      return ArmExec::single_transfer(*this, insn);
    case 4: return ArmExec::block_transfer(*this, insn);
    case 5: return ArmExec::branch(*this, insn);
    case 6: return undefined(insn, false);  // LDC, STC: no coprocessor
    default:
      if (insn & (1u << 24)) return ArmExec::software_interrupt(*this);
      return undefined(insn, false);  // CDP, MCR, MRC: no coprocessor
  }
}

}  // namespace sim::cpu

namespace sim::cpu {

// The handlers of decoded instructions. Each executes its instruction with what its Op
// holds and returns the next op of the block, or null when the block ends there (the
// PC then holds where it goes on). With Cond the condition is tested first; without,
// the instruction is always executed (condition AL).
struct OpExec {
  using C = Arm7tdmi;
  using Op = C::Op;
  using A = ArmExec;

  // On to the next op: a jump into its handler (the handlers thread into each other
  // within a block), or, while the core steps, back to the caller with it.
  CPU_HOT static const Op* go(C& c, const Op& op) {
    const Op* n = &op + 1;
    if (c.stepping_) [[unlikely]] {
      c.last_ = &op;
      c.next_op_ = n;
      c.s_.pc = n->pc;
      return nullptr;
    }
    return n->fn(c, *n);
  }
  // The block ends at `op` (the PC holds where it goes on).
  CPU_HOT static const Op* end(C& c, const Op& op) {
    c.last_ = &op;
    return nullptr;
  }
  // A block that ends in a branch goes on into the block that ran next the last time,
  // when the run loop would: no stop, nothing for it to look at, the whole block before
  // the deadline.
  CPU_HOT static const Op* chain(C& c, const Op& op) {
    const Op* n = op.link;
    if (op.link_generation != c.code_generation_ || c.attention_ || !(c.now_ + Cycles{n->most} < c.deadline_))
      return end(c, op);
    c.count_to(op);
    c.block_entry_ = n;
    return n->fn(c, *n);
  }
  CPU_HOT static const Op* failed(C& c, const Op& op) {
    c.now_ += Cycles{op.code_s};
    return go(c, op);
  }
  // The block ends after this instruction (a slow-path access, a store into code).
  static const Op* leave(C& c, const Op& op) {
    c.leave_block_ = false;
    c.s_.pc = (&op + 1)->pc;
    return end(c, op);
  }
  CPU_HOT static const Op* next(C& c, const Op& op) { return c.leave_block_ ? leave(c, op) : go(c, op); }
  static const Op* data_abort(C& c, const Op& op) {
    c.count_to(op);
    c.leave_block_ = false;
    c.enter(Exception::DataAbort, op.pc);
    c.branch_to(c.s_.pc);
    return end(c, op);
  }
  // An op the block stops before: a watched address, the chunk's end, memory the core
  // does not fetch from directly. It executes nothing (the run loop takes it from there).
  static const Op* stop(C& c, const Op& op) {
    c.s_.pc = op.pc;
    --c.s_.instructions;  // counted with the block's, not executed
    return end(c, op);
  }

  // Any instruction, as the instruction-by-instruction core executes it.
  template <bool Thumb>
  static const Op* generic(C& c, const Op& op) {
    constexpr std::uint32_t w = Thumb ? 2 : 4;
    c.count_to(op);
    c.insn_pc_ = op.pc;
    c.aborted_ = false;
    c.s_.r[15] = op.pc + 2 * w;
    c.next_pc_ = op.pc + w;
    const std::uint32_t control = c.s_.cpsr & 0xff;
    if (Thumb)
      c.execute_thumb(op.half);
    else
      c.execute_arm(op.insn);
    return after<Thumb>(c, op, control);
  }
  // After an instruction the executors ran: an abort, the PC moved on or away.
  template <bool Thumb>
  static const Op* after(C& c, const Op& op, std::uint32_t control) {
    constexpr std::uint32_t w = Thumb ? 2 : 4;
    if (c.aborted_) return data_abort(c, op);
    c.s_.pc = c.next_pc_;
    if ((c.s_.cpsr & 0xff) != control) c.attention_ = true;  // an interrupt may be let in now
    if (c.next_pc_ != op.pc + w || c.needs_run_loop() || c.leave_block_) {
      c.leave_block_ = false;
      return end(c, op);
    }
    return go(c, op);
  }

  // An instruction of a class the handlers leave to its executor (ArmExec's), called
  // directly: decoded once to its class, its cycles and effects as the
  // instruction-by-instruction core has them.
  template <void (*F)(C&, std::uint32_t), bool Thumb>
  static const Op* classed(C& c, const Op& op) {
    constexpr std::uint32_t w = Thumb ? 2 : 4;
    c.count_to(op);
    c.insn_pc_ = op.pc;
    c.thumb_insn_ = op.half;
    c.aborted_ = false;
    c.s_.r[15] = op.pc + 2 * w;
    c.next_pc_ = op.pc + w;
    const std::uint32_t control = c.s_.cpsr & 0xff;
    if (c.cond_passes(op.cond))
      F(c, op.insn);
    else
      c.condition_failed(op.insn);
    return after<Thumb>(c, op, control);
  }
  template <void (*F)(C&, std::uint32_t)>
  struct Class {
    template <bool Thumb>
    static constexpr C::OpFn fn() {
      return &classed<F, Thumb>;
    }
  };

  template <unsigned OpS, bool Cond>
  static const Op* dp_immediate(C& c, const Op& op) {
    if (Cond && !c.cond_passes(op.cond)) return failed(c, op);
    c.now_ += Cycles{op.code_s};
    A::alu_into<(OpS >> 1), (OpS & 1) != 0>(c, op.rd, c.s_.r[op.rn], op.value, op.aux == 2 ? A::carry(c) : op.aux);
    return go(c, op);
  }

  template <unsigned OpS, unsigned Type, bool Cond>
  static const Op* dp_shifted(C& c, const Op& op) {
    if (Cond && !c.cond_passes(op.cond)) return failed(c, op);
    c.now_ += Cycles{op.code_s};
    bool shifter_carry = A::carry(c);
    const std::uint32_t op2 = shift_by_immediate(Type, c.s_.r[op.rm], op.aux, shifter_carry, shifter_carry);
    A::alu_into<(OpS >> 1), (OpS & 1) != 0>(c, op.rd, c.s_.r[op.rn], op2, shifter_carry);
    return go(c, op);
  }

  // Operand 2 a register shifted by a register (op.aux): one internal cycle more.
  template <unsigned OpS, unsigned Type, bool Cond>
  static const Op* dp_register_shift(C& c, const Op& op) {
    if (Cond && !c.cond_passes(op.cond)) return failed(c, op);
    c.now_ += Cycles{op.code_s + 1u};
    bool shifter_carry = A::carry(c);
    const std::uint32_t op2 = shift_by_register(Type, c.s_.r[op.rm], c.s_.r[op.aux] & 0xff, shifter_carry);
    A::alu_into<(OpS >> 1), (OpS & 1) != 0>(c, op.rd, c.s_.r[op.rn], op2, shifter_carry);
    return go(c, op);
  }

  // An instruction whose access the handlers do not make themselves (unaligned, not
  // memory the core reaches directly, a store into decoded code): the
  // instruction-by-instruction path makes it, notes and all.
  static const Op* slow(C& c, const Op& op) { return c.thumb() ? generic<true>(c, op) : generic<false>(c, op); }
  // An aligned access the handler's page cannot take (a page not described yet, a watched
  // one, a device register): made by the core's slow path from here, with the state the
  // executors would have set for it.
  CPU_HOT static void begin_through(C& c, const Op& op) {
    c.count_to(op);
    c.insn_pc_ = op.pc;
    c.thumb_insn_ = op.half;
    c.aborted_ = false;
    c.s_.r[15] = op.pc + (c.thumb() ? 4 : 8);
  }
  // The block goes on past it unless the access aborted or ended the block.
  CPU_HOT static const Op* after_through(C& c, const Op& op) {
    if (c.aborted_) [[unlikely]]
      return data_abort(c, op);
    if (c.leave_block_ || c.needs_run_loop()) return leave(c, op);
    return go(c, op);
  }
  // A load into Rd (never the PC) through the slow path, `extend` making the value.
  template <unsigned Width, typename Extend>
  static const Op* load_through(C& c, const Op& op, std::uint32_t address, bool wb, std::uint32_t moved,
                                Extend extend) {
    begin_through(c, op);
    c.now_ += Cycles{op.code_s};
    const std::uint64_t answer = c.load_slow(address, Width, false);
    if (!c.aborted_) {
      c.now_ += Cycles{1};
      if (wb) c.s_.r[op.rn] = moved;
      c.s_.r[op.rd] = extend(static_cast<std::uint32_t>(answer));
    }
    return after_through(c, op);
  }
  template <unsigned Width>
  static const Op* store_through(C& c, const Op& op, std::uint32_t address, bool wb, std::uint32_t moved,
                                 std::uint32_t v) {
    begin_through(c, op);
    c.now_ += Cycles{op.code_n};
    if (c.store(address, Width, false, v) && wb) c.s_.r[op.rn] = moved;
    return after_through(c, op);
  }
  static std::uint32_t as_loaded(std::uint32_t v) { return v; }

  // The page of a data access the handler makes itself, or null.
  CPU_HOT static const Page* readable(C& c, std::uint32_t a, unsigned width) {
    const Page& p = c.pages_[a >> 20];
    return (a & (width - 1)) || !p.host || (a & 0xfffff) + width > p.size ? nullptr : &p;
  }
  CPU_HOT static const Page* writable(C& c, std::uint32_t a, unsigned width) {
    const Page& p = c.pages_[a >> 20];
    return (a & (width - 1)) || !p.writable || (a & 0xfffff) + width > p.size || p.guards(a & 0xfffff) ||
                   c.code_marked(a)
               ? nullptr
               : &p;
  }
  template <unsigned Width>
  CPU_HOT static std::uint32_t read(const Page& p, std::uint32_t a) {
    if (Width == 1) return p.host[a & 0xfffff];
    if (Width == 2) {
      std::uint16_t h;
      std::memcpy(&h, p.host + (a & 0xfffff), 2);
      return h;
    }
    std::uint32_t v;
    std::memcpy(&v, p.host + (a & 0xfffff), 4);
    return v;
  }
  template <unsigned Width>
  CPU_HOT static void write(C& c, const Page& p, std::uint32_t a, std::uint32_t v) {
    c.loops_.store(a, v, Width);
    std::memcpy(p.host + (a & 0xfffff), &v, Width);  // the low bytes: a little-endian host
  }

  // LDR, STR, LDRB, STRB by bits 24..20 (P U B W L); Reg: the offset is Rm shifted by
  // op.aux, of the type in op.value.
  template <unsigned Bits, bool Reg, bool Cond>
  static const Op* transfer(C& c, const Op& op) {
    if (Cond && !c.cond_passes(op.cond)) return failed(c, op);
    constexpr bool pre = Bits & 16, up = Bits & 8, byte = Bits & 4, writeback = Bits & 2, is_load = Bits & 1;
    constexpr bool wb = !pre || writeback;
    constexpr unsigned width = byte ? 1 : 4;
    bool ignored;
    const std::uint32_t offset =
        Reg ? shift_by_immediate(op.value, c.s_.r[op.rm], op.aux, A::carry(c), ignored) : op.value;
    const std::uint32_t base = c.s_.r[op.rn];
    const std::uint32_t moved = up ? base + offset : base - offset;
    const std::uint32_t address = pre ? moved : base;
    if (!is_load) {
      const Page* p = writable(c, address, width);
      const std::uint32_t v = c.s_.r[op.rd];
      if (!p) [[unlikely]]
        return address & (width - 1) ? slow(c, op)
                                     : store_through<width>(c, op, address, wb, moved, byte ? v & 0xff : v);
      write<width>(c, *p, address, byte ? v & 0xff : v);
      c.now_ += Cycles{0u + op.code_n + p->cost[0][width_index(width)]};
      if (wb) c.s_.r[op.rn] = moved;
      return go(c, op);
    }
    const Page* p = readable(c, address, width);
    if (!p) [[unlikely]]
      return address & (width - 1) ? slow(c, op) : load_through<width>(c, op, address, wb, moved, as_loaded);
    const std::uint32_t v = read<width>(*p, address);
    c.now_ += Cycles{0u + op.code_s + p->cost[0][width_index(width)] + 1};
    if (wb) c.s_.r[op.rn] = moved;
    c.s_.r[op.rd] = v;
    return go(c, op);
  }

  // LDRH, STRH, LDRSB, LDRSH by bits 24..20 (P U I W L); op.aux: bits 6..5 (SH); the
  // offset op.value (I) or Rm.
  template <unsigned Bits, bool Cond>
  static const Op* halfword(C& c, const Op& op) {
    if (Cond && !c.cond_passes(op.cond)) return failed(c, op);
    constexpr bool pre = Bits & 16, up = Bits & 8, imm = Bits & 4, writeback = Bits & 2, is_load = Bits & 1;
    constexpr bool wb = !pre || writeback;
    const std::uint32_t offset = imm ? op.value : c.s_.r[op.rm];
    const std::uint32_t base = c.s_.r[op.rn];
    const std::uint32_t moved = up ? base + offset : base - offset;
    const std::uint32_t address = pre ? moved : base;
    if (!is_load) {
      const Page* p = writable(c, address, 2);
      if (!p) [[unlikely]]
        return address & 1 ? slow(c, op) : store_through<2>(c, op, address, wb, moved, c.s_.r[op.rd] & 0xffff);
      write<2>(c, *p, address, c.s_.r[op.rd] & 0xffff);
      c.now_ += Cycles{0u + op.code_n + p->cost[0][1]};
      if (wb) c.s_.r[op.rn] = moved;
      return go(c, op);
    }
    const unsigned width = op.aux == 2 ? 1 : 2;
    const Page* p = readable(c, address, width);
    if (!p) [[unlikely]] {
      if (address & (width - 1)) return slow(c, op);
      if (op.aux == 1) return load_through<2>(c, op, address, wb, moved, as_loaded);
      if (op.aux == 2)
        return load_through<1>(c, op, address, wb, moved, [](std::uint32_t v) {
          return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(v)));
        });
      return load_through<2>(c, op, address, wb, moved, [](std::uint32_t v) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(v)));
      });
    }
    std::uint32_t v;
    if (op.aux == 1)
      v = read<2>(*p, address);
    else if (op.aux == 2)
      v = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(read<1>(*p, address))));
    else
      v = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(read<2>(*p, address))));
    c.now_ += Cycles{0u + op.code_s + p->cost[0][width_index(width)] + 1};
    if (wb) c.s_.r[op.rn] = moved;
    c.s_.r[op.rd] = v;
    return go(c, op);
  }

  // MUL, MLA: Rd (op.rd) = Rm × Rs (op.aux) + Rn (op.rn).
  template <bool Accumulate, bool S, bool Cond>
  static const Op* multiply(C& c, const Op& op) {
    if (Cond && !c.cond_passes(op.cond)) return failed(c, op);
    const std::uint32_t rs = c.s_.r[op.aux];
    const std::uint32_t r = c.s_.r[op.rm] * rs + (Accumulate ? c.s_.r[op.rn] : 0);
    c.now_ += Cycles{op.code_s + multiply_cycles(rs, true) + (Accumulate ? 1u : 0u)};
    c.s_.r[op.rd] = r;
    if (S) set_nz(A::psr(c), r);
    return go(c, op);
  }

  // A word at a constant address (op.value): LDR Rd, [PC, #offset].
  template <bool Cond>
  static const Op* load_literal(C& c, const Op& op) {
    if (Cond && !c.cond_passes(op.cond)) return failed(c, op);
    const Page* p = readable(c, op.value, 4);
    if (!p) return slow(c, op);
    c.s_.r[op.rd] = read<4>(*p, op.value);
    c.now_ += Cycles{0u + op.code_s + p->cost[0][2] + 1};
    return go(c, op);
  }

  // A constant into Rd: Thumb's ADD Rd, PC, #imm and BL's first half (into LR).
  static const Op* set_register(C& c, const Op& op) {
    c.now_ += Cycles{op.code_s};
    c.s_.r[op.rd] = op.value;
    return go(c, op);
  }

  // A backward branch: a branch to itself spins to the deadline, another may close a
  // waiting loop.
  static void back_branch(C& c, const Op& op) {
    c.insn_pc_ = op.pc;
    if (op.aux == 2) {
      c.count_to(op);
      c.spin_to_deadline(Cycles{0u + op.code_s + op.refill});
    } else if (c.skipping_) {
      if (op.verdict.passes > 1) {
        --op.verdict.passes;
        return;
      }
      c.count_to(op);
      c.loops_.on_back_branch(c, op.pc, op.value, op.verdict);
    }
  }

  // B (either state) and Thumb's conditional branch, to op.value; op.aux: 1 backward,
  // 2 to itself.
  template <bool Cond>
  static const Op* jump(C& c, const Op& op) {
    if (Cond && !c.cond_passes(op.cond)) return failed(c, op);
    c.now_ += Cycles{0u + op.code_s + op.refill};
    c.s_.pc = op.value;
    if (op.aux == 2 || (op.aux && c.skipping_)) back_branch(c, op);
    return chain(c, op);
  }

  // A call from decoded code, whose instructions are counted as its block ends.
  [[gnu::noinline, gnu::cold]] static void call_from_op(C& c, const Op& op) {
    c.flow_->flow({C::Flow::Call, op.pc, c.s_.pc, c.s_.r[14], c.thumb(), c.now_,
                   c.s_.instructions + static_cast<std::uint64_t>(&op - c.block_entry_ + 1)});
  }

  template <bool Cond>
  static const Op* branch_link(C& c, const Op& op) {
    if (Cond && !c.cond_passes(op.cond)) return failed(c, op);
    c.now_ += Cycles{0u + op.code_s + op.refill};
    c.s_.r[14] = op.pc + 4;
    c.s_.pc = op.value;
    if (c.flow_) [[unlikely]]
      call_from_op(c, op);
    return chain(c, op);
  }

  // Thumb BL's second half: to LR + offset (op.value), LR the return address.
  static const Op* branch_link_second(C& c, const Op& op) {
    const std::uint32_t target = c.s_.r[14] + op.value;
    c.insn_pc_ = op.pc;
    c.now_ += Cycles{op.code_s};
    c.s_.r[14] = (op.pc + 2) | 1;
    c.branch_to(target & ~1u);
    c.s_.pc = c.next_pc_;
    if (c.flow_) [[unlikely]]
      call_from_op(c, op);
    return end(c, op);
  }

  template <template <unsigned, bool> class F, std::size_t... I>
  static constexpr auto table(std::index_sequence<I...>) {
    return std::array<C::OpFn, sizeof...(I)>{F<(I >> 1), (I & 1) != 0>::fn...};
  }
  template <unsigned OpS, bool Cond>
  struct Immediate {
    static constexpr C::OpFn fn = &dp_immediate<OpS, Cond>;
  };
  template <unsigned I, bool Cond>
  struct Shifted {
    static constexpr C::OpFn fn = &dp_shifted<(I >> 2), (I & 3), Cond>;
  };
  template <unsigned I, bool Cond>
  struct RegisterShift {
    static constexpr C::OpFn fn = &dp_register_shift<(I >> 2), (I & 3), Cond>;
  };
  template <unsigned I, bool Cond>
  struct Halfword {
    static constexpr C::OpFn fn = &halfword<I, Cond>;
  };
  template <unsigned I, bool Cond>
  struct Multiply {
    static constexpr C::OpFn fn = &multiply<(I & 2) != 0, (I & 1) != 0, Cond>;
  };
  template <unsigned I, bool Cond>
  struct Transfer {
    static constexpr C::OpFn fn = &transfer<(I >> 1), (I & 1) != 0, Cond>;
  };

  // What an op of an ARM instruction (or of a Thumb halfword's ARM translation) runs:
  // the forms that come up in real code have handlers of their own, the rest the
  // instruction-by-instruction path. Sets op.aux and op.value for the handler.
  static C::OpFn select(Op& op, std::uint32_t insn, bool thumb_state) {
    static constexpr auto immediates = table<Immediate>(std::make_index_sequence<64>{});
    static constexpr auto shifted = table<Shifted>(std::make_index_sequence<256>{});
    static constexpr auto register_shifts = table<RegisterShift>(std::make_index_sequence<256>{});
    static constexpr auto transfers = table<Transfer>(std::make_index_sequence<128>{});
    static constexpr auto halfwords = table<Halfword>(std::make_index_sequence<64>{});
    static constexpr auto multiplies = table<Multiply>(std::make_index_sequence<8>{});
    // The executors' classes may make up to 16 data accesses (LDM, STM) and take up to
    // 8 cycles more: op.accesses marks them for the block's bound.
    op.accesses = 16;
    const C::OpFn undefined = thumb_state ? &generic<true> : &generic<false>;
    const unsigned cond = insn >> 28;
    if (cond == 0xf) return undefined;  // never executes, noted when it is an ARMv5 form
    // Each class by its executor; the common forms without a PC operand by handlers of
    // their own.
    auto by = [&](auto executor) -> C::OpFn {
      return thumb_state ? executor.template fn<true>() : executor.template fn<false>();
    };
    const unsigned when = cond != 0xe;
    const unsigned ops = (insn >> 20) & 31;
    const bool status_space = (insn & 0x01900000) == 0x01000000;  // TST..CMN without S
    const unsigned rd = op.rd, rn = op.rn, rm = op.rm;
    switch ((insn >> 25) & 7) {
      case 0: {
        if ((insn & 0x90) == 0x90) {  // multiplies, swaps, halfword transfers
          if ((insn & 0x60) == 0) {
            if ((insn & 0x0fc000f0) == 0x00000090) {  // MUL, MLA
              const unsigned mrd = (insn >> 16) & 15, mrn = (insn >> 12) & 15, mrs = (insn >> 8) & 15;
              if (mrd == 15 || mrn == 15 || mrs == 15 || rm == 15) return by(Class<&A::multiply>{});
              op.rd = static_cast<std::uint8_t>(mrd);
              op.rn = static_cast<std::uint8_t>(mrn);
              op.aux = static_cast<std::uint8_t>(mrs);
              op.accesses = 0;
              return multiplies[((insn >> 20) & 3) * 2 + when];
            }
            if ((insn & 0x0f8000f0) == 0x00800090) return by(Class<&A::multiply_long>{});
            if ((insn & 0x0fb00ff0) == 0x01000090) return by(Class<&A::swap>{});
            return undefined;
          }
          if (!(insn & (1u << 20)) && (insn & 0x40)) return undefined;  // LDRD, STRD
          const bool imm = insn & (1u << 22);
          if (rd == 15 || rn == 15 || (!imm && (rm == 15 || (insn & 0xf00)))) return by(Class<&A::halfword_transfer>{});
          op.aux = static_cast<std::uint8_t>((insn >> 5) & 3);
          op.value = ((insn >> 4) & 0xf0) | (insn & 0xf);
          op.accesses = 0;
          return halfwords[ops * 2 + when];
        }
        if (status_space) {
          if ((insn & 0x0fbf0fff) == 0x010f0000) return by(Class<&A::mrs>{});
          if ((insn & 0x0fb0fff0) == 0x0120f000) return by(Class<&A::msr>{});
          if ((insn & 0x0ffffff0) == 0x012fff10) return by(Class<&A::bx>{});
          return undefined;
        }
        const unsigned type = (insn >> 5) & 3, rs = (insn >> 8) & 15;
        if (rd == 15 || rn == 15 || rm == 15 || ((insn & 0x10) && rs == 15)) return by(Class<&A::data_processing>{});
        if (!(insn & 0x10)) {
          op.aux = static_cast<std::uint8_t>((insn >> 7) & 31);
          op.accesses = 0;
          return shifted[(ops * 4 + type) * 2 + when];
        }
        op.aux = static_cast<std::uint8_t>(rs);
        op.accesses = 0;
        return register_shifts[(ops * 4 + type) * 2 + when];
      }
      case 1: {
        if (status_space) return (insn & 0x0fb0f000) == 0x0320f000 ? by(Class<&A::msr>{}) : undefined;
        if (rd == 15 || rn == 15) return by(Class<&A::data_processing>{});
        const unsigned rot = (insn >> 7) & 0x1e;
        op.value = ror32(insn & 0xff, rot);
        op.aux = static_cast<std::uint8_t>(rot ? op.value >> 31 : 2);
        op.accesses = 0;
        return immediates[ops * 2 + when];
      }
      case 2:
      case 3: {
        const bool reg = insn & (1u << 25);
        if (reg && (insn & 0x10)) return undefined;
        if (rn == 15 && !reg && (ops & 0x17) == 0x11 && rd != 15) {
          // LDR Rd, [PC, #offset] (pre-indexed, no write-back, a word): a constant address.
          const std::uint32_t pc = op.pc + (thumb_state ? 4 : 8);
          op.value = (insn & (1u << 23)) ? pc + (insn & 0xfff) : pc - (insn & 0xfff);
          op.accesses = 0;
          return when ? &load_literal<true> : &load_literal<false>;
        }
        if (rd == 15 || rn == 15 || (reg && rm == 15)) return by(Class<&A::single_transfer>{});
        if (reg) {
          op.aux = static_cast<std::uint8_t>((insn >> 7) & 31);
          op.value = (insn >> 5) & 3;
        } else {
          op.value = insn & 0xfff;
        }
        op.accesses = 0;
        return transfers[(ops * 2 + reg) * 2 + when];
      }
      case 4: return by(Class<&A::block_transfer>{});
      case 7: return (insn & (1u << 24)) ? by(Class<&A::swi>{}) : undefined;
      default: return undefined;  // coprocessor transfers: no coprocessor
    }
  }
};

}  // namespace sim::cpu

namespace sim::cpu {

const Arm7tdmi::OpFn Arm7tdmi::kStopOp = &OpExec::stop;

void Arm7tdmi::decode_op(Op& op, std::uint32_t a, const Page& p, bool thumb_state) {
  op = Op{};
  op.pc = a;
  op.cond = 0xe;
  const unsigned wi = thumb_state ? 1 : 2, w = thumb_state ? 2 : 4;
  op.code_s = static_cast<std::uint8_t>(p.seq_cost(a + 2 * w, wi));
  op.code_n = static_cast<std::uint8_t>(p.cost[0][wi]);
  const std::uint32_t off = a & 0xfffff;
  if (!p.host || off + w > p.size || may_be_watched(a) || a == break_at_) {
    op.fn = kStopOp;
    return;
  }
  // The refill of the pipeline at a constant target: an N fetch there and an S after it.
  auto refill = [&](std::uint32_t target) {
    const Page& q = page_watched(target >> 20) ? unwatched_[target >> 20] : page(target);
    op.refill = static_cast<std::uint16_t>(q.cost[0][wi] + q.seq_cost(target + w, wi));
  };
  std::uint32_t insn = 0;
  std::memcpy(&insn, p.host + off, w);
  if (!thumb_state) {
    op.insn = insn;
    op.cond = static_cast<std::uint8_t>(insn >> 28);
    op.rd = static_cast<std::uint8_t>((insn >> 12) & 15);
    op.rn = static_cast<std::uint8_t>((insn >> 16) & 15);
    op.rm = static_cast<std::uint8_t>(insn & 15);
    const bool when = op.cond != 0xe;
    if (((insn >> 25) & 7) == 5 && op.cond != 0xf) {
      const std::uint32_t target = a + 8 + static_cast<std::uint32_t>(static_cast<std::int32_t>(insn << 8) >> 6);
      op.value = target;
      refill(target);
      if (insn & (1u << 24)) {
        op.fn = when ? &OpExec::branch_link<true> : &OpExec::branch_link<false>;
        op.chains = true;
      } else {
        op.aux = target == a ? 2 : target < a ? 1 : 0;
        op.fn = when ? &OpExec::jump<true> : &OpExec::jump<false>;
        op.chains = true;
      }
      return;
    }
    op.fn = OpExec::select(op, insn, false);
    return;
  }
  const std::uint16_t h = static_cast<std::uint16_t>(insn);
  op.half = h;
  const std::uint32_t arm = thumb_translation(h);
  if ((arm >> 28) != 0xf) {
    op.insn = arm;
    op.rd = static_cast<std::uint8_t>((arm >> 12) & 15);
    op.rn = static_cast<std::uint8_t>((arm >> 16) & 15);
    op.rm = static_cast<std::uint8_t>(arm & 15);
    op.fn = OpExec::select(op, arm, true);
    return;
  }
  const std::uint32_t pc4 = a + 4;
  op.fn = &OpExec::generic<true>;  // SWI, the undefined forms
  op.accesses = 16;
  if ((h >> 11) == 0x09 || (h >> 11) == 0x14 || (h >> 11) >= 0x1c) op.accesses = 0;  // the forms handled here
  switch (h >> 11) {
    case 0x09:  // LDR Rd, [PC, #imm]
      op.rd = static_cast<std::uint8_t>((h >> 8) & 7);
      op.value = (pc4 & ~3u) + (h & 0xffu) * 4;
      op.fn = &OpExec::load_literal<false>;
      return;
    case 0x14:  // ADD Rd, PC, #imm
      op.rd = static_cast<std::uint8_t>((h >> 8) & 7);
      op.value = (pc4 & ~3u) + (h & 0xffu) * 4;
      op.fn = &OpExec::set_register;
      return;
    case 0x1a:
    case 0x1b: {  // conditional branch (not SWI, not the undefined condition)
      const unsigned cond = (h >> 8) & 15;
      if (cond >= 0xe) return;
      op.accesses = 0;
      op.cond = static_cast<std::uint8_t>(cond);
      op.value = pc4 + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(h & 0xff)) * 2);
      op.aux = (h & 0xff) == 0xfe ? 2 : (h & 0x80) ? 1 : 0;
      refill(op.value);
      op.fn = &OpExec::jump<true>;
      op.chains = true;
      return;
    }
    case 0x1c:  // B
      op.value = pc4 + static_cast<std::uint32_t>(static_cast<std::int32_t>(h << 21) >> 20);
      op.aux = (h & 0x7ff) == 0x7fe ? 2 : (h & 0x400) ? 1 : 0;
      refill(op.value);
      op.fn = &OpExec::jump<false>;
      op.chains = true;
      return;
    case 0x1e:  // BL, first half: LR = PC + (offset << 12)
      op.rd = 14;
      op.value = pc4 + static_cast<std::uint32_t>(static_cast<std::int32_t>(h << 21) >> 9);
      op.fn = &OpExec::set_register;
      return;
    case 0x1f:  // BL, second half
      op.value = (h & 0x7ffu) << 1;
      op.fn = &OpExec::branch_link_second;
      op.chains = true;
      return;
    default: return;
  }
}

// Whether the block always ends at `fn` (a branch that is always taken).
bool Arm7tdmi::ends_block(OpFn fn) {
  return fn == &OpExec::jump<false> || fn == &OpExec::branch_link<false> || fn == &OpExec::branch_link_second ||
         fn == kStopOp;
}

}  // namespace sim::cpu
