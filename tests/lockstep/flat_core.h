// The ARM7TDMI core alone on a flat RAM at address 0, with the reference on the same
// bytes: every store the core makes goes through the bus and is reported to the
// lockstep comparison before it is made; loads and fetches read the RAM directly.
// Outside the RAM nothing answers (the core takes an abort, the reference stops on an
// unmapped access). One access costs one cycle.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/cpu/arm7tdmi.h"
#include "tests/lockstep/lockstep.h"

namespace test::lockstep {

class FlatCore : private sim::cpu::CoreBus {
 public:
  static constexpr std::uint32_t kRamSize = 8u << 20;

  FlatCore();
  sim::cpu::Arm7tdmi& core() { return core_; }
  Lockstep& lockstep() { return lockstep_; }
  std::uint8_t* ram() { return ram_.data(); }

  // One instruction (or exception entry) on the core, then judged against the reference.
  void step();

 private:
  sim::cpu::Page describe(std::uint32_t index) override;
  bool read(std::uint32_t address, unsigned width, sim::cpu::Access kind, sim::cpu::Cycles now, std::uint32_t& value,
            sim::cpu::Cycles& cycles) override;
  bool write(std::uint32_t address, unsigned width, sim::cpu::Access kind, sim::cpu::Cycles now, std::uint32_t value,
             sim::cpu::Cycles& cycles) override;

  std::vector<std::uint8_t> ram_;
  sim::cpu::Cycles now_, deadline_;
  sim::cpu::Arm7tdmi core_;
  Lockstep lockstep_;
};

}  // namespace test::lockstep
