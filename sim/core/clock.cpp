/*
 * Converts between cycles and picoseconds relative to an epoch, the point of the last frequency
 * change.
 */
#include "sim/core/clock.h"

#include <cassert>

namespace sim {

void Clock::set_hz(std::uint32_t hz, Cycles now) {
  // Zero would later be a divisor in picos_at().
  if (hz == hz_ || hz == 0) return;
  // Must run before the epoch cycle and hz_ change, as the time up to now passed at the old rate.
  epoch_picos_ = picos_at(now);
  epoch_cycle_ = now;
  hz_ = hz;
}

Picos Clock::picos_at(Cycles c) const {
  assert(c >= epoch_cycle_);
  // The product with picoseconds per second outgrows 64 bits after some 18 million cycles.
  const unsigned __int128 elapsed = (c - epoch_cycle_).count();
  return epoch_picos_ + Picos(static_cast<std::uint64_t>(elapsed * kPicosPerSecond / hz_));
}

Cycles Clock::cycle_at_picos(Picos picos) const {
  if (picos <= epoch_picos_) return epoch_cycle_;
  const unsigned __int128 span = (picos - epoch_picos_).count();
  // Rounds up where picos_at() rounds down, so a cycle survives the round trip: at 3 Hz, cycle 1
  // is 333333333333 ps and converts back to 1, while one picosecond more gives 2.
  return epoch_cycle_ + Cycles(static_cast<std::uint64_t>((span * hz_ + kPicosPerSecond - 1) / kPicosPerSecond));
}

Cycles Clock::cycles_for_seconds(double seconds) const {
  if (seconds <= 0) return Cycles{};
  return Cycles(static_cast<std::uint64_t>(seconds * hz_ + 0.5));
}

}  // namespace sim
