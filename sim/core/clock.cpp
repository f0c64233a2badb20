#include "sim/core/clock.h"

#include <cassert>
#include <numeric>

namespace sim {

void Clock::set_hz(std::uint32_t hz, Cycles now) {
  if (hz == hz_ || hz == 0) return;
  epoch_picos_ = picos_at(now);
  epoch_cycle_ = now;
  hz_ = hz;
  reduce();
}

void Clock::reduce() {
  const std::uint64_t g = std::gcd(kPicosPerSecond, std::uint64_t{hz_});
  picos_per_step_ = kPicosPerSecond / g;
  cycles_per_step_ = hz_ / g;
  small_ = cycles_per_step_ != 0 && picos_per_step_ <= ~std::uint64_t{0} / (cycles_per_step_ + 1);
}

Picos Clock::picos_at(Cycles c) const {
  assert(c >= epoch_cycle_);
  if (small_) {
    // elapsed * P / H as (q H + r) P / H = q P + r P / H, with r P below P H.
    const std::uint64_t n = (c - epoch_cycle_).count();
    if (cycles_per_step_ == 1) return epoch_picos_ + Picos(n * picos_per_step_);  // a whole cycle: no division
    const std::uint64_t q = n / cycles_per_step_, r = n % cycles_per_step_;
    return epoch_picos_ + Picos(q * picos_per_step_ + r * picos_per_step_ / cycles_per_step_);
  }
  const unsigned __int128 elapsed = (c - epoch_cycle_).count();
  return epoch_picos_ + Picos(static_cast<std::uint64_t>(elapsed * kPicosPerSecond / hz_));
}

Cycles Clock::cycle_at_picos(Picos picos) const {
  if (picos <= epoch_picos_) return epoch_cycle_;
  if (small_) {
    // ceil(span * H / P) the same way, with span = q P + r.
    const std::uint64_t n = (picos - epoch_picos_).count();
    const std::uint64_t q = n / picos_per_step_, r = n % picos_per_step_;
    return epoch_cycle_ + Cycles(q * cycles_per_step_ + (r * cycles_per_step_ + picos_per_step_ - 1) / picos_per_step_);
  }
  const unsigned __int128 span = (picos - epoch_picos_).count();
  return epoch_cycle_ + Cycles(static_cast<std::uint64_t>((span * hz_ + kPicosPerSecond - 1) / kPicosPerSecond));
}

Cycles Clock::cycles_for_seconds(double seconds) const {
  if (seconds <= 0) return Cycles{};
  return Cycles(static_cast<std::uint64_t>(seconds * hz_ + 0.5));
}

}  // namespace sim
