#include "sim/board/debugger.h"

#include <stdexcept>
#include <string>

#include "sim/board/hardware.h"
#include "sim/board/rom_monitor.h"
#include "sim/board/runner.h"

namespace sim {

Debugger::Debugger(Hardware& hw, Runner& runner) : hw_(hw), runner_(runner) {
  // Stops once when a call returns; a started call that returns then spins there.
  hw.cpu().add_watch(monitor::kCallReturn, [this] {
    const bool first = !call_returned_;
    call_returned_ = true;
    return first;
  });
  hw.on_exception([this](Exception e, std::uint32_t at) {
    for (auto& l : exception_listeners_) l(e, at);
  });
}

void Debugger::catch_at(const CatchingHandlers& handlers) {
  for (const auto& [address, name] : handlers)
    hw_.cpu().add_watch(address, [this, n = name] {
      hw_.caught(n);
      return true;  // stopped at its entry
    });
}

Cpu& Debugger::cpu() { return hw_.cpu(); }

void Debugger::observe_stores(StoreObserver f) { hw_.observe_stores(std::move(f)); }

void Debugger::start_call(std::uint32_t address, std::initializer_list<std::uint32_t> args) {
  Cpu& cpu = hw_.cpu();
  std::uint32_t sp = cpu.reg(13);
  if (!hw_.memory().is_ram(sp - 4, 4)) sp = monitor::kStacksEnd;
  sp = (sp - 64) & ~7u;  // below whatever the interrupted code keeps at its stack top
  const std::uint32_t stacked = args.size() > 4 ? static_cast<std::uint32_t>(args.size() - 4) : 0;
  sp -= (4 * stacked + 7) & ~7u;  // the fifth argument on, at sp upwards (8-byte aligned)
  int i = 0;
  for (std::uint32_t a : args) {
    if (i < 4)
      cpu.set_reg(i, a);
    else
      hw_.memory().write32(sp + 4 * static_cast<std::uint32_t>(i - 4), a);
    ++i;
  }
  cpu.set_reg(13, sp);
  cpu.set_reg(14, monitor::kCallReturn);
  call_returned_ = false;
  cpu.set_cpsr(cpu.cpsr() & ~kCpsrT);
  cpu.set_pc(address & ~1u);
}

std::uint32_t Debugger::call(std::uint32_t address, std::initializer_list<std::uint32_t> args, double seconds) {
  Cpu& cpu = hw_.cpu();
  std::uint32_t saved[16];
  for (int r = 0; r < 16; ++r) saved[r] = cpu.reg(r);
  const std::uint32_t saved_cpsr = cpu.cpsr();
  start_call(address, args);
  if (!runner_.run_until([this] { return call_returned_; }, seconds))
    throw std::runtime_error("call to " + hex32(address) + " did not return within " + std::to_string(seconds) +
                             " emulated seconds");
  const std::uint32_t result = cpu.reg(0);
  cpu.set_cpsr(saved_cpsr);
  for (int r = 0; r < 16; ++r) cpu.set_reg(r, saved[r]);
  return result;
}

}  // namespace sim
