// The board as a debugger sees it. Registers are the CPU's in its current mode; memory
// reads never change the board (device registers are peeked: no FIFO pops, no flag
// clears, no trace line, no report), writes to RAM go in directly and writes to device
// registers are made as the CPU would make them (only where a register is; ROM and
// the holes refuse them). Breakpoints are the core's watches, watchpoints its data
// watches, which stop before the accessing instruction. Each is counted per address and
// kind (a watchpoint per address, length and kind): inserted twice, it stays until it
// is removed twice. A Thumb address (bit 0 set) is its instruction's.
//
// Run control. The board runs only when resumed, so emulated time stands still while
// it is halted and a continue goes on from the very cycle it stopped at. A single step
// executes one instruction; an interrupt that is pending when a step begins is run
// through first as a whole (the CPU enters it and returns to where it was, in its mode)
// so that stepping never lands in a handler unasked and a wait for an interrupt ends
// as it would running: a breakpoint or watchpoint inside the handler still stops there.
// A range step (vCont;r) steps so while the PC stays in its range. A fault of the
// firmware stops the board with a signal (SIGSEGV for an abort or an access no device
// answers, SIGILL for an undefined instruction, SIGABRT for a catching handler or the
// ROM monitor) and its one-line report on the client's console.
//
// Going backwards, with a history kept (keep_history): a reverse step goes to the point
// before the last instruction (before a whole interrupt handler when the step forward
// ran one through); a reverse continue goes to the last breakpoint or watchpoint hit
// before the present point, found by replaying the checkpoints' stretches from the
// latest back. Either stops at the history's oldest point if nothing comes first.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "sim/board/debugger.h"
#include "sim/board/history.h"
#include "sim/board/runner.h"
#include "sim/gdb/monitor_commands.h"
#include "sim/gdb/target.h"

namespace sim::gdb {

// A debugger's write to memory as BoardTarget makes it (see above); false, nothing
// written, where no RAM or register is.
bool write_board_memory(Debugger& board, std::uint32_t address, std::span<const std::uint8_t> bytes);

// The inputs a debugger makes on the board, for a front end that makes every outside
// input in one place (sim/frontend/input_journal.h). Each left empty goes straight to the
// board; each returns whether it was made (a write: false too where it cannot be).
struct BoardInputs {
  std::function<bool(std::uint32_t address, std::span<const std::uint8_t> bytes)> write_memory;
  std::function<bool(int n, std::uint32_t v)> set_reg;  // GDB's numbers (kCpsr)
  std::function<bool()> reset;
  // A keypad key, or a push button (0 left, 1 right), down now and up `length` later.
  std::function<bool(bool key, int number, Picos length)> press;
};

class BoardTarget : public Target {
 public:
  explicit BoardTarget(Debugger& board);
  ~BoardTarget() override;
  BoardTarget(const BoardTarget&) = delete;
  BoardTarget& operator=(const BoardTarget&) = delete;

  std::uint32_t reg(int n) const override;
  void set_reg(int n, std::uint32_t v) override;
  std::size_t read_memory(std::uint32_t address, std::span<std::uint8_t> out) override;
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes) override;
  bool set_breakpoint(std::uint32_t address, bool hardware, bool on) override;
  bool set_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind, bool on) override;
  void resume(const Resume& how) override;
  Stop stopped() const override { return last_; }
  std::string monitor(std::string_view command) override;
  bool reversible() const override { return history_ != nullptr; }

  // From now on checkpoints are taken as the board runs, and inputs kept, so that the
  // client can go backwards (sim/board/history.h).
  void keep_history(const History::Options& options);
  History* history() { return history_.get(); }
  // The board ran without a client: a checkpoint when one is due.
  void ran_alone();

  // What `monitor save FILE` and `monitor restore FILE` do, given by the front end that
  // knows the image and the media: the line to show (an error too). Without it they
  // say that this run cannot.
  using SnapshotFiles = std::function<std::string(bool save, const std::string& file)>;
  void set_snapshot_files(SnapshotFiles f) { snapshot_files_ = std::move(f); }

  void route_inputs(BoardInputs inputs) { inputs_ = std::move(inputs); }
  bool resumed() const { return resumed_; }
  // Runs the resumed board up to the emulated instant `until`, or until `also`
  // holds, or until it stops; returns the stop when it stopped.
  std::optional<Stop> run(Picos until, const std::function<bool()>& also);
  // Halts the board where it is (a client attached, an interrupt from the client).
  Stop halt(int signal);
  // Every breakpoint and watchpoint removed (the client left).
  void clear_points();

 private:
  std::optional<Stop> run_continue(Picos until, const std::function<bool()>& also);
  std::optional<Stop> run_steps(Picos until, const std::function<bool()>& also);
  bool returned_or_stopped(Picos until, const std::function<bool()>& also);
  std::optional<Stop> take_stop();  // a breakpoint, watchpoint or fault that stopped the CPU
  Stop reverse_step();
  Stop reverse_continue();
  Stop at_history_begin();
  // Made now, and again at this point when the history replays the run.
  bool input(std::string what, const std::function<bool()>& now, std::function<void()> again);
  std::optional<Stop> stop_with(Stop s);
  void end_interrupt_run();
  std::string status() const;
  std::string registers(const MonitorCommand& c);
  std::string time() const;

  Debugger& board_;
  SnapshotFiles snapshot_files_;
  BoardInputs inputs_;
  std::shared_ptr<BoardTarget*> self_;  // the board's fault listener goes through it, null once this is gone
  bool resumed_ = false;
  Resume how_;
  Stop last_;                    // why it is halted
  std::optional<Stop> pending_;  // a stop the CPU met while resumed
  // A breakpoint or watchpoint is the CPU's watch while the client has inserted it more
  // times than it removed it.
  struct Point {
    cpu::Arm7tdmi::WatchId id;
    int inserted;
  };
  std::map<std::pair<std::uint32_t, bool>, Point> breakpoints_;                       // (address, hardware)
  std::map<std::tuple<std::uint32_t, std::uint32_t, WatchKind>, Point> watchpoints_;  // (address, length, kind)
  // An interrupt run through during a step: the watch at the PC it returns to.
  std::optional<cpu::Arm7tdmi::WatchId> return_watch_;
  bool returned_ = false;
  std::unique_ptr<History> history_;
  // While the history replays the run: a breakpoint met stops the CPU and is noted here.
  bool replaying_ = false;
  std::optional<Stop> replay_hit_;
  bool noting_entries_ = false;
  std::vector<std::pair<std::uint64_t, Mode>> entries_;  // interrupts entered while replaying: count, mode
};

}  // namespace sim::gdb
