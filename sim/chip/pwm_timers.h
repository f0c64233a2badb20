// The six PWM timers (window 0x01d50000). Wires in: MCLK and the PWM clock gate
// (CLKCON bit 3). Wires out: the TIMER0..5 interrupt requests, a pulse each time a
// timer's count reaches zero (latched in INTPND whatever INTMSK says).
//
// Timer n ticks once every (prescaler + 1) × divider MCLK cycles: the prescaler is
// TCFG0 bits 7..0 for timers 0 and 1, 15..8 for 2 and 3, 23..16 for 4 and 5; the
// divider is TCFG1 bits 4n+3..4n: 0 = 1/2, 1 = 1/4, 2 = 1/8, 3 = 1/16, 01xx = 1/32
// (on timers 4 and 5, 01xx selects an external clock input instead, not modelled:
// such a timer stands still, with a report). TCON holds each timer's start,
// manual-update, output-inverter and auto-reload bits (timer 0 at bits 0..3, timer 1
// at 8..11, 2 at 12..15, 3 at 16..19, 4 at 20..23; timer 5 start 24, update 25,
// auto-reload 26). A manual update loads TCNTBn into the count, which holds while
// the bit stays set; a started timer counts down one per tick, requests its
// interrupt when the count reaches 0, and then stops there (one-shot) or, on the
// next tick, reloads from TCNTBn (auto-reload: a period of TCNTBn + 1 ticks).
// Clearing the start bit, or the clock gate going off, holds the count where it is.
// TCNTOn is computed from emulated time when read; every write folds the counts
// reached so far, at their last tick, under the settings they were counted with.
//
// Not modelled: the TOUT0..4 outputs (compare buffers, inverters and dead zone are
// stored only), the DMA request mode of TCFG1, the external clock inputs.
#pragma once
#include "sim/core/device.h"
#include "sim/core/scheduler.h"
#include "sim/core/wire.h"

namespace sim {

struct PwmTimersState {
  std::uint32_t reg[20];
  std::uint32_t count[6];  // each timer's count at its `since`
  Cycles since[6];         // a tick boundary (or the instant counting was last held)
  bool clock_on;           // the PWM clock gate as last seen
};

class PwmTimers : public DeviceWithState<PwmTimersState> {
 public:
  static constexpr std::uint32_t kBase = 0x01d50000;
  static constexpr int kTimers = 6;

  PwmTimers(Scheduler& sched, Diagnostics& diag);
  Input& clock_gate() { return clock_; }

  std::uint32_t count(int timer) const;                       // TCNTOn now
  Pulse& interrupt(int timer) { return zero_pulse_[timer]; }  // the TIMERn request

 protected:
  std::uint32_t on_read(int index) override;
  void on_write(int index, std::uint32_t before) override;
  void reset_state() override;

 private:
  struct Settings {
    std::uint32_t tcfg0, tcfg1, tcon, tcntb[kTimers];
    bool clock_on;
  };
  Settings settings() const;
  Cycles tick(int timer, const Settings& c) const;  // 0: the timer has no clock
  bool counting(int timer, const Settings& c) const;
  std::uint32_t after_ticks(int timer, std::uint64_t ticks, const Settings& c) const;
  void fold(int timer, const Settings& before);
  void schedule(int timer);
  void reached_zero(int timer);
  void clock_gate_changed();  // the timers hold or go on counting

  Scheduler& sched_;
  Input clock_;
  Scheduler::EventId zero_[kTimers];
  Pulse zero_pulse_[kTimers];
};

}  // namespace sim
