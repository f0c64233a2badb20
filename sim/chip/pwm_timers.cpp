#include "sim/chip/pwm_timers.h"

namespace sim {

namespace {
enum { TCFG0, TCFG1, TCON, TCNTB0, TCMPB0, TCNTO0, TCNTB1, TCMPB1, TCNTO1, TCNTB2, TCMPB2, TCNTO2,
       TCNTB3, TCMPB3, TCNTO3, TCNTB4, TCMPB4, TCNTO4, TCNTB5, TCNTO5 };
constexpr Register kRegisters[] = {
    {"TCFG0", 0x00, 0, Access::ReadWrite, 0xffffffff, 4, Reads::Steady},
    {"TCFG1", 0x04, 0, Access::ReadWrite, 0x0fffffff, 4, Reads::Steady},
    {"TCON", 0x08, 0, Access::ReadWrite, 0x07ffff1f, 4, Reads::Steady},
    {"TCNTB0", 0x0c, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady}, {"TCMPB0", 0x10, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady},
    {"TCNTO0", 0x14, 0, Access::ReadOnly, 0xffff},
    {"TCNTB1", 0x18, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady}, {"TCMPB1", 0x1c, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady},
    {"TCNTO1", 0x20, 0, Access::ReadOnly, 0xffff},
    {"TCNTB2", 0x24, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady}, {"TCMPB2", 0x28, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady},
    {"TCNTO2", 0x2c, 0, Access::ReadOnly, 0xffff},
    {"TCNTB3", 0x30, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady}, {"TCMPB3", 0x34, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady},
    {"TCNTO3", 0x38, 0, Access::ReadOnly, 0xffff},
    {"TCNTB4", 0x3c, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady}, {"TCMPB4", 0x40, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady},
    {"TCNTO4", 0x44, 0, Access::ReadOnly, 0xffff},
    {"TCNTB5", 0x48, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady},
    {"TCNTO5", 0x4c, 0, Access::ReadOnly, 0xffff},
};
constexpr int kCountBuffer[PwmTimers::kTimers] = {TCNTB0, TCNTB1, TCNTB2, TCNTB3, TCNTB4, TCNTB5};
constexpr int kCountObservation[PwmTimers::kTimers] = {TCNTO0, TCNTO1, TCNTO2, TCNTO3, TCNTO4, TCNTO5};
constexpr int kTconShift[PwmTimers::kTimers] = {0, 8, 12, 16, 20, 24};
constexpr std::uint32_t kStart = 1, kUpdate = 2;
std::uint32_t auto_reload_bit(int timer) { return timer == 5 ? 4u : 8u; }
}  // namespace

PwmTimers::PwmTimers(Scheduler& sched, Wire& clock, Diagnostics& diag)
    : DeviceWithState("pwm_timers", kBase, 0x50, kRegisters, diag), sched_(sched), clock_(clock) {
  clock.on_change([this](bool) { clock_gate_changed(); });
  for (int n = 0; n < kTimers; ++n)
    zero_[n] = sched.add("timer " + std::to_string(n) + " reaches zero", [this, n] { reached_zero(n); });
}

PwmTimers::Settings PwmTimers::settings() const {
  Settings c{s.reg[TCFG0], s.reg[TCFG1], s.reg[TCON], {}, s.clock_on};
  for (int n = 0; n < kTimers; ++n) c.tcntb[n] = s.reg[kCountBuffer[n]];
  return c;
}

Cycles PwmTimers::tick(int n, const Settings& c) const {
  const Cycles prescaler = ((c.tcfg0 >> (8 * (n / 2))) & 0xff) + 1;
  const std::uint32_t mux = (c.tcfg1 >> (4 * n)) & 0xf;
  if (mux & 4) return n >= 4 ? 0 : prescaler * 32;
  return prescaler * (Cycles{2} << (mux & 3));
}

bool PwmTimers::counting(int n, const Settings& c) const {
  const std::uint32_t bits = c.tcon >> kTconShift[n];
  return c.clock_on && (bits & kStart) && !(bits & kUpdate) && tick(n, c) != 0;
}

std::uint32_t PwmTimers::after_ticks(int n, Cycles k, const Settings& c) const {
  const std::uint32_t held = s.count[n];
  if (k <= held) return held - static_cast<std::uint32_t>(k);
  if (!((c.tcon >> kTconShift[n]) & auto_reload_bit(n))) return 0;
  const Cycles reload = c.tcntb[n];
  return static_cast<std::uint32_t>(reload - (k - held - 1) % (reload + 1));
}

std::uint32_t PwmTimers::count(int n) const {
  const Settings c = settings();
  if (!counting(n, c)) return s.count[n];
  return after_ticks(n, (sched_.now() - s.since[n]) / tick(n, c), c);
}

void PwmTimers::fold(int n, const Settings& before) {
  if (!counting(n, before)) {
    s.since[n] = sched_.now();
    return;
  }
  const Cycles t = tick(n, before);
  const Cycles k = (sched_.now() - s.since[n]) / t;
  s.count[n] = after_ticks(n, k, before);
  s.since[n] += k * t;
}

void PwmTimers::schedule(int n) {
  const Settings c = settings();
  if (!counting(n, c)) {
    sched_.cancel(zero_[n]);
    return;
  }
  const Cycles t = tick(n, c);
  if (s.count[n] > 0)
    sched_.schedule(zero_[n], s.since[n] + s.count[n] * t);
  else if ((c.tcon >> kTconShift[n]) & auto_reload_bit(n))
    sched_.schedule(zero_[n], s.since[n] + (Cycles{c.tcntb[n]} + 1) * t);
  else
    sched_.cancel(zero_[n]);
}

void PwmTimers::reached_zero(int n) {
  s.count[n] = 0;
  s.since[n] = sched_.event_time();
  schedule(n);
  zero_pulse_[n].fire();
}

std::uint32_t PwmTimers::on_read(int index) {
  for (int n = 0; n < kTimers; ++n)
    if (index == kCountObservation[n]) return count(n);
  return s.reg[index];
}

void PwmTimers::on_write(int index, std::uint32_t before) {
  Settings old = settings();
  if (index == TCFG0) old.tcfg0 = before;
  if (index == TCFG1) old.tcfg1 = before;
  if (index == TCON) old.tcon = before;
  for (int n = 0; n < kTimers; ++n)
    if (index == kCountBuffer[n]) old.tcntb[n] = before;
  for (int n = 0; n < kTimers; ++n) fold(n, old);

  const Settings now = settings();
  for (int n = 0; n < kTimers; ++n) {
    const std::uint32_t bits = now.tcon >> kTconShift[n];
    if (index == TCON && (bits & kUpdate)) s.count[n] = now.tcntb[n];
    if ((bits & kStart) && tick(n, now) == 0)
      diag().report("pwm:tclk" + std::to_string(n),
                    "timer " + std::to_string(n) +
                        ": TCFG1 selects an external clock input, which is not modelled; the timer stands still");
    schedule(n);
  }
}

void PwmTimers::clock_gate_changed() {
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
