#include "sim/chip/watchdog.h"

#include <algorithm>

namespace sim {

namespace {
enum { WTCON, WTDAT, WTCNT };
constexpr Register kRegisters[] = {
    {"WTCON", 0x00, 0x8021, Access::ReadWrite, 0xff3d, 4, Reads::Steady},
    {"WTDAT", 0x04, 0x8000, Access::ReadWrite, 0xffff, 4, Reads::Steady},
    {"WTCNT", 0x08, 0x8000, Access::ReadWrite, 0xffff},  // reads the live count
};
constexpr std::uint32_t kEnable = 1u << 5, kInterrupt = 1u << 2, kReset = 1u << 0;

// MCLK cycles per count.
Cycles tick(std::uint32_t wtcon) {
  return Cycles{((wtcon >> 8) & 0xff) + 1} * (16u << ((wtcon >> 3) & 3));
}
}  // namespace

Watchdog::Watchdog(Scheduler& sched, Diagnostics& diag)
    : DeviceWithState("watchdog", kBase, 0x0c, kRegisters, diag), sched_(sched) {
  expiry_ = sched.add("watchdog time-out", [this] { expired(); });
}

std::uint32_t Watchdog::count_under(std::uint32_t wtcon) const {
  if (!(wtcon & kEnable)) return s.reg[WTCNT];
  const Cycles ticks = (sched_.now() - s.since) / tick(wtcon);
  return ticks >= s.reg[WTCNT] ? 0 : s.reg[WTCNT] - static_cast<std::uint32_t>(ticks);
}

std::uint32_t Watchdog::count() const { return count_under(s.reg[WTCON]); }

void Watchdog::schedule() {
  if (s.reg[WTCON] & kEnable)
    sched_.schedule(expiry_, s.since + std::max<Cycles>(s.reg[WTCNT], 1) * tick(s.reg[WTCON]));
  else
    sched_.cancel(expiry_);
}

void Watchdog::expired() {
  const std::uint32_t wtcon = s.reg[WTCON];
  s.reg[WTCNT] = s.reg[WTDAT];
  s.since = sched_.event_time();
  schedule();
  if (wtcon & kInterrupt) interrupt_.fire();
  if (wtcon & kReset) reset_request_.fire();
}

std::uint32_t Watchdog::on_read(int index) { return index == WTCNT ? count() : s.reg[index]; }

void Watchdog::on_write(int index, std::uint32_t before) {
  if (index == WTDAT) return;  // used at the next reload
  // The count reached so far, under the settings it was counted with.
  if (index == WTCON) s.reg[WTCNT] = count_under(before);
  s.since = sched_.now();
  schedule();
}

void Watchdog::reset_state() {
  s.since = sched_.now();
  schedule();
}

}  // namespace sim
