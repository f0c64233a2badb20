// How many MCLK cycles a processor access takes on the board's buses. The chip's memory
// controller answers from its registers; the CPU's bus glue asks through this and knows
// no chip block.
#pragma once
#include <cassert>
#include <cstdint>

#include "sim/core/types.h"

namespace sim {

// The cost of the accesses to one region of the address space.
struct RegionTiming {
  Cycles n[3] = {Cycles{1}, Cycles{1}, Cycles{1}};  // non-sequential byte, halfword, word
  Cycles s[3] = {Cycles{1}, Cycles{1}, Cycles{1}};  // sequential
  // A sequential access at a multiple of this many bytes opens a new ROM page or SDRAM
  // row and costs as a non-sequential one (0: no such boundary).
  std::uint32_t boundary = 0;

  Cycles cycles(std::uint32_t address, unsigned width, bool sequential) const {
    assert(width == 1 || width == 2 || width == 4);
    const unsigned i = width >> 1;
    return sequential && (boundary == 0 || address % boundary != 0) ? s[i] : n[i];
  }
};

class BusTiming {
 public:
  // MCLK cycles that one processor access of `width` bytes (1, 2, 4) at `address`
  // takes, sequential (the next address of a burst the core announces as S) or not (N).
  virtual Cycles access_cycles(std::uint32_t address, unsigned width, bool sequential) const = 0;
  // The cost of every access in the megabyte at `base` (banks and regions are whole
  // megabytes).
  virtual const RegionTiming& megabyte_timing(std::uint32_t base) const = 0;
  // Changes whenever the costs may have (so a caller may cache them until then).
  virtual std::uint32_t generation() const = 0;

 protected:
  ~BusTiming() = default;
};

}  // namespace sim
