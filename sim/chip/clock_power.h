// Clock generator and power management (window 0x01d80000). Wires in: the 8 MHz input
// clock. Wires out: MCLK, the processor clock (PLLCON by Fout = (MDIV + 8) × Fin /
// ((PDIV + 2) × 2^SDIV), or the slow clock Fin / (2 × SLOW_VAL) while CLKSLOW selects
// it), the clock gate of each block (CLKCON), and the idle request (CLKCON bit 2),
// which stops the processor until an interrupt; the bit clears itself on wake-up.
//
// A PLLCON write stalls the processor for LOCKTIME input-clock cycles while the PLL
// locks. Not modelled: STOP mode (taken as IDLE, with a report).
#pragma once
#include "sim/core/device.h"
#include "sim/core/scheduler.h"
#include "sim/core/wire.h"

namespace sim {

namespace clk {
enum Gate : int {
  Idle = 2,
  Pwm = 3,
  Zdma = 4,
  Sio = 5,
  Lcd = 6,
  Bdma = 7,
  Uart0 = 8,
  Uart1 = 9,
  Gpio = 10,
  Rtc = 11,
  Adc = 12,
  Iic = 13,
  Iis = 14
};
inline constexpr int kGates = 15;
inline constexpr std::uint32_t kInputHz = 8'000'000;
// MCLK for a PLLCON value and an input clock.
std::uint32_t pll_output(std::uint32_t pllcon, std::uint32_t fin);
}  // namespace clk

struct ClockPowerState {
  std::uint32_t reg[4];
};

class ClockPower : public DeviceWithState<ClockPowerState> {
 public:
  static constexpr std::uint32_t kBase = 0x01d80000;
  static constexpr int kClkcon = 1;  // CLKCON's row, checked against the table
  ClockPower(Scheduler& sched, Diagnostics& diag);

  std::uint32_t mclk() const;
  bool gate(clk::Gate g) const { return (s.reg[kClkcon] >> g) & 1; }
  bool idle() const { return gate(clk::Idle); }
  void wake();  // an interrupt request ends idle mode

  // Each block's clock: high while its CLKCON bit is set.
  Wire& gate_line(clk::Gate g) { return gates_[g]; }
  // A CLKCON write that leaves the idle bit set: the processor stops until an interrupt.
  Pulse& idle_request() { return idle_request_; }

 protected:
  void on_write(int index, std::uint32_t before) override;
  void reset_state() override { hold_gates(); }
  void after_restore() override { hold_gates(); }
  void update() override;

 private:
  void hold_gates();

  Scheduler& sched_;
  Wire gates_[clk::kGates];
  Pulse idle_request_;
};

}  // namespace sim
