// Watchdog timer (window 0x01d30000). Wires in: MCLK. Wires out: the WDT interrupt
// request (a pulse at each time-out) and the board's reset line.
//
// While WTCON bit 5 is set WTCNT counts down once every (prescaler + 1) × division
// MCLK cycles (prescaler in bits 15..8, division 16, 32, 64 or 128 by bits 4..3); it
// reaches zero after as many ticks as it held, and then, if bit 2 is set, the WDT
// interrupt is requested, if bit 0 is set the board is reset, and the count reloads
// from WTDAT and goes on (a reload of 0 times out again after one tick). The count is
// computed from emulated time when read; a write to WTCON or WTCNT starts a new tick
// from that instant. Out of reset the watchdog runs with reset enabled, as on the chip.
// Not modelled: the length of the reset pulse (the board resets at the time-out).
#pragma once
#include "sim/core/device.h"
#include "sim/core/scheduler.h"
#include "sim/core/wire.h"

namespace sim {

struct WatchdogState {
  std::uint32_t reg[3];
  Cycles since;  // the cycle WTCNT held its stored value at
};

class Watchdog : public DeviceWithState<WatchdogState> {
 public:
  static constexpr std::uint32_t kBase = 0x01d30000;
  Watchdog(Scheduler& sched, Diagnostics& diag);

  Pulse& interrupt() { return interrupt_; }          // the WDT request
  Pulse& reset_request() { return reset_request_; }  // the board's reset line
  std::uint32_t count() const;                       // WTCNT now

 protected:
  std::uint32_t on_read(int index) override;
  void on_write(int index, std::uint32_t before) override;
  void reset_state() override;

 private:
  std::uint32_t count_under(std::uint32_t wtcon) const;
  void schedule();
  void expired();

  Scheduler& sched_;
  Scheduler::EventId expiry_;
  Pulse interrupt_, reset_request_;
};

}  // namespace sim
