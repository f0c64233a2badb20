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
    const unsigned rm = insn & 15, type = (insn >> 5) & 3;
    std::uint32_t v = c.s_.r[rm];
    carry_out = carry(c);
    if (insn & 0x10) {
      if (rm == 15) v += 4;
      const std::uint32_t rs = insn >> 8 & 15;
      return shift_by_register(type, v, (rs == 15 ? c.s_.r[15] + 4 : c.s_.r[rs]) & 0xff, carry_out);
    }
    return shift_by_immediate(type, v, (insn >> 7) & 31, carry(c), carry_out);
  }

  // The offset of a load or store with a register offset (shift by an immediate).
  static std::uint32_t register_offset(C& c, std::uint32_t insn) {
    bool ignored;
    return shifted_register(c, insn & ~0x10u, ignored);
  }

  // After a data-processing instruction wrote the PC: with S, the CPSR comes back
  // from the SPSR (an exception return, possibly into Thumb state).
  static void write_pc_from_alu(C& c, std::uint32_t value, bool s) {
    if (s) {
      const int bank = C::bank_of(c.s_.cpsr);
      if (bank) c.write_cpsr(c.s_.spsr[bank]);
    }
    c.branch_to(value & (c.thumb() ? ~1u : ~3u));
  }

  // The ALU step of a data-processing instruction: the result into Rd, the flags with
  // S, the code cycle, and the PC written (with S, the CPSR restored from the SPSR).
  template <unsigned Op, bool S>
  static void alu(C& c, unsigned rd, std::uint32_t a, std::uint32_t op2, bool shifter_carry) {
    constexpr bool arith = !(Op == 0x0 || Op == 0x1 || Op == 0x8 || Op == 0x9 || Op >= 0xc);
    constexpr bool write = Op < 0x8 || Op > 0xb;
    std::uint32_t r;
    bool cout = false, v = false;
    switch (Op) {
      case 0x0:
      case 0x8: r = a & op2; break;
      case 0x1:
      case 0x9: r = a ^ op2; break;
      case 0x2:
      case 0xa: r = add_with_carry(a, ~op2, true, cout, v); break;
      case 0x3: r = add_with_carry(op2, ~a, true, cout, v); break;
      case 0x4:
      case 0xb: r = add_with_carry(a, op2, false, cout, v); break;
      case 0x5: r = add_with_carry(a, op2, carry(c), cout, v); break;
      case 0x6: r = add_with_carry(a, ~op2, carry(c), cout, v); break;
      case 0x7: r = add_with_carry(op2, ~a, carry(c), cout, v); break;
      case 0xc: r = a | op2; break;
      case 0xd: r = op2; break;
      case 0xe: r = a & ~op2; break;
      default: r = ~op2; break;
    }
    c.code_cycle(true);
    if (write && rd == 15) {
      // With S: an exception return, but for user and system mode, which have no SPSR
      // and set the flags as usual.
      const bool restore = S && C::bank_of(c.s_.cpsr);
      if (S && !restore) {
        if (arith)
          set_nzcv(psr(c), r, cout, v);
        else
          set_nzc(psr(c), r, shifter_carry);
      }
      write_pc_from_alu(c, r, restore);
      return;
    }
    if (!write && rd == 15 && S && C::bank_of(c.s_.cpsr)) {  // TSTP, TEQP, CMPP, CMNP: the SPSR moves to the CPSR
      c.write_cpsr(c.s_.spsr[C::bank_of(c.s_.cpsr)]);
      return;
    }
    if (write) c.s_.r[rd] = r;
    if (S) {
      if (arith)
        set_nzcv(psr(c), r, cout, v);
      else
        set_nzc(psr(c), r, shifter_carry);
    }
  }

  using AluStep = void (*)(C&, unsigned, std::uint32_t, std::uint32_t, bool);
  template <std::size_t... I>
  static constexpr std::array<AluStep, 32> alu_table(std::index_sequence<I...>) {
    return {&alu<(I >> 1), ((I & 1) != 0)>...};
  }
  // By the instruction's bits 24..20: the opcode and S.
  static AluStep alu_step(std::uint32_t insn) {
    static constexpr std::array<AluStep, 32> table = alu_table(std::make_index_sequence<32>{});
    return table[(insn >> 20) & 31];
  }

  static void data_processing(C& c, std::uint32_t insn) {
    const unsigned rd = (insn >> 12) & 15;
    bool shifter_carry = carry(c);
    std::uint32_t op2;
    bool reg_shift = false;
    if (insn & (1u << 25)) {
      const unsigned rot = (insn >> 7) & 0x1e;
      op2 = ror32(insn & 0xff, rot);
      if (rot) shifter_carry = op2 >> 31;
    } else {
      reg_shift = insn & 0x10;
      op2 = shifted_register(c, insn, shifter_carry);
    }
    const unsigned rn = (insn >> 16) & 15;
    const std::uint32_t a = c.s_.r[rn] + (reg_shift && rn == 15 ? 4 : 0);
    if (reg_shift) c.internal_cycles(1);
    alu_step(insn)(c, rd, a, op2, shifter_carry);
  }

  static void mrs(C& c, std::uint32_t insn) {
    const bool spsr = insn & (1u << 22);
    const int bank = C::bank_of(c.s_.cpsr);
    c.s_.r[(insn >> 12) & 15] = spsr ? (bank ? c.s_.spsr[bank] : c.s_.cpsr) : c.s_.cpsr;
    c.code_cycle(true);
  }

  static void msr(C& c, std::uint32_t insn) {
    std::uint32_t value = (insn & (1u << 25)) ? ror32(insn & 0xff, (insn >> 7) & 0x1e) : c.s_.r[insn & 15];
    std::uint32_t mask = 0;
    if (insn & (1u << 19)) mask |= 0xff000000u;
    if (insn & (1u << 16)) mask |= 0x000000ffu;
    mask &= kPsrBits;
    c.code_cycle(true);
    if (insn & (1u << 22)) {
      const int bank = C::bank_of(c.s_.cpsr);
      if (bank) c.s_.spsr[bank] = (c.s_.spsr[bank] & ~mask) | (value & mask);
      return;
    }
    if ((c.s_.cpsr & 0x1f) == static_cast<std::uint32_t>(Mode::User)) mask &= 0xf0000000u;
    mask &= ~kCpsrT;  // MSR does not change the state; only BX does
    c.write_cpsr((c.s_.cpsr & ~mask) | (value & mask));
  }

  static void bx(C& c, std::uint32_t insn) {
    const std::uint32_t target = c.s_.r[insn & 15];
    c.code_cycle(true);
    if (target & 1) {
      c.note(Note::ThumbEntry, insn, target & ~1u, "BX into Thumb state at " + hex32(target & ~1u));
      c.s_.cpsr |= kCpsrT;
      c.branch_to(target & ~1u);
    } else {
      c.s_.cpsr &= ~kCpsrT;
      c.branch_to(target & ~3u);
    }
  }

  static void multiply(C& c, std::uint32_t insn) {
    const unsigned rd = (insn >> 16) & 15, rn = (insn >> 12) & 15, rs = (insn >> 8) & 15, rm = insn & 15;
    const bool accumulate = insn & (1u << 21), s = insn & (1u << 20);
    const std::uint32_t r = c.s_.r[rm] * c.s_.r[rs] + (accumulate ? c.s_.r[rn] : 0);
    c.code_cycle(true);
    c.internal_cycles(multiply_cycles(c.s_.r[rs], true) + (accumulate ? 1 : 0));
    if (rd != 15) c.s_.r[rd] = r;
    if (s) set_nz(psr(c), r);
  }

  static void multiply_long(C& c, std::uint32_t insn) {
    const unsigned hi = (insn >> 16) & 15, lo = (insn >> 12) & 15, rs = (insn >> 8) & 15, rm = insn & 15;
    const bool is_signed = insn & (1u << 22), accumulate = insn & (1u << 21), s = insn & (1u << 20);
    std::uint64_t r;
    if (is_signed)
      r = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(c.s_.r[rm])) *
                                     static_cast<std::int32_t>(c.s_.r[rs]));
    else
      r = std::uint64_t{c.s_.r[rm]} * c.s_.r[rs];
    if (accumulate) r += (std::uint64_t{c.s_.r[hi]} << 32) | c.s_.r[lo];
    c.code_cycle(true);
    c.internal_cycles(multiply_cycles(c.s_.r[rs], is_signed) + (accumulate ? 2 : 1));
    c.s_.r[lo] = static_cast<std::uint32_t>(r);
    c.s_.r[hi] = static_cast<std::uint32_t>(r >> 32);
    if (s) psr(c) = (psr(c) & ~(kCpsrN | kCpsrZ)) | ((r >> 63) ? kCpsrN : 0) | (r ? 0 : kCpsrZ);
  }

  // A word loaded into Rd; loaded into the PC it is a branch that stays in ARM state.
  static void write_loaded(C& c, unsigned rd, std::uint32_t v) {
    if (rd == 15)
      c.branch_to(v & ~3u);
    else
      c.s_.r[rd] = v;
  }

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
    const std::uint32_t offset = imm ? (((insn >> 4) & 0xf0) | (insn & 0xf)) : c.s_.r[insn & 15];
    const std::uint32_t base = c.s_.r[rn];
    const std::uint32_t moved = up ? base + offset : base - offset;
    const std::uint32_t address = pre ? moved : base;
    const bool wb = !pre || writeback;
    if (!is_load) {
      c.code_cycle(false);
      if (!c.store_half(insn, address, rd == 15 ? c.s_.r[15] + 4 : c.s_.r[rd])) return;
      if (wb && rn != 15) c.s_.r[rn] = moved;
      return;
    }
    c.code_cycle(true);
    std::uint32_t v;
    const bool ok = sh == 1   ? c.load_half(insn, address, v)
                    : sh == 2 ? c.load_signed_byte(address, v)
                              : c.load_signed_half(insn, address, v);
    if (!ok) return;
    c.internal_cycles(1);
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
      if (user) {
        const int bank = C::bank_of(c.s_.cpsr);
        if (bank) c.write_cpsr(c.s_.spsr[bank]);
      }
      c.branch_to(values[15] & (c.thumb() ? ~1u : ~3u));
    }
  }

  template <bool Link>
  static void branch_to_target(C& c, std::uint32_t target) {
    const Cycles start = c.now_;
    c.code_cycle(true);
    if (Link) c.s_.r[14] = c.insn_pc_ + 4;
    c.branch_to(target);
    if (!Link && target <= c.insn_pc_) {
      if (target == c.insn_pc_)
        c.spin_to_deadline(c.now_ - start);
      else if (c.skipping_)
        c.loops_.on_back_branch(c, c.insn_pc_, target);
    }
  }

  static std::uint32_t branch_target(std::uint32_t pc, std::uint32_t insn) {
    return pc + 8 + static_cast<std::uint32_t>(static_cast<std::int32_t>(insn << 8) >> 6);
  }

  static void branch(C& c, std::uint32_t insn) {
    const std::uint32_t target = branch_target(c.insn_pc_, insn);
    if (insn & (1u << 24))
      branch_to_target<true>(c, target);
    else
      branch_to_target<false>(c, target);
  }

  static void software_interrupt(C& c) {
    c.code_cycle(true);
    c.enter(Exception::SoftwareInterrupt, c.insn_pc_ + 4);
    c.branch_to(c.s_.pc);
  }

  // The predecoded forms: the fields an instruction needs, taken out of it once.
  using D = Arm7tdmi::Decoded;

  static void decoded_generic(C& c, const D& d) { c.execute_arm_body(d.insn); }

  // Operand 2 an immediate: its value, and its carry (2: the C flag as it is).
  template <unsigned OpS>
  static void decoded_dp_immediate(C& c, const D& d) {
    alu<(OpS >> 1), ((OpS & 1) != 0)>(c, d.rd, c.s_.r[d.rn], d.value, d.aux == 2 ? carry(c) : d.aux);
  }

  // Operand 2 a register shifted by an immediate amount.
  template <unsigned OpS, unsigned Type>
  static void decoded_dp_shifted(C& c, const D& d) {
    bool shifter_carry = carry(c);
    const std::uint32_t op2 = shift_by_immediate(Type, c.s_.r[d.rm], d.aux, shifter_carry, shifter_carry);
    alu<(OpS >> 1), ((OpS & 1) != 0)>(c, d.rd, c.s_.r[d.rn], op2, shifter_carry);
  }

  template <unsigned Bits>
  static void decoded_transfer(C& c, const D& d) {
    transfer<Bits>(c, d.rn, d.rd, d.value, d.insn);
  }

  template <bool Link>
  static void decoded_branch(C& c, const D& d) {
    branch_to_target<Link>(c, d.value);
  }

  template <std::size_t... I>
  static constexpr std::array<Arm7tdmi::DecodedHandler, 32> dp_immediate_table(std::index_sequence<I...>) {
    return {&decoded_dp_immediate<I>...};
  }
  template <std::size_t... I>
  static constexpr std::array<Arm7tdmi::DecodedHandler, 128> dp_shifted_table(std::index_sequence<I...>) {
    return {&decoded_dp_shifted<(I >> 2), (I & 3)>...};
  }
  template <std::size_t... I>
  static constexpr std::array<Arm7tdmi::DecodedHandler, 32> transfer_handlers(std::index_sequence<I...>) {
    return {&decoded_transfer<I>...};
  }

  static void decode(C& c, D& d, std::uint32_t insn) {
    static constexpr auto dp_immediate = dp_immediate_table(std::make_index_sequence<32>{});
    static constexpr auto dp_shifted = dp_shifted_table(std::make_index_sequence<128>{});
    static constexpr auto transfers = transfer_handlers(std::make_index_sequence<32>{});
    d = D{};
    d.insn = insn;
    d.fn = &decoded_generic;
    d.rd = static_cast<std::uint8_t>((insn >> 12) & 15);
    d.rn = static_cast<std::uint8_t>((insn >> 16) & 15);
    d.rm = static_cast<std::uint8_t>(insn & 15);
    const bool status_space = (insn & 0x01900000) == 0x01000000;  // TST..CMN without S
    const unsigned ops = (insn >> 20) & 31;
    switch ((insn >> 25) & 7) {
      case 0:
        if (status_space || (insn & 0x10)) return;  // register shifts, multiplies, halfwords, ...
        d.aux = static_cast<std::uint8_t>((insn >> 7) & 31);
        d.fn = dp_shifted[ops * 4 + ((insn >> 5) & 3)];
        return;
      case 1: {
        if (status_space) return;
        const unsigned rot = (insn >> 7) & 0x1e;
        d.value = ror32(insn & 0xff, rot);
        d.aux = static_cast<std::uint8_t>(rot ? d.value >> 31 : 2);
        d.fn = dp_immediate[ops];
        return;
      }
      case 2:
        d.value = insn & 0xfff;
        d.fn = transfers[ops];
        return;
      case 5:
        d.value = branch_target(c.insn_pc_, insn);
        d.fn = (insn & (1u << 24)) ? &decoded_branch<true> : &decoded_branch<false>;
        return;
      default: return;
    }
  }
};

void Arm7tdmi::decode_arm(Decoded& d, std::uint32_t insn) { ArmExec::decode(*this, d, insn); }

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
      if ((insn & 0x90) == 0x90) {  // multiplies, swaps, halfword transfers
        if ((insn & 0x60) == 0) {
          if ((insn & 0x0fc000f0) == 0x00000090) return ArmExec::multiply(*this, insn);
          if ((insn & 0x0f8000f0) == 0x00800090) return ArmExec::multiply_long(*this, insn);
          if ((insn & 0x0fb00ff0) == 0x01000090) return ArmExec::swap(*this, insn);
          return undefined(insn, false);
        }
        if (!(insn & (1u << 20)) && (insn & 0x40)) return undefined(insn, false);  // LDRD, STRD
        return ArmExec::halfword_transfer(*this, insn);
      }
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
