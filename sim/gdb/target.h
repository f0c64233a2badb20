// What a remote protocol session needs of the board it debugs: its registers as GDB
// numbers them for an ARM core, its memory, breakpoints and watchpoints, and its run
// control. The session (sim/gdb/session.h) speaks the protocol; a Target does the work.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sim::gdb {

// Signals as GDB numbers them in stop replies.
enum Signal : int { kSigInt = 2, kSigIll = 4, kSigTrap = 5, kSigAbrt = 6, kSigSegv = 11 };

enum class WatchKind { Write, Read, Access };

// Why the board stopped, as the client is told.
struct Stop {
  // HistoryBegin: going backwards, the board reached the oldest point it keeps.
  enum class Reason { Trap, SoftwareBreakpoint, HardwareBreakpoint, Watch, Exited, HistoryBegin };
  Reason reason = Reason::Trap;
  int signal = kSigTrap;
  WatchKind watch = WatchKind::Write;  // Watch: the kind of the watchpoint hit
  std::uint32_t address = 0;           // Watch: the watched address the access touched
  int exit_status = 0;                 // Exited
  std::string message;                 // a line for the client's console first ("" none)
};

// How the board is to go on.
struct Resume {
  enum Kind { Continue, Step, Range, ReverseStep, ReverseContinue } kind = Continue;
  std::uint32_t begin = 0, end = 0;  // Range: step while the PC stays in [begin, end)
};

class Target {
 public:
  virtual ~Target() = default;

  static constexpr int kCpsr = 16;  // registers: 0..15 r0..r15 (r15 the PC), 16 the CPSR
  virtual std::uint32_t reg(int n) const = 0;
  virtual void set_reg(int n, std::uint32_t v) = 0;

  // Reads up to out.size() bytes from `address`, without any effect on the board;
  // returns how many it read (it stops where nothing answers).
  virtual std::size_t read_memory(std::uint32_t address, std::span<std::uint8_t> out) = 0;
  // Writes all of `bytes` at `address` (device registers as the CPU would write them),
  // or nothing and false when some byte cannot be written there.
  virtual bool write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes) = 0;

  // Each returns false when it cannot be done (no such breakpoint to remove, a
  // watchpoint of no bytes). Inserts and removes pair up: one inserted twice at the
  // same place needs two removes.
  virtual bool set_breakpoint(std::uint32_t address, bool hardware, bool on) = 0;
  virtual bool set_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind, bool on) = 0;

  // The board goes on; the stop to come is the reply.
  virtual void resume(const Resume& how) = 0;
  // Why it is stopped now.
  virtual Stop stopped() const = 0;
  // Whether it keeps a history to go backwards in (ReverseStep, ReverseContinue).
  virtual bool reversible() const { return false; }
  // A monitor command's output (an error is output too).
  virtual std::string monitor(std::string_view command) = 0;
};

}  // namespace sim::gdb
