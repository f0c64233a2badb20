#include "sim/chip/memory_controller.h"

#include <algorithm>
#include <cassert>

namespace sim {

namespace {
// BWSCON's bits 3..0 read the pins: ENDIAN and bank 0's width DW0 (bit 3 does not exist).
// Banks 1..7 have four bits each from bit 4: the width DW, WS and ST.
SIM_FIELDS(kBwscon,
    (ENDIAN, 0, 1, 0, Access::ReadOnly),     (DW0, 1, 2, 0, Access::ReadOnly),
    (RESERVED_3, 3, 1, 0, Access::ReadOnly), (DW, 4, 2, 0, Access::ReadWrite, 7, 4),
    (WS, 6, 1, 0, Access::ReadWrite, 7, 4),  (ST, 7, 1, 0, Access::ReadWrite, 7, 4));
// A ROM or SRAM bank's timing.
SIM_FIELDS(kBankcon,
    (PMC, 0, 2), (TACP, 2, 2), (TCAH, 4, 2), (TCOH, 6, 2), (TACC, 8, 3, 7), (TCOS, 11, 2), (TACS, 13, 2));
// Banks 6 and 7 add the memory type MT; they power up as SDRAM, where bits 1..0 are
// SCAN and bits 3..2 Trcd (kScan, kTrcd below).
SIM_FIELDS(kBankcon67,
    (PMC, 0, 2),  (TACP, 2, 2, 2), (TCAH, 4, 2),  (TCOH, 6, 2),
    (TACC, 8, 3), (TCOS, 11, 2),   (TACS, 13, 2), (MT, 15, 2, 3));
SIM_FIELDS(kRefresh,
    (REFCNT, 0, 11), (TCHR, 16, 2), (TRC, 18, 2, 3), (TRP, 20, 2, 2), (TREFMD, 22), (REFEN, 23, 1, 1));
// BANKSIZE: bits 31..3 (the power-down bits among them) are stored, not modelled.
SIM_FIELDS(kBanksize, (BK76MAP, 0, 3), (UNMODELLED, 3, 29));
SIM_FIELDS(kMrsr, (BL, 0, 3), (BT, 3), (CL, 4, 3), (TM, 7, 2), (WBL, 9));
SIM_REGISTERS(kMemoryControllerRegisters,
    (BWSCON, 0x00, kBwscon, Access::ReadWrite, Reads::Steady),
    (BANKCON0, 0x04, kBankcon, Access::ReadWrite, Reads::Steady),
    (BANKCON1, 0x08, kBankcon, Access::ReadWrite, Reads::Steady),
    (BANKCON2, 0x0c, kBankcon, Access::ReadWrite, Reads::Steady),
    (BANKCON3, 0x10, kBankcon, Access::ReadWrite, Reads::Steady),
    (BANKCON4, 0x14, kBankcon, Access::ReadWrite, Reads::Steady),
    (BANKCON5, 0x18, kBankcon, Access::ReadWrite, Reads::Steady),
    (BANKCON6, 0x1c, kBankcon67, Access::ReadWrite, Reads::Steady),
    (BANKCON7, 0x20, kBankcon67, Access::ReadWrite, Reads::Steady),
    (REFRESH, 0x24, kRefresh, Access::ReadWrite, Reads::Steady),
    (BANKSIZE, 0x28, kBanksize, Access::ReadWrite, Reads::Steady),
    (MRSRB6, 0x2c, kMrsr, Access::ReadWrite, Reads::Steady),
    (MRSRB7, 0x30, kMrsr, Access::ReadWrite, Reads::Steady));
static_assert(BANKSIZE == MemoryController::kBanksize);
static_assert(BANKCON6 == BANKCON0 + 6 && BANKCON7 == BANKCON0 + 7, "BANKCONn at BANKCON0 + n");
static_assert(BANKCON0.TACP.mask() == BANKCON6.TACP.mask(), "banks 6 and 7 time ROM alike");
// An SDRAM bank's fields of BANKCON6 / BANKCON7.
constexpr Field kScan{"SCAN", 0, 2}, kTrcd{"TRCD", 2, 2};
// The memory types of MT.
constexpr std::uint32_t kMtRomSram = 0, kMtSdram = 3;

constexpr std::uint32_t kSdramBase = 0x0c000000;
constexpr std::uint32_t kRegistersBegin = 0x01c00000, kRegistersEnd = 0x02000000;
constexpr std::uint32_t kSramBegin = 0x10000000, kSramEnd = 0x10002000;

// Bank 6's size, and bank 7's, by BANKSIZE's BK76MAP (the reserved codes decode as 32 MB).
std::uint32_t bank67_size(std::uint32_t banksize) {
  const std::uint32_t map = BANKSIZE.BK76MAP.get(banksize);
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
  static constexpr std::uint32_t kEdge[] = {0, 1, 2, 4};
  static constexpr std::uint32_t kAccess[] = {1, 2, 3, 4, 6, 8, 10, 14};
  static constexpr std::uint32_t kPage[] = {2, 3, 4, 6};
  static constexpr std::uint32_t kPageData[] = {0, 4, 8, 16};
  const std::uint32_t full = kEdge[BANKCON0.TACS.get(bankcon)] + kEdge[BANKCON0.TCOS.get(bankcon)] +
                             kAccess[BANKCON0.TACC.get(bankcon)] + kEdge[BANKCON0.TCOH.get(bankcon)] +
                             kEdge[BANKCON0.TCAH.get(bankcon)];
  const std::uint32_t page = kPage[BANKCON0.TACP.get(bankcon)];
  const std::uint32_t page_data = kPageData[BANKCON0.PMC.get(bankcon)];
  RegionTiming t;
  for (unsigned i = 0; i < 3; ++i) {
    const std::uint32_t transfers = std::max(1u, (1u << i) / bytes);
    t.n[i] = Cycles{page_data ? full + (transfers - 1) * page : transfers * full};
    t.s[i] = page_data ? Cycles{transfers * page} : t.n[i];
  }
  t.boundary = page_data * bytes;
  return t;
}

// An SDRAM bank. A non-sequential access precharges (Trp), opens the row (Trcd), and
// reads the columns after the CAS latency, one transfer a clock; two row openings are
// at least Trc apart. A sequential access reads on in the open row; at the row's end
// it opens the next one.
RegionTiming sdram(std::uint32_t bankcon, std::uint32_t refresh, std::uint32_t mrsr, unsigned bytes) {
  static constexpr std::uint32_t kTrcdCycles[] = {2, 3, 4, 4};       // 11 is reserved
  static constexpr std::uint32_t kTrpCycles[] = {2, 3, 4, 4};        // 11 is not supported
  static constexpr std::uint32_t kCas[] = {1, 3, 2, 3, 3, 3, 3, 3};  // 000 1, 010 2, 011 3; the others are reserved
  const std::uint32_t trcd = kTrcdCycles[kTrcd.get(bankcon)];
  const std::uint32_t trp = kTrpCycles[REFRESH.TRP.get(refresh)];
  const std::uint32_t trc = 4 + REFRESH.TRC.get(refresh);
  const std::uint32_t cl = kCas[MRSRB6.CL.get(mrsr)];
  RegionTiming t;
  for (unsigned i = 0; i < 3; ++i) {
    const std::uint32_t transfers = std::max(1u, (1u << i) / bytes);
    t.n[i] = Cycles{std::max(trp + trcd + cl + transfers, trc)};
    t.s[i] = Cycles{cl + transfers};
  }
  t.boundary = (256u << std::min(kScan.get(bankcon), 2u)) * bytes;  // SCAN: 8, 9 or 10 column bits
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

MemoryController::MemoryController(unsigned bank0_bits, Diagnostics& diag)
    : DeviceWithState("memory_controller", kBase, 0x34, kMemoryControllerRegisters, diag),
      dw0_(bank0_bits == 8    ? 0
           : bank0_bits == 16 ? 1
                              : 2) {}

RegionTiming MemoryController::bank_timing(int bank) const {
  const unsigned bytes = bus_bytes(bank == 0 ? dw0_ : get(BWSCON.DW, static_cast<unsigned>(bank - 1)));
  const std::uint32_t bankcon = s.reg[BANKCON0 + bank];
  if (bank < 6) return rom_sram(bankcon, bytes);
  switch (BANKCON6.MT.get(bankcon)) {
    case kMtRomSram: return rom_sram(bankcon, bytes);
    case kMtSdram: return sdram(bankcon, s.reg[REFRESH], s.reg[bank == 6 ? MRSRB6 : MRSRB7], bytes);
    default: return rom_sram(BANKCON0.TACC.place(7), bytes);  // FP or EDO DRAM, reported when selected
  }
}

void MemoryController::on_write(int index, std::uint32_t /*before*/) {
  if (index == BANKCON6 || index == BANKCON7) {
    const std::uint32_t mt = BANKCON6.MT.get(s.reg[index]);
    if (mt != kMtRomSram && mt != kMtSdram)
      diag().report("memory_controller:dram", std::string(kMemoryControllerRegisters[index].name) +
                                                  " selects FP/EDO DRAM, which is not modelled: the bank is timed "
                                                  "at 14 cycles a transfer");
  }
  ++generation_;
}

void MemoryController::reset_state() {
  put(BWSCON.DW0, dw0_);
  ++generation_;
}

void MemoryController::update() {
  for (int bank = 0; bank < 8; ++bank) timing_[bank] = bank_timing(bank);
  timing_[kRegisterSpace] = flat(kRegisterCycles);
  timing_[kInternalSram] = flat(Cycles{1});
  timing_[kNoMemory] = flat(Cycles{1});
}

}  // namespace sim
