#include "sim/chip/clock_power.h"

namespace sim {

namespace {
enum { PLLCON, CLKCON, CLKSLOW, LOCKTIME };
constexpr Register kRegisters[] = {
    {"PLLCON", 0x00, 0x00038080, Access::ReadWrite, 0x000fffff, 4, Reads::Steady},
    {"CLKCON", 0x04, 0x00007ff8, Access::ReadWrite, 0x00007fff, 4, Reads::Steady},
    {"CLKSLOW", 0x08, 0x00000009, Access::ReadWrite, 0x0000003f, 4, Reads::Steady},
    {"LOCKTIME", 0x0c, 0x00000fff, Access::ReadWrite, 0x00000fff, 4, Reads::Steady},
};
constexpr std::uint32_t kSlowBit = 1u << 4;
constexpr std::uint32_t kStop = 1u << 0;
// The blocks hear a CLKCON change in this order.
constexpr clk::Gate kGateOrder[] = {clk::Uart0, clk::Pwm, clk::Lcd, clk::Iis,  clk::Bdma, clk::Idle, clk::Zdma,
                                    clk::Sio,   clk::Uart1, clk::Gpio, clk::Rtc, clk::Adc, clk::Iic};
}  // namespace

std::uint32_t clk::pll_output(std::uint32_t pllcon, std::uint32_t fin) {
  const std::uint64_t m = (pllcon >> 12) & 0xff, p = (pllcon >> 4) & 0x3f, sdiv = pllcon & 3;
  return static_cast<std::uint32_t>((m + 8) * fin / ((p + 2) << sdiv));
}

ClockPower::ClockPower(Scheduler& sched, Diagnostics& diag)
    : DeviceWithState("clock_power", kBase, 0x10, kRegisters, diag), sched_(sched) {}

std::uint32_t ClockPower::mclk() const {
  if (s.reg[CLKSLOW] & kSlowBit) {
    const std::uint32_t div = s.reg[CLKSLOW] & 0xf;
    return div ? clk::kInputHz / (2 * div) : clk::kInputHz;
  }
  return clk::pll_output(s.reg[PLLCON], clk::kInputHz);
}

void ClockPower::wake() {
  s.reg[CLKCON] &= ~(1u << clk::Idle);
  gates_[clk::Idle].set(false);
}

void ClockPower::on_write(int index, std::uint32_t before) {
  if (index == PLLCON && s.reg[PLLCON] != before) {
    // The processor waits while the PLL locks: LOCKTIME cycles of the input clock.
    sched_.advance(static_cast<Cycles>(s.reg[LOCKTIME]) * sched_.clock().hz() / clk::kInputHz);
  }
  if (index == CLKCON && (s.reg[CLKCON] & kStop)) {
    diag().report("stop-mode", "CLKCON STOP mode is not modelled; taken as IDLE");
    s.reg[CLKCON] = (s.reg[CLKCON] & ~kStop) | (1u << clk::Idle);
  }
  if (index == CLKCON && s.reg[CLKCON] != before) {
    bool changed[clk::kGates] = {};
    for (clk::Gate g : kGateOrder) changed[g] = gates_[g].hold(gate(g));
    for (clk::Gate g : kGateOrder)
      if (changed[g]) gates_[g].notify();
  }
  if (index == CLKCON && idle()) idle_request_.fire();
}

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
