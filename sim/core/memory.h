// The board's memories as host buffers: the 2 MB ROM at 0 (flash, holding the ROM
// monitor), the 8 MB SDRAM at 0x0c000000 and the chip's 8 KB internal SRAM at
// 0x10000000 (usable while the cache is off).
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim {

struct MemoryMap {
  static constexpr std::uint32_t kRomBase = 0x00000000, kRomSize = 2u << 20;
  static constexpr std::uint32_t kSdramBase = 0x0c000000, kSdramSize = 8u << 20;
  static constexpr std::uint32_t kSramBase = 0x10000000, kSramSize = 8u << 10;
  // The chip's special function registers and the external banks 1 to 5.
  static constexpr std::uint32_t kSfrBase = 0x01c00000, kSfrEnd = 0x02000000;
  static constexpr std::uint32_t kDevicesBase = 0x02000000, kDevicesEnd = 0x0c000000;
  // Everything from here up answers nothing: an access there is an abort.
  static constexpr std::uint32_t kDecodedEnd = 0x20000000;

  // [addr, addr + size) lies whole in the memory at [base, base + len).
  static constexpr bool inside(std::uint64_t addr, std::uint64_t size, std::uint64_t base, std::uint64_t len) {
    return addr >= base && size <= len && addr - base <= len - size;
  }
  // ... in SDRAM or in the internal SRAM.
  static constexpr bool in_ram(std::uint64_t addr, std::uint64_t size) {
    return inside(addr, size, kSdramBase, kSdramSize) || inside(addr, size, kSramBase, kSramSize);
  }
};

class Memory {
 public:
  Memory();
  std::span<std::uint8_t> rom() { return ++handed_out_, rom_written(), rom_; }
  std::span<std::uint8_t> sdram() { return ++handed_out_, sdram_; }
  std::span<std::uint8_t> sram() { return ++handed_out_, sram_; }
  // The same to read: nothing is handed out.
  std::span<const std::uint8_t> rom() const { return rom_; }
  std::span<const std::uint8_t> sdram() const { return sdram_; }
  std::span<const std::uint8_t> sram() const { return sram_; }

  // The host bytes behind [addr, addr + size) when they lie in one memory.
  std::uint8_t* host(std::uint32_t addr, std::uint32_t size);
  const std::uint8_t* host(std::uint32_t addr, std::uint32_t size) const;
  bool is_ram(std::uint32_t addr, std::uint32_t size) const;  // SDRAM or SRAM

  std::uint32_t read32(std::uint32_t addr) const;
  void write32(std::uint32_t addr, std::uint32_t value);

  // How many times writable bytes were handed out (or written through write32). The
  // processor stores into the pages it was given once, so a change here means that
  // something else (a DMA channel, a loader, a debugger) may have written memory.
  std::uint64_t handed_out() const { return handed_out_; }
  // Changes whenever the ROM's bytes may have been written (they were handed out), and
  // is never the same for two memories: a copy taken at one version is the ROM while the
  // version stays. 0 is no version.
  std::uint64_t rom_version() const { return rom_version_; }

 private:
  std::vector<std::uint8_t> rom_, sdram_, sram_;
  std::uint64_t handed_out_ = 0;
  std::uint64_t rom_version_;
  void rom_written();
};

}  // namespace sim
