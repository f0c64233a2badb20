// Memory controller (window 0x01c80000): BWSCON, BANKCON0..7, REFRESH, BANKSIZE, MRSRB6/7.
// Wires in: the OM pins, which give bank 0's data-bus width (BWSCON's DW0 reads them).
// No wires out: it answers how many MCLK cycles one processor access takes, from the
// current register values (docs/memory-timing.md has the rules and the figures).
//
// The address space it tells apart: banks 0..5 at 32 MB steps from 0 (bank 0 below the
// special function registers at 0x01c00000..0x01ffffff), bank 6 at 0x0c000000 and bank 7
// right after it, both of the size BANKSIZE gives; the on-chip SRAM (the 8 KB cache
// memory, used as SRAM while SYSCFG keeps the cache off) at 0x10000000.
//
// A cost depends only on the registers and the access, never on earlier accesses, so a
// caller may keep one RegionTiming per region until generation() changes. Not modelled:
// nWAIT (not wired on this board), the WS and ST bits, the cache, SDRAM rows left open
// between non-sequential accesses, refresh cycles, the SDRAM mode register set and the
// power-down bits of BANKSIZE, writes differing from reads, other bus masters (LCD DMA,
// BDMA) taking the bus, and FP/EDO DRAM (reported, and timed at 14 cycles a transfer).
#pragma once
#include <cstdint>

#include "sim/core/bus_timing.h"
#include "sim/core/device.h"

namespace sim {

// The regions of the address space: the external banks are 0..7, then these.
enum MemoryRegion : int { kRegisterSpace = 8, kInternalSram = 9, kNoMemory = 10, kMemoryRegions = 11 };

// The region `address` falls in, with bank 6 and 7 placed by BANKSIZE.
int memory_region(std::uint32_t address, std::uint32_t banksize);

struct MemoryControllerState {
  std::uint32_t reg[13];
};

class MemoryController : public DeviceWithState<MemoryControllerState>, public BusTiming {
 public:
  static constexpr std::uint32_t kBase = 0x01c80000;
  // MCLK cycles of one access to a special function register, whatever its width.
  static constexpr Cycles kRegisterCycles{3};
  static constexpr int kBanksize = 10;  // BANKSIZE's row, checked against the table

  // `bank0_bits`: the data-bus width the OM pins give bank 0 (8, 16 or 32).
  MemoryController(unsigned bank0_bits, Diagnostics& diag);

  // MCLK cycles that one processor access of `width` bytes (1, 2, 4) at `address`
  // takes, sequential (the next address of a burst the core announces as S) or not (N).
  Cycles access_cycles(std::uint32_t address, unsigned width, bool sequential) const override {
    return timing_[memory_region(address, s.reg[kBanksize])].cycles(address, width, sequential);
  }
  const RegionTiming& megabyte_timing(std::uint32_t base) const override {
    return timing_[memory_region(base, s.reg[kBanksize])];
  }
  // The cost of every access to one region (a bank 0..7 or a MemoryRegion).
  const RegionTiming& timing(int region) const { return timing_[region]; }
  // Changes whenever a register that affects timing is written, and at reset and restore
  // (so a caller may cache).
  std::uint32_t generation() const override { return generation_; }
  // BANKSIZE as written, for callers that place banks 6 and 7 themselves.
  std::uint32_t peek_banksize() const { return s.reg[kBanksize]; }

 protected:
  void on_write(int index, std::uint32_t before) override;
  void after_restore() override { ++generation_; }
  void reset_state() override;
  void update() override;

 private:
  RegionTiming bank_timing(int bank) const;

  std::uint32_t dw0_;  // BWSCON's DW0 field as the OM pins set it
  RegionTiming timing_[kMemoryRegions];
  std::uint32_t generation_ = 0;
};

}  // namespace sim
