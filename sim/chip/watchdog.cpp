/*
 * The count is held as a stored value and the cycle it was valid at, so no event runs per tick. A
 * read subtracts the whole ticks elapsed since then, and one scheduled event marks the time-out.
 * Code that changes the stored count or WTCON moves s.since too and then calls schedule(), because
 * the pending event was computed from the old values.
 */
#include "sim/chip/watchdog.h"

#include <algorithm>

namespace sim {

namespace {
SIM_FIELDS(kWtcon,
    (RESET, 0, 1, 1), (INTERRUPT, 2), (CLOCK_SELECT, 3, 2), (ENABLE, 5, 1, 1), (PRESCALER, 8, 8, 0x80));
SIM_REGISTERS(kWatchdogRegisters,
    (WTCON, 0x00, kWtcon, Access::ReadWrite, Reads::Steady),
    (WTDAT, 0x04, Number{16, 0x8000}, Access::ReadWrite, Reads::Steady),
    (WTCNT, 0x08, Number{16, 0x8000}));  // reads the live count

// MCLK cycles per count.
Cycles tick(std::uint32_t wtcon) {
  // Prescaler 0x80 with clock select 0 gives 129 × 16 = 2064 cycles.
  return Cycles{WTCON.PRESCALER.get(wtcon) + 1} * (16u << WTCON.CLOCK_SELECT.get(wtcon));
}
}  // namespace

Watchdog::Watchdog(Scheduler& sched, Diagnostics& diag)
    : DeviceWithState("watchdog", kBase, 0x0c, kWatchdogRegisters, diag), sched_(sched) {
  expiry_ = sched.add("watchdog time-out", [this] { expired(); });
}

std::uint32_t Watchdog::count_under(std::uint32_t wtcon) const {
  if (!WTCON.ENABLE.get(wtcon)) return s.reg[WTCNT];
  const std::uint64_t ticks = (sched_.now() - s.since) / tick(wtcon);
  // Clamped, so that a read at or past the time-out gives 0 instead of wrapping.
  return ticks >= s.reg[WTCNT] ? 0 : s.reg[WTCNT] - static_cast<std::uint32_t>(ticks);
}

std::uint32_t Watchdog::count() const { return count_under(s.reg[WTCON]); }

void Watchdog::schedule() {
  if (WTCON.ENABLE.get(s.reg[WTCON]))
    sched_.schedule(expiry_, s.since + std::max<std::uint64_t>(s.reg[WTCNT], 1) * tick(s.reg[WTCON]));
  else
    sched_.cancel(expiry_);
}

void Watchdog::expired() {
  const std::uint32_t wtcon = s.reg[WTCON];
  s.reg[WTCNT] = s.reg[WTDAT];
  s.since = sched_.event_time();
  schedule();
  // The pulses come last: a listener that resets the board then acts on the reloaded count, and
  // schedule() cannot undo what it did.
  if (WTCON.INTERRUPT.get(wtcon)) interrupt_.fire();
  if (WTCON.RESET.get(wtcon)) reset_request_.fire();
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
