// The firmware's faults: what a run must not end in silently, each told in one line
// that names the fault, the instruction and its function ("data abort reading
// 0x30000000 at 0x0c100010 (main+16)"). The board tells the log what it sees: each
// exception the CPU takes, an access that nothing answers, a catching handler or a
// slot of the ROM monitor entered. The first fault since power-on is kept (and carried
// by snapshots); every one goes to the listeners as it happens.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/types.h"
#include "sim/cpu/arm7tdmi.h"

namespace sim {

struct Fault {
  enum class Kind { DataAbort, PrefetchAbort, UndefinedInstruction, NoDevice, CatchingHandler, MonitorCaught };
  Kind kind;
  std::uint32_t pc;    // the instruction at fault, or where the exception that led there came
  std::string report;  // the one line
  Picos picos;         // the emulated instant it happened at
};

class FaultLog {
 public:
  // "0x0c100010 (main+16)" for an address; the emulated instant now.
  using Describe = std::function<std::string(std::uint32_t)>;
  FaultLog(Describe describe, std::function<Picos()> now_picos)
      : describe_(std::move(describe)), now_(std::move(now_picos)) {}

  void on_fault(std::function<void(const Fault&)> f) { listeners_.push_back(std::move(f)); }
  const std::optional<Fault>& first() const { return s_.first; }

  // An exception as the CPU takes it, from the instruction at `at`; `insn` is the
  // instruction there (undefined instructions are named by it).
  void exception(cpu::Exception e, std::uint32_t at, std::uint32_t insn, bool thumb);
  // A data access that nothing answered: the data abort follows.
  void failed_access(std::uint32_t address, bool write);
  // An access to the register space where no device has a register.
  void unmodelled_access(std::uint32_t address, unsigned width, bool write, std::uint32_t pc);
  void catching_handler(const std::string& name);
  void monitor_caught(const std::string& what);

  struct State {
    std::optional<Fault> first;
    std::optional<std::pair<cpu::Exception, std::uint32_t>> last_exception;
    std::optional<std::pair<std::uint32_t, bool>> failed;  // address, write
  };
  const State& state() const { return s_; }
  void restore(const State& s) { s_ = s; }
  void clear() { s_ = {}; }

 private:
  void raise(Fault::Kind kind, std::uint32_t pc, std::string report);
  std::string came_from() const;  // "IRQ at 0x... (f+4)" for the last exception

  Describe describe_;
  std::function<Picos()> now_;
  std::vector<std::function<void(const Fault&)>> listeners_;
  State s_;
};

}  // namespace sim
