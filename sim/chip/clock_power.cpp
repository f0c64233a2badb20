/*
 * Turns the clock registers into a processor frequency, a set of block clock gates and an idle
 * request. on_write() handles the effects of a single write (the PLL stall, the gates, idling),
 * while update() carries the frequency from mclk() to the scheduler. The gate wires mirror CLKCON
 * and have to be brought along wherever that register changes, as wake() and hold_gates() do.
 */
#include "sim/chip/clock_power.h"

namespace sim {

namespace {
SIM_FIELDS(kPllcon,
    (SDIV, 0, 2), (RESERVED_2, 2, 2), (PDIV, 4, 6, 0x08), (RESERVED_10, 10, 2), (MDIV, 12, 8, 0x38));
SIM_FIELDS(kClkcon,
    (STOP, 0),        (SL_IDLE, 1),    (IDLE, 2),       (PWMTIMER, 3, 1, 1), (ZDMA, 4, 1, 1),
    (SIO, 5, 1, 1),   (LCDC, 6, 1, 1), (BDMA, 7, 1, 1), (UART0, 8, 1, 1),    (UART1, 9, 1, 1),
    (GPIO, 10, 1, 1), (RTC, 11, 1, 1), (ADC, 12, 1, 1), (IIC, 13, 1, 1),     (IIS, 14, 1, 1));
SIM_FIELDS(kClkslow, (SLOW_VAL, 0, 4, 9), (SLOW_BIT, 4), (PLL_OFF, 5));
SIM_REGISTERS(kClockPowerRegisters,
    (PLLCON, 0x00, kPllcon, Access::ReadWrite, Reads::Steady),
    (CLKCON, 0x04, kClkcon, Access::ReadWrite, Reads::Steady),
    (CLKSLOW, 0x08, kClkslow, Access::ReadWrite, Reads::Steady),
    (LOCKTIME, 0x0c, Number{12, 0xfff}, Access::ReadWrite, Reads::Steady));
static_assert(CLKCON == ClockPower::kClkcon);
// The gates by their bit in CLKCON.
static_assert(CLKCON.IDLE.low == clk::Idle && CLKCON.PWMTIMER.low == clk::Pwm && CLKCON.ZDMA.low == clk::Zdma &&
              CLKCON.SIO.low == clk::Sio && CLKCON.LCDC.low == clk::Lcd && CLKCON.BDMA.low == clk::Bdma &&
              CLKCON.UART0.low == clk::Uart0 && CLKCON.UART1.low == clk::Uart1 && CLKCON.GPIO.low == clk::Gpio &&
              CLKCON.RTC.low == clk::Rtc && CLKCON.ADC.low == clk::Adc && CLKCON.IIC.low == clk::Iic &&
              CLKCON.IIS.low == clk::Iis);
// The blocks hear a CLKCON change in this order.
constexpr clk::Gate kGateOrder[] = {clk::Uart0, clk::Pwm,   clk::Lcd,  clk::Iis, clk::Bdma, clk::Idle, clk::Zdma,
                                    clk::Sio,   clk::Uart1, clk::Gpio, clk::Rtc, clk::Adc,  clk::Iic};
}  // namespace

// MDIV 56, PDIV 8 and SDIV 0 with an 8 MHz input give 64 × 8000000 / 10 = 51.2 MHz. The added 2
// keeps the divisor above 0.
std::uint32_t clk::pll_output(std::uint32_t pllcon, std::uint32_t fin) {
  const std::uint64_t m = PLLCON.MDIV.get(pllcon), p = PLLCON.PDIV.get(pllcon), sdiv = PLLCON.SDIV.get(pllcon);
  return static_cast<std::uint32_t>((m + 8) * fin / ((p + 2) << sdiv));
}

ClockPower::ClockPower(Scheduler& sched, Diagnostics& diag)
    : DeviceWithState("clock_power", kBase, 0x10, kClockPowerRegisters, diag), sched_(sched) {}

// In slow mode a SLOW_VAL of 9 gives 8 MHz / 18 = 444444 Hz, and 0 passes the input clock
// undivided.
std::uint32_t ClockPower::mclk() const {
  if (get(CLKSLOW.SLOW_BIT)) {
    const std::uint32_t div = get(CLKSLOW.SLOW_VAL);
    return div ? clk::kInputHz / (2 * div) : clk::kInputHz;
  }
  return clk::pll_output(s.reg[PLLCON], clk::kInputHz);
}

void ClockPower::wake() {
  put(CLKCON.IDLE, 0);
  gates_[clk::Idle].set(false);
}

void ClockPower::on_write(int index, std::uint32_t before) {
  // Rewriting the same value costs nothing. The wait is converted to the scheduler's present
  // clock: a LOCKTIME of 4095 at 51.2 MHz is 26208 cycles.
  if (index == PLLCON && s.reg[PLLCON] != before) {
    // The processor waits while the PLL locks: LOCKTIME cycles of the input clock.
    sched_.advance(Cycles{std::uint64_t{s.reg[LOCKTIME]} * sched_.clock().hz() / clk::kInputHz});
  }
  // This comes before the gate comparison, so that the idle gate and the idle request below see
  // the substituted bit.
  if (index == CLKCON && get(CLKCON.STOP)) {
    diag().report("stop-mode", "CLKCON STOP mode is not modelled; taken as IDLE");
    put(CLKCON.STOP, 0);
    put(CLKCON.IDLE, 1);
  }
  if (index == CLKCON && s.reg[CLKCON] != before) {
    bool changed[clk::kGates] = {};
    // All gates take their new level before the first listener is told, so no listener sees a
    // half-applied CLKCON.
    for (clk::Gate g : kGateOrder) changed[g] = gates_[g].hold(gate(g));
    for (clk::Gate g : kGateOrder)
      if (changed[g]) gates_[g].notify();
  }
  // Outside the change test on purpose of the bit itself: a write that leaves CLKCON as it was
  // still asks for idle if the bit is set.
  if (index == CLKCON && idle()) idle_request_.fire();
}

// Sets the wires from CLKCON without notifying anyone, for use after a reset or a restore.
void ClockPower::hold_gates() {
  for (clk::Gate g : kGateOrder) gates_[g].hold(gate(g));
}

void ClockPower::update() {
  const std::uint32_t hz = mclk();
  if (hz != sched_.clock().hz()) {
    sched_.clock().set_hz(hz, sched_.now());
    sched_.on_frequency_change();
  }
}

}  // namespace sim
