/*
 * Translates board addresses into pointers within three host buffers. The const lookup picks the
 * buffer; the writable one counts the hand-out, renews the ROM version if the range is in ROM, and
 * then uses the const one. The 32-bit accessors go through these lookups, so a write is counted
 * too.
 */
#include "sim/core/memory.h"

#include <atomic>
#include <cstring>

namespace sim {

Memory::Memory() : rom_(MemoryMap::kRomSize, 0xff), sdram_(MemoryMap::kSdramSize, 0), sram_(MemoryMap::kSramSize, 0) {
  rom_written();
}

// The counter is shared by all Memory objects and incremented before use, so no two calls get the
// same number and 0 is never given out.
void Memory::rom_written() {
  static std::atomic<std::uint64_t> versions{0};
  rom_version_ = ++versions;
}

const std::uint8_t* Memory::host(std::uint32_t addr, std::uint32_t size) const {
  using M = MemoryMap;
  if (M::inside(addr, size, M::kSdramBase, M::kSdramSize)) return sdram_.data() + (addr - M::kSdramBase);
  if (M::inside(addr, size, M::kRomBase, M::kRomSize)) return rom_.data() + addr;
  if (M::inside(addr, size, M::kSramBase, M::kSramSize)) return sram_.data() + (addr - MemoryMap::kSramBase);
  return nullptr;
}

std::uint8_t* Memory::host(std::uint32_t addr, std::uint32_t size) {
  ++handed_out_;
  if (MemoryMap::inside(addr, size, MemoryMap::kRomBase, MemoryMap::kRomSize)) rom_written();
  return const_cast<std::uint8_t*>(static_cast<const Memory*>(this)->host(addr, size));
}

bool Memory::is_ram(std::uint32_t addr, std::uint32_t size) const { return MemoryMap::in_ram(addr, size); }

std::uint32_t Memory::read32(std::uint32_t addr) const {
  // An address outside the memories reads as 0; memcpy allows any alignment.
  std::uint32_t v = 0;
  if (const std::uint8_t* p = host(addr, 4)) std::memcpy(&v, p, 4);
  return v;
}

void Memory::write32(std::uint32_t addr, std::uint32_t value) {
  if (std::uint8_t* p = host(addr, 4)) std::memcpy(p, &value, 4);
}

}  // namespace sim
