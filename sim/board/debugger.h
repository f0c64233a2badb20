// What a debugger needs of the board, and no more: the CPU's registers and watches,
// memory and the register space, run control (sim/board/runner.h), the reset button, the
// firmware's faults, the time, the status, a press of a key or button; calls of a
// firmware function (on the current mode's stack, the interrupted context put back
// afterwards), each exception the CPU takes and each store it makes. The GDB server
// (sim/gdb) and the front ends' traces depend on this, not on the parts.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "sim/machine/cpu_bus.h"
#include "sim/machine/faults.h"

namespace sim {

class Hardware;
class Runner;
struct BoardStatus;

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
  const Cpu& cpu() const;
  // RAM and ROM as host bytes; the register space (Bus::peek reads without effect).
  Memory& memory();
  Bus& bus();
  // Into RAM, as a debugger places bytes (the CPU forgets what it decoded there).
  void write_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes);

  Runner& runner() { return runner_; }
  // The board's reset button (see Board::press_reset).
  void press_reset();
  // Each fault of the firmware, as it happens (see sim/machine/faults.h).
  void on_fault(std::function<void(const Fault&)> f);

  Picos picos() const;
  double seconds() const;
  Cycles now() const;
  double clock_hz() const;
  // "0x0c100010 (main+16)", or the bare address without an image.
  std::string describe(std::uint32_t address) const;
  BoardStatus status() const;
  // A press of keypad key `key` or of a push button, from now on for `length`.
  void press_key(int key, Picos length);
  void press_button(bool right, Picos length);

 private:
  Hardware& hw_;
  Runner& runner_;
  std::vector<ExceptionListener> exception_listeners_;
  bool call_returned_ = false;
};

}  // namespace sim
