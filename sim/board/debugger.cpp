/*
 * Gives a debugger its hold on the board, mostly by forwarding to Hardware, and adds calls into
 * the firmware. The constructor sets a watch on the return address that start_call puts in the
 * link register; the watch sets call_returned_, which call polls through the runner. start_call
 * only prepares the CPU to enter the function, while call also saves the registers, runs the board
 * and takes the result from r0.
 */
#include "sim/board/debugger.h"

#include <stdexcept>
#include <string>

#include "sim/board/hardware.h"
#include "sim/board/rom_monitor.h"
#include "sim/board/runner.h"
#include "sim/board/status.h"

namespace sim {

Debugger::Debugger(Hardware& hw, Runner& runner) : hw_(hw), runner_(runner) {
  // Stops once when a call returns; a started call that returns then spins there.
  hw.cpu().add_watch(monitor::kCallReturn, [this] {
    const bool first = !call_returned_;
    call_returned_ = true;
    return first;
  });
  // Hardware keeps a single exception observer, and setting another there would replace this one.
  // Listeners therefore join the list here, and each is called in the order it was added.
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
const Cpu& Debugger::cpu() const { return hw_.cpu(); }
Memory& Debugger::memory() { return hw_.memory(); }
Bus& Debugger::bus() { return hw_.bus(); }
void Debugger::write_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  hw_.write_bytes(address, bytes);
}
void Debugger::press_reset() { hw_.press_reset(); }
void Debugger::on_fault(std::function<void(const Fault&)> f) { hw_.faults().on_fault(std::move(f)); }
Picos Debugger::picos() const { return hw_.picos(); }
double Debugger::seconds() const { return hw_.seconds(); }
Cycles Debugger::now() const { return hw_.scheduler().now(); }
double Debugger::clock_hz() const { return static_cast<double>(hw_.clock().hz()); }
std::string Debugger::describe(std::uint32_t address) const { return hw_.describe(address); }
BoardStatus Debugger::status() const { return board_status(hw_); }
void Debugger::press_key(int key, Picos length) { hw_.parts().keypad.press(key, hw_.picos(), length); }
void Debugger::press_button(bool right, Picos length) {
  hw_.parts().push_buttons.press(right ? Button::Right : Button::Left, hw_.picos(), length);
}

void Debugger::observe_stores(StoreObserver f) { hw_.observe_stores(std::move(f)); }

void Debugger::start_call(std::uint32_t address, std::initializer_list<std::uint32_t> args) {
  Cpu& cpu = hw_.cpu();
  std::uint32_t sp = cpu.reg(13);
  if (!hw_.memory().is_ram(sp - 4, 4)) sp = monitor::kStacksEnd;
  sp = (sp - 64) & ~7u;  // below whatever the interrupted code keeps at its stack top
  const std::uint32_t stacked = args.size() > 4 ? static_cast<std::uint32_t>(args.size() - 4) : 0;
  // Five arguments stack one word: (4 + 7) & ~7 = 8, so a padding word keeps sp a multiple of 8.
  // Seven stack three words and take 16 bytes.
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
  // Cleared before the run, or the watch would take the coming return for a repeat and not stop
  // the CPU.
  call_returned_ = false;
  // The function starts in ARM state whatever state was interrupted; bit 0 of the address is
  // dropped and does not select Thumb.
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
  // The status register goes back first: r13 and r14 are banked by mode on ARM, so they must be
  // written in the mode they were read in.
  cpu.set_cpsr(saved_cpsr);
  for (int r = 0; r < 16; ++r) cpu.set_reg(r, saved[r]);
  return result;
}

}  // namespace sim
