#include "sim/chip/memory_controller.h"

#include <algorithm>
#include <cassert>

namespace sim {

namespace {
constexpr Register kRegisters[] = {
    {"BWSCON", 0x00, 0, Access::ReadWrite, 0xffffffff, 4, Reads::Steady},  // bits 2..0 read the OM and ENDIAN pins
    {"BANKCON0", 0x04, 0x700, Access::ReadWrite, 0x7fff, 4, Reads::Steady},
    {"BANKCON1", 0x08, 0x700, Access::ReadWrite, 0x7fff, 4, Reads::Steady},
    {"BANKCON2", 0x0c, 0x700, Access::ReadWrite, 0x7fff, 4, Reads::Steady},
    {"BANKCON3", 0x10, 0x700, Access::ReadWrite, 0x7fff, 4, Reads::Steady},
    {"BANKCON4", 0x14, 0x700, Access::ReadWrite, 0x7fff, 4, Reads::Steady},
    {"BANKCON5", 0x18, 0x700, Access::ReadWrite, 0x7fff, 4, Reads::Steady},
    {"BANKCON6", 0x1c, 0x18008, Access::ReadWrite, 0x1ffff, 4, Reads::Steady},
    {"BANKCON7", 0x20, 0x18008, Access::ReadWrite, 0x1ffff, 4, Reads::Steady},
    {"REFRESH", 0x24, 0xac0000, Access::ReadWrite, 0xff07ff, 4, Reads::Steady},
    {"BANKSIZE", 0x28, 0, Access::ReadWrite, 0xffffffff, 4, Reads::Steady},
    {"MRSRB6", 0x2c, 0, Access::ReadWrite, 0x3ff, 4, Reads::Steady},
    {"MRSRB7", 0x30, 0, Access::ReadWrite, 0x3ff, 4, Reads::Steady},
};

constexpr std::uint32_t kSdramBase = 0x0c000000;
constexpr std::uint32_t kRegistersBegin = 0x01c00000, kRegistersEnd = 0x02000000;
constexpr std::uint32_t kSramBegin = 0x10000000, kSramEnd = 0x10002000;

// BWSCON's bits 2..0 (DW0 and ENDIAN) read the pins; bit 3 does not exist.
constexpr std::uint32_t kPinBits = 0xf;

std::uint32_t field(std::uint32_t v, unsigned low, unsigned bits) { return (v >> low) & ((1u << bits) - 1); }

// Bank 6's size, and bank 7's, by BANKSIZE's BK76MAP (the reserved codes decode as 32 MB).
std::uint32_t bank67_size(std::uint32_t banksize) {
  const std::uint32_t map = field(banksize, 0, 3);
  return map >= 4 ? (2u << 20) << (map - 4) : 32u << 20;
}

// Bytes of one bus transfer for a DW field: 00 8 bits, 01 16 bits, 10 (and the reserved 11) 32 bits.
unsigned bus_bytes(std::uint32_t dw) { return 1u << std::min(dw, 2u); }

RegionTiming flat(Cycles c) {
  RegionTiming t;
  std::fill(std::begin(t.n), std::end(t.n), c);
  std::fill(std::begin(t.s), std::end(t.s), c);
  return t;
}

// A ROM or SRAM bank: each transfer runs through address set-up (Tacs), chip-select
// set-up (Tcos), the strobe (Tacc), chip-select hold (Tcoh) and address hold (Tcah). In
// page mode a transfer within the page after the first takes Tacp.
RegionTiming rom_sram(std::uint32_t bankcon, unsigned bytes) {
  static constexpr Cycles kEdge[] = {0, 1, 2, 4};
  static constexpr Cycles kAccess[] = {1, 2, 3, 4, 6, 8, 10, 14};
  static constexpr Cycles kPage[] = {2, 3, 4, 6};
  static constexpr std::uint32_t kPageData[] = {0, 4, 8, 16};
  const Cycles full = kEdge[field(bankcon, 13, 2)] + kEdge[field(bankcon, 11, 2)] + kAccess[field(bankcon, 8, 3)] +
                      kEdge[field(bankcon, 6, 2)] + kEdge[field(bankcon, 4, 2)];
  const Cycles page = kPage[field(bankcon, 2, 2)];
  const std::uint32_t page_data = kPageData[field(bankcon, 0, 2)];
  RegionTiming t;
  for (unsigned i = 0; i < 3; ++i) {
    const Cycles transfers = std::max(1u, (1u << i) / bytes);
    t.n[i] = page_data ? full + (transfers - 1) * page : transfers * full;
    t.s[i] = page_data ? transfers * page : t.n[i];
  }
  t.boundary = page_data * bytes;
  return t;
}

// An SDRAM bank. A non-sequential access precharges (Trp), opens the row (Trcd), and
// reads the columns after the CAS latency, one transfer a clock; two row openings are
// at least Trc apart. A sequential access reads on in the open row; at the row's end
// it opens the next one.
RegionTiming sdram(std::uint32_t bankcon, std::uint32_t refresh, std::uint32_t mrsr, unsigned bytes) {
  static constexpr Cycles kTrcd[] = {2, 3, 4, 4};     // 11 is reserved
  static constexpr Cycles kTrp[] = {2, 3, 4, 4};      // 11 is not supported
  static constexpr Cycles kCas[] = {1, 3, 2, 3, 3, 3, 3, 3};  // 000 1, 010 2, 011 3; the others are reserved
  const Cycles trcd = kTrcd[field(bankcon, 2, 2)];
  const Cycles trp = kTrp[field(refresh, 20, 2)];
  const Cycles trc = 4 + field(refresh, 18, 2);
  const Cycles cl = kCas[field(mrsr, 4, 3)];
  RegionTiming t;
  for (unsigned i = 0; i < 3; ++i) {
    const Cycles transfers = std::max(1u, (1u << i) / bytes);
    t.n[i] = std::max(trp + trcd + cl + transfers, trc);
    t.s[i] = cl + transfers;
  }
  t.boundary = (256u << std::min(field(bankcon, 0, 2), 2u)) * bytes;  // SCAN: 8, 9 or 10 column bits
  return t;
}
}  // namespace

int memory_region(std::uint32_t address, std::uint32_t banksize) {
  if (address >= kSramBegin) return address < kSramEnd ? kInternalSram : kNoMemory;
  if (address >= kRegistersBegin && address < kRegistersEnd) return kRegisterSpace;
  if (address < kSdramBase) return static_cast<int>(address >> 25);
  const std::uint32_t offset = address - kSdramBase, size = bank67_size(banksize);
  return offset < size ? 6 : offset < 2 * size ? 7 : kNoMemory;
}

Cycles RegionTiming::cycles(std::uint32_t address, unsigned width, bool sequential) const {
  assert(width == 1 || width == 2 || width == 4);
  const unsigned i = width >> 1;
  return sequential && (boundary == 0 || address % boundary != 0) ? s[i] : n[i];
}

MemoryController::MemoryController(unsigned bank0_bits, Diagnostics& diag)
    : DeviceWithState("memory_controller", kBase, 0x34, kRegisters, diag),
      dw0_(bank0_bits == 8 ? 0 : bank0_bits == 16 ? 1 : 2) {}

RegionTiming MemoryController::bank_timing(int bank) const {
  const std::uint32_t bwscon = s.reg[BWSCON];
  const unsigned bytes = bus_bytes(bank == 0 ? dw0_ : field(bwscon, 4 * bank, 2));
  const std::uint32_t bankcon = s.reg[BANKCON0 + bank];
  if (bank < 6) return rom_sram(bankcon, bytes);
  switch (field(bankcon, 15, 2)) {
    case 0: return rom_sram(bankcon, bytes);
    case 3: return sdram(bankcon, s.reg[REFRESH], s.reg[bank == 6 ? MRSRB6 : MRSRB7], bytes);
    default: return rom_sram(0x700, bytes);  // FP or EDO DRAM, reported when selected
  }
}

void MemoryController::on_write(int index, std::uint32_t /*before*/) {
  if (index == BWSCON) s.reg[BWSCON] = (s.reg[BWSCON] & ~kPinBits) | dw0_ << 1;
  if (index == BANKCON6 || index == BANKCON7) {
    const std::uint32_t mt = field(s.reg[index], 15, 2);
    if (mt == 1 || mt == 2)
      diag().report("memory_controller:dram", std::string(kRegisters[index].name) +
                                                  " selects FP/EDO DRAM, which is not modelled: the bank is timed "
                                                  "at 14 cycles a transfer");
  }
  ++generation_;
}

void MemoryController::reset_state() {
  s.reg[BWSCON] = dw0_ << 1;
  ++generation_;
}

void MemoryController::update() {
  for (int bank = 0; bank < 8; ++bank) timing_[bank] = bank_timing(bank);
  timing_[kRegisterSpace] = flat(kRegisterCycles);
  timing_[kInternalSram] = flat(1);
  timing_[kNoMemory] = flat(1);
}

}  // namespace sim
