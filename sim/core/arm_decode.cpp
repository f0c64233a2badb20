/*
 * Works out which bytes an ARM load or store touches from its encoding and the register values,
 * and searches a block for the instruction that matches a fault. The condition field is not
 * examined, so an access is computed as if the condition held. Base writeback is not modelled
 * either; the registers are only read.
 */
#include "sim/core/arm_decode.h"

#include <bit>

namespace sim {

static std::uint32_t shifted_register(std::uint32_t insn, std::uint32_t rm) {
  const unsigned amount = (insn >> 7) & 31;
  // An encoded amount of 0 means a shift by 32 for LSR and ASR, which C++ leaves undefined on 32
  // bits, hence the separate results: ASR of 0x80000000 gives 0xffffffff.
  switch ((insn >> 5) & 3) {
    case 0: return rm << amount;
    case 1: return amount ? rm >> amount : 0;
    case 2: return amount ? static_cast<std::uint32_t>(static_cast<std::int32_t>(rm) >> amount)
                          : (rm & 0x80000000u ? 0xffffffffu : 0);
    default: return amount ? std::rotr(rm, static_cast<int>(amount)) : rm >> 1;  // RRX without carry
  }
}

std::optional<MemoryAccess> decode_access(std::uint32_t insn, std::uint32_t pc,
                                          const std::function<std::uint32_t(int)>& reg) {
  // In ARM state r15 reads as the instruction's address plus 8.
  auto r = [&](int n) { return n == 15 ? pc + 8 : reg(n); };
  const int rn = (insn >> 16) & 15;
  const bool pre = insn & (1u << 24), up = insn & (1u << 23), load = insn & (1u << 20);

  if ((insn & 0x0fb00ff0) == 0x01000090) {  // SWP, SWPB
    const unsigned width = insn & (1u << 22) ? 1 : 4;
    return MemoryAccess{r(rn), r(rn) + width - 1, true, true};
  }
  if ((insn & 0x0c000000) == 0x04000000) {  // LDR, STR, LDRB, STRB
    const std::uint32_t offset = insn & (1u << 25) ? shifted_register(insn, r(insn & 15)) : insn & 0xfff;
    const std::uint32_t base = r(rn);
    // Post-indexed forms access the unmodified base; the offset only matters to the writeback.
    const std::uint32_t a = pre ? (up ? base + offset : base - offset) : base;
    const unsigned width = insn & (1u << 22) ? 1 : 4;
    return MemoryAccess{a, a + width - 1, load, !load};
  }
  // Bits 5 and 6 both clear would be a multiply or a swap, not a halfword or signed transfer.
  if ((insn & 0x0e000090) == 0x00000090 && (insn & 0x60) != 0) {  // LDRH, STRH, LDRSB, LDRSH
    // The immediate is split into two nibbles, bits 8-11 and 0-3: 0xe1d101b2 gives 0x10 | 2 =
    // 0x12.
    const std::uint32_t offset = insn & (1u << 22) ? ((insn >> 4) & 0xf0) | (insn & 15) : r(insn & 15);
    const std::uint32_t base = r(rn);
    const std::uint32_t a = pre ? (up ? base + offset : base - offset) : base;
    const unsigned width = ((insn >> 5) & 3) == 2 ? 1 : 2;
    return MemoryAccess{a, a + width - 1, load, !load};
  }
  if ((insn & 0x0e000000) == 0x08000000) {  // LDM, STM
    const std::uint32_t count = static_cast<std::uint32_t>(std::popcount(insn & 0xffff));
    const std::uint32_t base = r(rn);
    // Registers fill ascending addresses whatever the direction. With base 0x1000 and three
    // registers the first byte is 0x1000 (increment after), 0x1004 (increment before), 0xff8
    // (decrement after) or 0xff4 (decrement before), and 12 bytes follow from there.
    std::uint32_t lowest = up ? base : base - 4 * count;
    if (pre) lowest += up ? 4 : 0; else lowest += up ? 0 : 4;
    return MemoryAccess{lowest, lowest + 4 * count - 1, load, !load};
  }
  return std::nullopt;
}

std::optional<std::uint32_t> find_accessing_instruction(
    std::uint32_t start, std::uint32_t size, std::uint32_t address, bool write,
    const std::function<std::uint32_t(std::uint32_t)>& fetch,
    const std::function<std::uint32_t(int)>& reg) {
  for (std::uint32_t pc = start; pc < start + size; pc += 4) {
    const auto a = decode_access(fetch(pc), pc, reg);
    // The address may fall anywhere inside the access: a fault at 0x1002 matches a word at 0x1000.
    // A swap matches in both directions.
    if (a && address >= a->first && address <= a->last && (write ? a->store : a->load)) return pc;
  }
  return std::nullopt;
}

}  // namespace sim
