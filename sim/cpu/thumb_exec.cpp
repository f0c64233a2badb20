// Thumb state. Most Thumb instructions are ARM instructions in a short form, with the
// same cycles on the ARM7TDMI: each halfword is translated once into the ARM
// instruction it stands for, and executed as that. The rest (branches, BL's two
// halves, SWI, the PC-relative forms that use a word-aligned PC, the undefined
// encodings) are executed here.
#include <array>
#include <memory>

#include "sim/cpu/core_access.h"

namespace sim::cpu {

namespace {

constexpr std::uint32_t kSpecial = 0xf0000000u;  // condition 1111: not an ARM translation
constexpr std::uint32_t AL = 0xe0000000u;

// ARM data processing: op, S, Rn, Rd and an operand-2 field.
constexpr std::uint32_t dp(unsigned op, bool s, unsigned rn, unsigned rd, std::uint32_t op2) {
  return AL | (op << 21) | (s ? 1u << 20 : 0) | (rn << 16) | (rd << 12) | op2;
}
constexpr std::uint32_t imm_op2(std::uint32_t value) {  // value < 256, or value = x << 2 with x < 256
  return value < 256 ? (1u << 25) | value : (1u << 25) | (15u << 8) | (value >> 2);
}
constexpr std::uint32_t reg_shift_imm(unsigned rm, unsigned type, unsigned amount) {
  return rm | (type << 5) | ((amount & 31) << 7);
}
constexpr std::uint32_t reg_shift_reg(unsigned rm, unsigned type, unsigned rs) {
  return rm | (type << 5) | 0x10 | (rs << 8);
}
// LDR/STR(B) pre-indexed, up, no write-back.
constexpr std::uint32_t single(bool load, bool byte, unsigned rn, unsigned rd, bool reg, std::uint32_t offset) {
  return AL | (1u << 26) | (reg ? 1u << 25 : 0) | (1u << 24) | (1u << 23) | (byte ? 1u << 22 : 0) |
         (load ? 1u << 20 : 0) | (rn << 16) | (rd << 12) | offset;
}
// LDRH/STRH/LDRSB/LDRSH pre-indexed, up, no write-back.
constexpr std::uint32_t half(bool load, unsigned sh, unsigned rn, unsigned rd, bool imm, std::uint32_t offset) {
  return AL | (1u << 24) | (1u << 23) | (imm ? 1u << 22 : 0) | (load ? 1u << 20 : 0) | (rn << 16) | (rd << 12) |
         (imm ? ((offset & 0xf0) << 4) | (offset & 0xf) : offset) | 0x90 | (sh << 5);
}
constexpr std::uint32_t block(bool load, bool pre, bool up, unsigned rn, std::uint32_t list) {
  return AL | (4u << 25) | (pre ? 1u << 24 : 0) | (up ? 1u << 23 : 0) | (1u << 21) | (load ? 1u << 20 : 0) |
         (rn << 16) | list;
}

std::uint32_t translate(std::uint16_t h) {
  const unsigned rd = h & 7, rs = (h >> 3) & 7;
  switch (h >> 13) {
    case 0: {
      const unsigned op = (h >> 11) & 3;
      if (op != 3) return dp(0xd, true, 0, rd, reg_shift_imm(rs, op, (h >> 6) & 31));  // LSL/LSR/ASR #imm
      const unsigned rn = (h >> 6) & 7;
      const bool imm = h & (1u << 10), sub = h & (1u << 9);
      return dp(sub ? 0x2 : 0x4, true, rs, rd, imm ? imm_op2(rn) : rn);
    }
    case 1: {
      const unsigned r = (h >> 8) & 7, imm = h & 0xff;
      static constexpr unsigned ops[4] = {0xd, 0xa, 0x4, 0x2};  // MOV CMP ADD SUB
      const unsigned op = ops[(h >> 11) & 3];
      return dp(op, true, op == 0xd ? 0 : r, op == 0xa ? 0 : r, imm_op2(imm));
    }
    case 2:
      if ((h >> 10) == 0x10) {  // ALU operations
        switch ((h >> 6) & 15) {
          case 0x0: return dp(0x0, true, rd, rd, rs);                             // AND
          case 0x1: return dp(0x1, true, rd, rd, rs);                             // EOR
          case 0x2: return dp(0xd, true, 0, rd, reg_shift_reg(rd, 0, rs));        // LSL
          case 0x3: return dp(0xd, true, 0, rd, reg_shift_reg(rd, 1, rs));        // LSR
          case 0x4: return dp(0xd, true, 0, rd, reg_shift_reg(rd, 2, rs));        // ASR
          case 0x5: return dp(0x5, true, rd, rd, rs);                             // ADC
          case 0x6: return dp(0x6, true, rd, rd, rs);                             // SBC
          case 0x7: return dp(0xd, true, 0, rd, reg_shift_reg(rd, 3, rs));        // ROR
          case 0x8: return dp(0x8, true, rd, 0, rs);                              // TST
          case 0x9: return dp(0x3, true, rs, rd, imm_op2(0));                     // NEG
          case 0xa: return dp(0xa, true, rd, 0, rs);                              // CMP
          case 0xb: return dp(0xb, true, rd, 0, rs);                              // CMN
          case 0xc: return dp(0xc, true, rd, rd, rs);                             // ORR
          case 0xd: return AL | (1u << 20) | (rd << 16) | (rd << 8) | 0x90 | rs;  // MUL
          case 0xe: return dp(0xe, true, rd, rd, rs);                             // BIC
          default: return dp(0xf, true, 0, rd, rs);                               // MVN
        }
      }
      if ((h >> 10) == 0x11) {  // high registers, BX
        const unsigned d = rd | ((h >> 4) & 8), m = ((h >> 3) & 15);
        switch ((h >> 8) & 3) {
          case 0: return dp(0x4, false, d, d, m);
          case 1: return dp(0xa, true, d, 0, m);
          case 2: return dp(0xd, false, 0, d, m);
          default:
            if (h & 0x80) return kSpecial;  // BLX: ARMv5
            return AL | 0x012fff10u | m;
        }
      }
      if ((h >> 11) == 0x09) return kSpecial;  // LDR Rd, [PC, #imm]
      {
        const unsigned ro = (h >> 6) & 7, op = (h >> 10) & 3;
        if (!(h & (1u << 9))) return single(op & 2, op & 1, rs, rd, true, ro);  // STR STRB LDR LDRB
        static constexpr unsigned sh[4] = {1, 2, 1, 3};                         // STRH LDSB LDRH LDSH
        return half(op != 0, sh[op], rs, rd, false, ro);
      }
    case 3: {
      const bool byte = h & (1u << 12), load = h & (1u << 11);
      const unsigned off = (h >> 6) & 31;
      return single(load, byte, rs, rd, false, byte ? off : off * 4);
    }
    case 4:
      if (!(h & (1u << 12))) return half(h & (1u << 11), 1, rs, rd, true, ((h >> 6) & 31) * 2);
      return single(h & (1u << 11), false, 13, (h >> 8) & 7, false, (h & 0xff) * 4);
    case 5:
      if (!(h & (1u << 12))) {
        if (h & (1u << 11)) return dp(0x4, false, 13, (h >> 8) & 7, imm_op2((h & 0xff) * 4));  // ADD Rd, SP
        return kSpecial;                                                                       // ADD Rd, PC
      }
      if ((h >> 8) == 0xb0) return dp(h & 0x80 ? 0x2 : 0x4, false, 13, 13, imm_op2((h & 0x7f) * 4));
      if ((h >> 9) == 0x5a) return block(false, true, false, 13, (h & 0xff) | (h & 0x100 ? 0x4000 : 0));  // PUSH
      if ((h >> 9) == 0x5e) return block(true, false, true, 13, (h & 0xff) | (h & 0x100 ? 0x8000 : 0));   // POP
      return kSpecial;
    case 6:
      if (!(h & (1u << 12))) return block(h & (1u << 11), false, true, (h >> 8) & 7, h & 0xff);  // STMIA, LDMIA
      return kSpecial;         // conditional branch, SWI
    default: return kSpecial;  // B, BL
  }
}

const std::array<std::uint32_t, 65536>& translations() {
  static const auto table = [] {
    auto t = std::make_unique<std::array<std::uint32_t, 65536>>();
    for (unsigned h = 0; h < 65536; ++h) (*t)[h] = translate(static_cast<std::uint16_t>(h));
    return t;
  }();
  return *table;
}

}  // namespace

std::uint32_t thumb_translation(std::uint16_t insn) { return translations()[insn]; }

struct ThumbExec {
  using C = Arm7tdmi;

  static void special(C& c, std::uint16_t h) {
    const std::uint32_t pc4 = c.s_.r[15];  // the instruction's address + 4
    switch (h >> 11) {
      case 0x09: {  // LDR Rd, [PC, #imm]: from the word-aligned PC
        c.code_cycle(true);
        std::uint32_t v;
        if (!c.load(((pc4 & ~3u) + (h & 0xff) * 4), 4, false, v)) return;
        c.internal_cycles(1);
        c.s_.r[(h >> 8) & 7] = v;
        return;
      }
      case 0x14:  // ADD Rd, PC, #imm
        c.code_cycle(true);
        c.s_.r[(h >> 8) & 7] = (pc4 & ~3u) + (h & 0xff) * 4;
        return;
      case 0x1a:
      case 0x1b: {  // conditional branch, SWI
        const unsigned cond = (h >> 8) & 15;
        if (cond == 0xf) {
          c.code_cycle(true);
          c.enter(Exception::SoftwareInterrupt, c.insn_pc_ + 2);
          c.branch_to(c.s_.pc);
          return;
        }
        if (cond == 0xe) return c.undefined(h, true);
        const Cycles start = c.now_;
        c.code_cycle(true);
        if (c.cond_passes(cond)) {
          c.branch_to(pc4 +
                      static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(h & 0xff)) * 2));
          if ((h & 0xff) == 0xfe)
            c.spin_to_deadline(c.now_ - start);
          else if ((h & 0x80) && c.skipping_)
            c.loops_.on_back_branch(c, c.insn_pc_, c.next_pc_, c.loops_.verdict_of(c.insn_pc_));
        }
        return;
      }
      case 0x1c: {  // B
        const Cycles start = c.now_;
        c.code_cycle(true);
        c.branch_to(pc4 + static_cast<std::uint32_t>((static_cast<std::int32_t>(h << 21) >> 20)));
        if ((h & 0x7ff) == 0x7fe)
          c.spin_to_deadline(c.now_ - start);
        else if ((h & 0x400) && c.skipping_)
          c.loops_.on_back_branch(c, c.insn_pc_, c.next_pc_, c.loops_.verdict_of(c.insn_pc_));
        return;
      }
      case 0x1e:  // BL, first half: LR = PC + (offset << 12)
        c.code_cycle(true);
        c.s_.r[14] = pc4 + static_cast<std::uint32_t>((static_cast<std::int32_t>(h << 21) >> 9));
        return;
      case 0x1f: {  // BL, second half
        const std::uint32_t target = c.s_.r[14] + ((h & 0x7ffu) << 1);
        c.code_cycle(true);
        c.s_.r[14] = (c.insn_pc_ + 2) | 1;
        c.branch_to(target & ~1u);
        if (c.flow_) c.report_flow(C::Flow::Call, target & ~1u, true);
        return;
      }
      default: return c.undefined(h, true);
    }
  }
};

void Arm7tdmi::execute_thumb(std::uint16_t insn) {
  const std::uint32_t arm = translations()[insn];
  thumb_insn_ = insn;
  if ((arm >> 28) == 0xf) return ThumbExec::special(*this, insn);
  execute_arm(arm);
}

}  // namespace sim::cpu
