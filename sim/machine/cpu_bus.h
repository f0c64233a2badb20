// The board's processor: the ARM7TDMI core (sim/cpu) on the board's bus. CpuBus is
// the core's view of the board: the memories it reaches directly, page by page, each
// access timed by the memory controller for the bank it falls in, and everything
// else through the bus to the devices. An access beyond the decoded space (from
// kDecodedEnd up) is an abort; a store to flash is reported and ignored, as the
// board's flash ignores it. While the store check is on, pages that hold protected
// memory are not writable directly: their stores come here and are looked at.
#pragma once
#include <functional>

#include "sim/core/bus.h"
#include "sim/core/bus_timing.h"
#include "sim/core/diagnostics.h"
#include "sim/core/memory.h"
#include "sim/machine/store_check.h"
#include "sim/cpu/arm7tdmi.h"

namespace sim {

using cpu::Exception;
using cpu::kCpsrC;
using cpu::kCpsrF;
using cpu::kCpsrI;
using cpu::kCpsrN;
using cpu::kCpsrT;
using cpu::kCpsrV;
using cpu::kCpsrZ;
using cpu::Mode;
using Cpu = cpu::Arm7tdmi;
using cpu::exception_name;
using cpu::mode_name;

class CpuBus : public cpu::CoreBus {
 public:
  CpuBus(Memory& memory, Bus& bus, const BusTiming& timing, Diagnostics& diag, StoreCheck& stores)
      : memory_(memory), bus_(bus), timing_(timing), diag_(diag), stores_(stores) {}
  // Called when the memory controller's timing changed (the pages must be described again).
  void on_timing_change(std::function<void()> f) { timing_changed_ = std::move(f); }
  // Where reports take the accessing instruction's address from.
  void set_pc_source(std::function<std::uint32_t()> pc) { pc_ = std::move(pc); }
  // Sees every store the processor makes to RAM, just before it is made (null: none).
  // While one is set no page is written directly, so the pages must be described again.
  using StoreObserver = std::function<void(std::uint32_t address, unsigned width, std::uint32_t value)>;
  void observe_stores(StoreObserver f) { store_observer_ = std::move(f); }
  // Told of each data access that nothing answers (the core takes a data abort).
  void on_abort(std::function<void(std::uint32_t address, bool write)> f) { abort_ = std::move(f); }

  cpu::Page describe(std::uint32_t index) override;
  bool read(std::uint32_t address, unsigned width, cpu::Access kind, Cycles now, std::uint32_t& value,
            Cycles& cycles) override;
  bool write(std::uint32_t address, unsigned width, cpu::Access kind, Cycles now, std::uint32_t value,
             Cycles& cycles) override;
  // Memory is steady between the core's own stores; a device register as its table says.
  bool stable(std::uint32_t address, unsigned width) override;
  bool peek(std::uint32_t address, unsigned width, std::uint32_t& value) override;
  bool written_from_outside() override;

 private:
  std::uint32_t pc() const { return pc_ ? pc_() : 0; }
  // A fetch from where no memory answers, or a read beyond the decoded space: reported,
  // out of the polled read's way; false.
  [[gnu::cold, gnu::noinline]] bool read_aborts(std::uint32_t address, bool fetch);
  // The controller's timing for the megabyte of `address`, in the register space or the
  // banks below the SDRAM's: which timing holds there depends on the address alone (only
  // banks 6 and 7 move with BANKSIZE) and its costs change in place, so it is looked up
  // once per megabyte and read live after.
  const RegionTiming& bus_timing(std::uint32_t address) {
    const RegionTiming*& t = bus_timing_[(address - MemoryMap::kSfrBase) >> 20];
    if (!t) t = &timing_.megabyte_timing(address & ~0xfffffu);
    return *t;
  }

  Memory& memory_;
  Bus& bus_;
  const BusTiming& timing_;
  Diagnostics& diag_;
  StoreCheck& stores_;
  std::function<std::uint32_t()> pc_;
  std::function<void(std::uint32_t, bool)> abort_;
  std::function<void()> timing_changed_;
  StoreObserver store_observer_;
  std::uint32_t generation_ = ~0u;
  std::uint64_t handed_out_seen_ = ~0ull;
  const RegionTiming* bus_timing_[(MemoryMap::kDevicesEnd - MemoryMap::kSfrBase) >> 20] = {};
};

}  // namespace sim
