// The board's one emulated clock: processor cycles, and the seconds they add up to
// at the frequency the PLL gives. The frequency may change (the PLL is programmed at
// start-up); seconds are kept exact in picoseconds across every change.
#pragma once
#include "sim/core/types.h"

namespace sim {

class Clock {
 public:
  explicit Clock(std::uint32_t hz) : hz_(hz) { reduce(); }

  std::uint32_t hz() const { return hz_; }
  // Changes the frequency from cycle `now` on.
  void set_hz(std::uint32_t hz, Cycles now);

  // Emulated picoseconds at cycle `c`; `c` must not lie before the last frequency
  // change (earlier cycles ran at another rate).
  Picos picos_at(Cycles c) const;
  double seconds_at(Cycles c) const { return picos_at(c).seconds(); }
  // The first cycle at or after the emulated instant `picos`.
  Cycles cycle_at_picos(Picos picos) const;
  Cycles cycles_for_seconds(double seconds) const;

  struct State {
    std::uint32_t hz;
    Cycles epoch_cycle;
    Picos epoch_picos;
  };
  State save() const { return {hz_, epoch_cycle_, epoch_picos_}; }
  void restore(const State& s) {
    hz_ = s.hz;
    epoch_cycle_ = s.epoch_cycle;
    epoch_picos_ = s.epoch_picos;
    reduce();
  }

 private:
  // Picoseconds a second and the frequency over their greatest common divisor: at the
  // board's frequencies a cycle's picoseconds are then whole, or nearly, and converting
  // needs no 128-bit division.
  void reduce();

  std::uint32_t hz_;
  std::uint64_t picos_per_step_ = 0, cycles_per_step_ = 0;
  bool small_ = false;  // picos_per_step_ * (cycles_per_step_ + 1) fits 64 bits
  Cycles epoch_cycle_;
  Picos epoch_picos_;
};

}  // namespace sim
