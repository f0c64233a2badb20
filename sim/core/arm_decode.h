// Finding the instruction behind a memory access. Unicorn reports a fault with the PC
// at the start of the translated block, with the registers as they stood just before
// the faulting instruction; this decodes the block's ARM load and store instructions
// and returns the first whose address range, computed from those registers, holds the
// faulting address.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

namespace sim {

struct MemoryAccess {
  std::uint32_t first, last;  // bytes touched
  bool load, store;
};

// The access that the ARM instruction `insn` at `pc` would make, or nullopt when it is
// not a load or store. `reg(n)` reads r0..r14.
std::optional<MemoryAccess> decode_access(std::uint32_t insn, std::uint32_t pc,
                                          const std::function<std::uint32_t(int)>& reg);

// The address of the instruction in [start, start + size) that accesses `address`.
std::optional<std::uint32_t> find_accessing_instruction(
    std::uint32_t start, std::uint32_t size, std::uint32_t address, bool write,
    const std::function<std::uint32_t(std::uint32_t)>& fetch,
    const std::function<std::uint32_t(int)>& reg);

}  // namespace sim
