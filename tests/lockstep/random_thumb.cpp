// Random Thumb instructions, format by format (see random_instructions.h).
#include "tests/lockstep/generator_picks.h"

namespace test::lockstep {

namespace {

constexpr unsigned kPc = 15;

class ThumbGenerator {
 public:
  ThumbGenerator(Rng& rng, const Machine& m, const StreamLayout& layout)
      : rng_(rng), m_(m), layout_(layout), pick_(rng, m, layout) {}

  Generated next() {
    static constexpr InstructionClass<ThumbGenerator> kClasses[] = {
        {6, "shift by immediate", [](ThumbGenerator& g) { return g.shift_immediate(); }},
        {5, "add, subtract", [](ThumbGenerator& g) { return g.add_subtract(); }},
        {6, "move, compare, add, subtract immediate", [](ThumbGenerator& g) { return g.immediate(); }},
        {12, "ALU operations", [](ThumbGenerator& g) { return g.alu(); }},
        {5, "high register operations", [](ThumbGenerator& g) { return g.high_registers(); }},
        {3, "BX", [](ThumbGenerator& g) { return g.branch_exchange(); }},
        {2, "PC-relative load", [](ThumbGenerator& g) { return g.pc_relative_load(); }},
        {8, "load, store with register offset", [](ThumbGenerator& g) { return g.register_offset(); }},
        {8, "load, store with immediate offset", [](ThumbGenerator& g) { return g.immediate_offset(); }},
        {4, "load, store halfword", [](ThumbGenerator& g) { return g.halfword(); }},
        {4, "SP-relative load, store", [](ThumbGenerator& g) { return g.sp_relative(); }},
        {2, "load address", [](ThumbGenerator& g) { return g.load_address(); }},
        {2, "add offset to SP", [](ThumbGenerator& g) { return g.add_to_sp(); }},
        {5, "PUSH, POP", [](ThumbGenerator& g) { return g.push_pop(); }},
        {5, "LDMIA, STMIA", [](ThumbGenerator& g) { return g.multiple(); }},
        {4, "conditional branch", [](ThumbGenerator& g) { return g.conditional_branch(); }},
        {1, "SWI", [](ThumbGenerator& g) { return g.software_interrupt(); }},
        {2, "B", [](ThumbGenerator& g) { return g.branch(); }},
        {3, "BL", [](ThumbGenerator& g) { return g.branch_link(); }},
        {2, "ARMv5, undefined", [](ThumbGenerator& g) { return g.later_architecture(); }},
    };
    return draw(rng_, *this, kClasses);
  }

 private:
  static Generated one(std::uint32_t h) { return {"", {h}}; }
  template <class Make>
  Generated aimed(Make make) {
    std::uint32_t h = make();
    for (int tries = 0; tries < 32 && !pick_.lands_in_data(h, true); ++tries) h = make();
    if (!pick_.lands_in_data(h, true) && !(pick_.aborts(h, true) && rng_.percent(20))) h = 0x1c00;  // ADD r0, r0, #0
    return one(h);
  }
  unsigned low() { return pick_.any(8); }
  unsigned low_dest() { return pick_.dest(8); }
  unsigned low_base() { return pick_.base(8); }
  unsigned amount() {
    static constexpr unsigned kEdges[] = {0, 1, 31};
    return rng_.percent(30) ? kEdges[rng_.below(3)] : rng_.below(32);
  }
  // Halfwords ahead from PC + 4 that stay in the code area, at most `most`.
  std::uint32_t forward(std::uint32_t most) {
    const std::uint32_t room = (layout_.code_end - (m_.pc + 4)) / 2;
    return room ? rng_.below(std::min(room, most)) : 0;
  }

  Generated shift_immediate() { return one(rng_.below(3) << 11 | amount() << 6 | low() << 3 | low_dest()); }
  Generated add_subtract() { return one(0x1800 | rng_.below(4) << 9 | low() << 6 | low() << 3 | low_dest()); }
  Generated immediate() { return one(0x2000 | rng_.below(4) << 11 | low_dest() << 8 | rng_.below(256)); }
  Generated alu() {
    const unsigned op = rng_.below(16), rd = low_dest();
    const bool shift = op == 2 || op == 3 || op == 4 || op == 7;  // LSL, LSR, ASR, ROR by register
    const unsigned rs = op == 13 ? pick_.other({rd}, 8) : shift ? pick_.shift_amount(8) : low();  // MUL: Rd, Rm differ
    return one(0x4000 | op << 6 | rs << 3 | rd);
  }
  // ADD, CMP, MOV with a high register on at least one side; the PC as the destination
  // of ADD and MOV now and then, never in CMP.
  Generated high_registers() {
    const unsigned op = rng_.below(3);
    unsigned rd, rs;
    do {
      rd = op != 1 && rng_.percent(3) ? kPc : (rng_.percent(50) ? pick_.dest() : low_dest());
      rs = rng_.below(op == 1 ? 15 : 16);
    } while (rd < 8 && rs < 8);
    return one(0x4400 | op << 8 | (rd >> 3) << 7 | (rs >> 3) << 6 | (rs & 7) << 3 | (rd & 7));
  }
  // ADD rx, pc, #k sets an ARM target ahead; ADD rx, #1 makes it Thumb; BX rx goes there.
  Generated branch_exchange() {
    if (rng_.percent(20)) return one(0x4700 | pick_.any() << 3);  // wherever the register points
    const unsigned rx = low_dest();
    const std::uint32_t room = m_.pc + 8 < layout_.code_end ? (layout_.code_end - (m_.pc + 8)) / 4 : 0;
    const std::uint32_t k = 1 + (room > 1 ? rng_.below(std::min<std::uint32_t>(room - 1, 4)) : 0);
    const std::uint32_t set = 0xa000 | rx << 8 | k, bx = 0x4700 | rx << 3;
    if (rng_.percent(50)) return {"", {set, bx}};
    return {"", {set, 0x3000 | rx << 8 | 1, bx}};
  }
  Generated pc_relative_load() { return one(0x4800 | low_dest() << 8 | rng_.below(256)); }
  Generated register_offset() {  // STR STRH STRB LDRSB LDR LDRH LDRB LDRSH
    return aimed([this] { return 0x5000 | rng_.below(8) << 9 | low() << 6 | low_base() << 3 | low_dest(); });
  }
  Generated immediate_offset() {
    return aimed([this] { return 0x6000 | rng_.below(4) << 11 | rng_.below(32) << 6 | low_base() << 3 | low_dest(); });
  }
  Generated halfword() {
    return aimed([this] { return 0x8000 | rng_.below(2) << 11 | rng_.below(32) << 6 | low_base() << 3 | low_dest(); });
  }
  Generated sp_relative() {
    return aimed([this] { return 0x9000 | rng_.below(2) << 11 | low_dest() << 8 | rng_.below(256); });
  }
  Generated load_address() { return one(0xa000 | rng_.below(2) << 11 | low_dest() << 8 | rng_.below(256)); }
  Generated add_to_sp() { return one(0xb000 | rng_.below(2) << 7 | rng_.below(32)); }
  std::uint32_t register_list() {
    if (rng_.percent(1)) return 0;
    std::uint32_t list = 0;
    for (unsigned i = 1 + rng_.below(4); i > 0; --i) list |= 1u << rng_.below(8);
    return list;
  }
  Generated push_pop() {  // PUSH {..., lr}, POP {..., pc}
    return aimed([this] {
      const bool pop = rng_.percent(50);
      const bool extra = rng_.percent(pop ? 10 : 40);
      return 0xb400 | (pop ? 1u << 11 : 0) | (extra ? 1u << 8 : 0) | register_list();
    });
  }
  Generated multiple() {  // the base in the list now and then
    return aimed([this] {
      const unsigned rb = low_base();
      std::uint32_t list = register_list();
      if ((list & (1u << rb)) && !rng_.percent(10)) list &= ~(1u << rb);
      return 0xc000 | rng_.below(2) << 11 | rb << 8 | list;
    });
  }
  // Branches go ahead in the code area; now and then anywhere they reach (the stream
  // ends there).
  bool far() { return rng_.percent(10); }
  Generated conditional_branch() { return one(0xd000 | rng_.below(14) << 8 | (far() ? rng_.below(256) : forward(8))); }
  Generated software_interrupt() { return one(0xdf00 | rng_.below(256)); }
  Generated branch() { return one(0xe000 | (far() ? rng_.below(2048) : forward(8))); }
  // A pair to a target ahead. Never a half alone: Unicorn runs a first half with
  // whatever halfword follows as one instruction, and a second half alone otherwise
  // than the ARM7TDMI.
  Generated branch_link() {
    if (far()) return {"", {0xf000 | rng_.below(2048), 0xf800 | rng_.below(2048)}};
    const std::uint32_t offset = 2 * forward(8) + 2;  // from PC + 4 of the first half, past the second
    return {"", {0xf000 | (offset >> 12 & 0x7ff), 0xf800 | (offset >> 1 & 0x7ff)}};
  }
  Generated later_architecture() {
    switch (rng_.below(4)) {
      case 0: return one(0xbe00 | rng_.below(256));                     // BKPT
      case 1: return one(0x4780 | pick_.any() << 3);                    // BLX register
      case 2: return {"", {0xf000, 0xe800 | 2 * (1 + rng_.below(4))}};  // BL prefix, BLX suffix
      default: return one(0xde00 | rng_.below(256));                    // branch on condition 1110
    }
  }

  Rng& rng_;
  const Machine& m_;
  const StreamLayout& layout_;
  Picks pick_;
};

}  // namespace

Generated random_thumb(Rng& rng, const Machine& m, const StreamLayout& layout) {
  ThumbGenerator generator(rng, m, layout);
  return generator.next();
}

}  // namespace test::lockstep
