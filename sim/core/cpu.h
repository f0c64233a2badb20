// The board's processor: the ARM7TDMI core (sim/cpu) on the board's bus. CpuBus is
// the core's view of the board: the memories it reaches directly, page by page, each
// access timed by the memory controller for the bank it falls in, and everything
// else through the bus to the devices. An access beyond the decoded space (from
// kDecodedEnd up) is an abort; a store to flash is reported and ignored, as the
// board's flash ignores it.
#pragma once
#include <functional>

#include "sim/core/bus.h"
#include "sim/core/diagnostics.h"
#include "sim/core/memory.h"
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

class CpuBus : public cpu::CoreBus {
 public:
  // Processor cycles of one access of `width` bytes at `address`, sequential or not.
  using Timing = std::function<Cycles(std::uint32_t address, unsigned width, bool sequential)>;

  CpuBus(Memory& memory, Bus& bus, Diagnostics& diag, Timing timing)
      : memory_(memory), bus_(bus), diag_(diag), timing_(std::move(timing)) {}
  // Where reports take the accessing instruction's address from.
  void set_pc_source(std::function<std::uint32_t()> pc) { pc_ = std::move(pc); }

  cpu::Page describe(std::uint32_t index) override;
  bool read(std::uint32_t address, unsigned width, cpu::Access kind, Cycles now, std::uint32_t& value,
            Cycles& cycles) override;
  bool write(std::uint32_t address, unsigned width, cpu::Access kind, Cycles now, std::uint32_t value,
             Cycles& cycles) override;

 private:
  std::uint32_t pc() const { return pc_ ? pc_() : 0; }

  Memory& memory_;
  Bus& bus_;
  Diagnostics& diag_;
  Timing timing_;
  std::function<std::uint32_t()> pc_;
};

}  // namespace sim
