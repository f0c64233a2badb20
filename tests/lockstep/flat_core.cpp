/*
 * Runs the core on a flat buffer with this class as its bus, so that step() executes once and has
 * lockstep_ judge the result immediately.
 */
#include "tests/lockstep/flat_core.h"

#include <cstring>

namespace test::lockstep {

FlatCore::FlatCore() : ram_(kRamSize), core_(*this, now_, deadline_) {
  lockstep_.reference().map_memory(0, kRamSize, ram_.data(), true);
}

void FlatCore::step() {
  core_.step();
  lockstep_.after(core_);
}

sim::cpu::Page FlatCore::describe(std::uint32_t index) {
  sim::cpu::Page p;
  // Pages are 1 MB, so indices 0 to 7 cover the 8 MB; others return a default Page.
  if (index < kRamSize >> 20) {
    p.host = ram_.data() + (index << 20);
    p.size = 1u << 20;
    p.writable = false;  // stores come through write()
  }
  return p;
}

bool FlatCore::read(std::uint32_t, unsigned, sim::cpu::Access, sim::cpu::Cycles, std::uint32_t& value,
                    sim::cpu::Cycles& cycles) {
  cycles += sim::Cycles{1};
  value = 0;
  return false;
}

bool FlatCore::write(std::uint32_t address, unsigned width, sim::cpu::Access, sim::cpu::Cycles, std::uint32_t value,
                     sim::cpu::Cycles& cycles) {
  cycles += sim::Cycles{1};
  // Subtracting avoids wraparound: a 4-byte store at 0x7ffffe has 2 bytes left and is refused.
  if (address >= kRamSize || kRamSize - address < width) return false;
  lockstep_.core_stores(address, width, value);
  std::memcpy(ram_.data() + address, &value, width);  // little-endian host, as the board's memory
  return true;
}

}  // namespace test::lockstep
