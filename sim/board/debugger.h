// What a debugger does with the board beyond running it: calls a firmware function (on
// the current mode's stack, the interrupted context put back afterwards), hears each
// exception the CPU takes and each store it makes, and reaches the CPU's registers and
// watches. The GDB server's target (sim/gdb/board_target.h) and the front ends' traces
// go through it.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "sim/machine/cpu_bus.h"

namespace sim {

class Hardware;
class Runner;

// Code addresses of an image and the names of the handlers there.
using CatchingHandlers = std::map<std::uint32_t, std::string>;

class Debugger {
 public:
  Debugger(Hardware& hw, Runner& runner);

  // See Board::call and Board::start_call.
  std::uint32_t call(std::uint32_t address, std::initializer_list<std::uint32_t> args, double seconds);
  void start_call(std::uint32_t address, std::initializer_list<std::uint32_t> args);

  // Each exception the CPU takes, with the instruction it came at (see Cpu::on_exception).
  using ExceptionListener = std::function<void(Exception e, std::uint32_t at)>;
  void on_exception(ExceptionListener f) { exception_listeners_.push_back(std::move(f)); }
  // Every store the processor makes to RAM, just before it is made (null: none).
  using StoreObserver = CpuBus::StoreObserver;
  void observe_stores(StoreObserver f);

  // Stops the CPU at the entry of each catching handler, which the machine records.
  void catch_at(const CatchingHandlers& handlers);

  // The registers, breakpoints (add_watch) and watchpoints (add_data_watch).
  Cpu& cpu();

 private:
  Hardware& hw_;
  Runner& runner_;
  std::vector<ExceptionListener> exception_listeners_;
  bool call_returned_ = false;
};

}  // namespace sim
