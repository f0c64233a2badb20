/*
 * Runs six down-counters without any work per tick: a timer is a stored count plus the cycle at
 * which that count held, and later values come from dividing the elapsed time. A scheduler event
 * per timer marks its next zero and fires the interrupt pulse. A change of settings first folds
 * the elapsed ticks into the stored counts under the old settings, then takes effect, then
 * reschedules; register writes and the clock gate both keep that order.
 */
#include "sim/chip/pwm_timers.h"

#include <array>
#include <string_view>

namespace sim {

namespace {
SIM_FIELDS(kTcfg0, (PRESCALER, 0, 8, 0, Access::ReadWrite, 3), (DEAD_ZONE, 24, 8));  // one per pair
SIM_FIELDS(kTcfg1, (MUX, 0, 4, 0, Access::ReadWrite, PwmTimers::kTimers), (DMA_MODE, 24, 4));
SIM_FIELDS(kTcon,
    (START0, 0),   (UPDATE0, 1),  (INVERT0, 2),  (RELOAD0, 3),  (DEAD_ZONE, 4), (START1, 8),
    (UPDATE1, 9),  (INVERT1, 10), (RELOAD1, 11), (START2, 12),  (UPDATE2, 13),  (INVERT2, 14),
    (RELOAD2, 15), (START3, 16),  (UPDATE3, 17), (INVERT3, 18), (RELOAD3, 19),  (START4, 20),
    (UPDATE4, 21), (INVERT4, 22), (RELOAD4, 23), (START5, 24),  (UPDATE5, 25),  (RELOAD5, 26));
SIM_REGISTERS(kPwmTimersRegisters,
    (TCFG0, 0x00, kTcfg0, Access::ReadWrite, Reads::Steady),
    (TCFG1, 0x04, kTcfg1, Access::ReadWrite, Reads::Steady),
    (TCON, 0x08, kTcon, Access::ReadWrite, Reads::Steady),
    (TCNTB0, 0x0c, Number{16}, Access::ReadWrite, Reads::Steady),
    (TCMPB0, 0x10, Number{16}, Access::ReadWrite, Reads::Steady),
    (TCNTO0, 0x14, Number{16}, Access::ReadOnly),
    (TCNTB1, 0x18, Number{16}, Access::ReadWrite, Reads::Steady),
    (TCMPB1, 0x1c, Number{16}, Access::ReadWrite, Reads::Steady),
    (TCNTO1, 0x20, Number{16}, Access::ReadOnly),
    (TCNTB2, 0x24, Number{16}, Access::ReadWrite, Reads::Steady),
    (TCMPB2, 0x28, Number{16}, Access::ReadWrite, Reads::Steady),
    (TCNTO2, 0x2c, Number{16}, Access::ReadOnly),
    (TCNTB3, 0x30, Number{16}, Access::ReadWrite, Reads::Steady),
    (TCMPB3, 0x34, Number{16}, Access::ReadWrite, Reads::Steady),
    (TCNTO3, 0x38, Number{16}, Access::ReadOnly),
    (TCNTB4, 0x3c, Number{16}, Access::ReadWrite, Reads::Steady),
    (TCMPB4, 0x40, Number{16}, Access::ReadWrite, Reads::Steady),
    (TCNTO4, 0x44, Number{16}, Access::ReadOnly),
    (TCNTB5, 0x48, Number{16}, Access::ReadWrite, Reads::Steady),
    (TCNTO5, 0x4c, Number{16}, Access::ReadOnly));
// Each timer's register, or its bit in TCON, named `prefix` and its number.
consteval std::array<int, PwmTimers::kTimers> per_timer_register(std::string_view prefix) {
  std::array<int, PwmTimers::kTimers> out{};
  for (int n = 0; n < PwmTimers::kTimers; ++n)
    out[n] = register_index(kPwmTimersRegisters, NameOf(prefix, '0' + n).text);
  return out;
}
// TCON has no even step between timers: timer 1 starts at bit 8, not 4, and timer 5 has no
// inverter, so its reload is bit 26. Lookup by name copes with both.
consteval std::array<FieldRef, PwmTimers::kTimers> per_timer_bit(std::string_view prefix) {
  std::array<FieldRef, PwmTimers::kTimers> out{};
  for (int n = 0; n < PwmTimers::kTimers; ++n)
    out[n] = field_of(kPwmTimersRegisters, TCON, NameOf(prefix, '0' + n).text);
  return out;
}
constexpr auto kCountBuffer = per_timer_register("TCNTB"), kCountObservation = per_timer_register("TCNTO");
constexpr auto kStart = per_timer_bit("START"), kUpdate = per_timer_bit("UPDATE"), kReload = per_timer_bit("RELOAD");
}  // namespace

PwmTimers::PwmTimers(Scheduler& sched, Diagnostics& diag)
    : DeviceWithState("pwm_timers", kBase, 0x50, kPwmTimersRegisters, diag),
      sched_(sched),
      clock_(false, [this](bool) { clock_gate_changed(); }) {
  for (int n = 0; n < kTimers; ++n)
    zero_[n] = sched.add("timer " + std::to_string(n) + " reaches zero", [this, n] { reached_zero(n); });
}

PwmTimers::Settings PwmTimers::settings() const {
  Settings c{s.reg[TCFG0], s.reg[TCFG1], s.reg[TCON], {}, s.clock_on};
  for (int n = 0; n < kTimers; ++n) c.tcntb[n] = s.reg[kCountBuffer[n]];
  return c;
}

// With a prescaler field of 24 and a mux of 1, a tick is 25 × 4 = 100 cycles. Callers divide by
// the result only after counting() has ruled out zero.
Cycles PwmTimers::tick(int n, const Settings& c) const {
  const std::uint64_t prescaler = TCFG0.PRESCALER.get(c.tcfg0, static_cast<unsigned>(n / 2)) + 1;
  const std::uint32_t mux = TCFG1.MUX.get(c.tcfg1, static_cast<unsigned>(n));
  if (mux & 4) return Cycles{n >= 4 ? 0 : prescaler * 32};
  return Cycles{prescaler * (std::uint64_t{2} << (mux & 3))};
}

bool PwmTimers::counting(int n, const Settings& c) const {
  return c.clock_on && kStart[n].get(c.tcon) && !kUpdate[n].get(c.tcon) && tick(n, c) != Cycles{};
}

// The reload takes a tick of its own, hence the - 1 and the modulus of reload + 1. With 2 held and
// TCNTB 3, ticks 1 to 7 give 1, 0, 3, 2, 1, 0, 3.
std::uint32_t PwmTimers::after_ticks(int n, std::uint64_t k, const Settings& c) const {
  const std::uint32_t held = s.count[n];
  if (k <= held) return held - static_cast<std::uint32_t>(k);
  if (!kReload[n].get(c.tcon)) return 0;
  const std::uint64_t reload = c.tcntb[n];
  return static_cast<std::uint32_t>(reload - (k - held - 1) % (reload + 1));
}

std::uint32_t PwmTimers::count(int n) const {
  const Settings c = settings();
  if (!counting(n, c)) return s.count[n];
  return after_ticks(n, (sched_.now() - s.since[n]) / tick(n, c), c);
}

// While a timer is held, `since` moves up to now, so the idle time is never counted later.
void PwmTimers::fold(int n, const Settings& before) {
  if (!counting(n, before)) {
    s.since[n] = sched_.now();
    return;
  }
  const Cycles t = tick(n, before);
  const std::uint64_t k = (sched_.now() - s.since[n]) / t;
  s.count[n] = after_ticks(n, k, before);
  // Advances by whole ticks and keeps the remainder: at 100 cycles a tick, 250 elapsed cycles move
  // `since` by 200, and the other 50 count towards the next tick. Using now instead would slow the
  // timer at each write.
  s.since[n] += k * t;
}

// Relies on `count` and `since` being folded already. From a count of 0, auto-reload needs one
// tick to load and TCNTB more to run down: TCNTB 3 gives 4 ticks.
void PwmTimers::schedule(int n) {
  const Settings c = settings();
  if (!counting(n, c)) {
    sched_.cancel(zero_[n]);
    return;
  }
  const Cycles t = tick(n, c);
  if (s.count[n] > 0)
    sched_.schedule(zero_[n], s.since[n] + s.count[n] * t);
  else if (kReload[n].get(c.tcon))
    sched_.schedule(zero_[n], s.since[n] + (std::uint64_t{c.tcntb[n]} + 1) * t);
  else
    sched_.cancel(zero_[n]);
}

void PwmTimers::reached_zero(int n) {
  s.count[n] = 0;
  // The event's own time, not now, keeps a late dispatch from stretching the period.
  s.since[n] = sched_.event_time();
  schedule(n);
  // Fired last, so a listener that reads or writes the timer finds the new count and the next
  // event in place.
  zero_pulse_[n].fire();
}

std::uint32_t PwmTimers::on_read(int index) {
  for (int n = 0; n < kTimers; ++n)
    if (index == kCountObservation[n]) return count(n);
  return s.reg[index];
}

void PwmTimers::on_write(int index, std::uint32_t before) {
  // The register already holds the new value here, so the old settings are rebuilt by putting
  // `before` back. The old TCNTB matters too: a reload that has already happened used it.
  Settings old = settings();
  if (index == TCFG0) old.tcfg0 = before;
  if (index == TCFG1) old.tcfg1 = before;
  if (index == TCON) old.tcon = before;
  for (int n = 0; n < kTimers; ++n)
    if (index == kCountBuffer[n]) old.tcntb[n] = before;
  // One write can affect several timers, as TCFG0, TCFG1 and TCON are shared, so all are folded.
  for (int n = 0; n < kTimers; ++n) fold(n, old);

  const Settings now = settings();
  for (int n = 0; n < kTimers; ++n) {
    // The load happens on the TCON write itself; a later TCNTB write with the update bit still set
    // leaves the count alone.
    if (index == TCON && kUpdate[n].get(now.tcon)) s.count[n] = now.tcntb[n];
    if (kStart[n].get(now.tcon) && tick(n, now) == Cycles{})
      diag().report("pwm:tclk" + std::to_string(n),
                    "timer " + std::to_string(n) +
                        ": TCFG1 selects an external clock input, which is not modelled; the timer stands still");
    schedule(n);
  }
}

void PwmTimers::clock_gate_changed() {
  // s.clock_on still has the previous level at this point, while clock_ has the new one; folding
  // after the assignment would count or lose the wrong stretch.
  const Settings old = settings();
  for (int n = 0; n < kTimers; ++n) fold(n, old);
  s.clock_on = clock_.level();
  for (int n = 0; n < kTimers; ++n) schedule(n);
}

void PwmTimers::reset_state() {
  s.clock_on = clock_.level();
  for (int n = 0; n < kTimers; ++n) {
    s.since[n] = sched_.now();
    sched_.cancel(zero_[n]);
  }
}

}  // namespace sim
