// The S3CEV40, for whoever uses it whole: the machine (sim/board/hardware.h: the parts,
// built and connected), its runner (sim/board/runner.h: emulated time, snapshots) and
// its debugger's services (sim/board/debugger.h: calls, observers), composed. Load an
// image and media, run for emulated time, call a firmware function, take and restore a
// snapshot, read the board's visible state (sim/board/status.h).
//
// This header names the parts without their headers: a user that reaches a device
// (board.keypad().press(...)) includes that device's header, or sim/board/parts.h for
// all of them. The outputs are the parts' own streams: uart0().txd(), iis().frames(),
// codec().speaker() (each frame with its instant and rate).
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "sim/board/debugger.h"
#include "sim/board/part_list.h"
#include "sim/board/runner.h"
#include "sim/core/audio.h"
#include "sim/core/types.h"
#include "sim/machine/elf_image.h"

namespace sim {

class Hardware;
class Bus;
class Memory;
class Scheduler;
class Clock;
class Diagnostics;
class StoreCheck;
struct BoardStatus;
struct TraceRecord;

class Board {
 public:
  Board();
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // The pieces it is made of.
  Hardware& hardware() { return *hw_; }
  const Hardware& hardware() const { return *hw_; }
  Runner& runner() { return runner_; }
  Debugger& debugger() { return debugger_; }

  // Places the image's segments in memory (throws ElfError naming the image and the
  // segment when one lies outside SDRAM) and makes it the image the monitor enters.
  // Its read-only segments (code and read-only data) are protected for the store check.
  // The CPU stops at the entry of each of the image's catching handlers (functions
  // that never return; see sim/frontend/catching_handlers.h), which the status names.
  void load(const ElfImage& image, const CatchingHandlers& handlers);
  // Places raw bytes in SDRAM before the image starts (throws std::out_of_range).
  void load_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes);
  const ElfImage& image() const;
  // The address of a symbol of the loaded image (throws std::out_of_range if absent).
  std::uint32_t symbol(const std::string& name) const;

  // Power-on: every device to its reset state, the CPU to the reset vector.
  void power_on();
  // The board's reset button: every device and the CPU restart and the monitor enters
  // the image again, its segments placed anew; emulated time goes on.
  void press_reset();

  // Runs emulated time.
  void run_for_seconds(double seconds) { runner_.run_for_seconds(seconds); }
  // Runs until `done` holds (checked after every event and slice) or `seconds` pass.
  // Returns whether `done` held.
  bool run_until(const std::function<bool()>& done, double seconds) { return runner_.run_until(done, seconds); }
  // The same, up to the emulated instant `end`.
  bool run_until_instant(const std::function<bool()>& done, Picos end) { return runner_.run_until_instant(done, end); }
  // Runs until the CPU is about to execute `address` (a function entry or a branch
  // target), at most `seconds`. Returns whether it got there.
  bool run_to(std::uint32_t address, double seconds) { return runner_.run_to(address, seconds); }
  // One instruction as a debugger steps it, before the emulated instant `end`:
  // the events due fire first and an idle CPU waits for its wake-up. Returns false,
  // having executed nothing, when the instant comes first or an interrupt is pending
  // (the CPU would enter it next; a debugger runs it through as a whole).
  bool step_instruction(Picos end) { return runner_.step_instruction(end); }

  // Calls a firmware function as a debugger would, on the current mode's stack: the
  // first four arguments in r0..r3, any further ones on the stack; returns r0. The interrupted context is put
  // back afterwards. Throws std::runtime_error if it does not return in `seconds`.
  std::uint32_t call(const std::string& function, std::initializer_list<std::uint32_t> args = {}, double seconds = 60) {
    return debugger_.call(symbol(function), args, seconds);
  }
  std::uint32_t call(std::uint32_t address, std::initializer_list<std::uint32_t> args, double seconds = 60) {
    return debugger_.call(address, args, seconds);
  }
  // Starts a call that need not return (a fatal error, an endless loop); run on with
  // run_for_seconds.
  void start_call(std::uint32_t address, std::initializer_list<std::uint32_t> args) {
    debugger_.start_call(address, args);
  }

  // Memory as the CPU sees it (RAM and ROM; device registers through the bus).
  std::uint8_t read8(std::uint32_t address) const;
  std::uint16_t read16(std::uint32_t address) const;
  std::uint32_t read32(std::uint32_t address) const;
  std::string read_string(std::uint32_t address, std::size_t max = 4096) const;
  void write8(std::uint32_t address, std::uint8_t v);
  void write32(std::uint32_t address, std::uint32_t v);
  void write_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes);

  // The store check (sim/machine/store_check.h): memory the firmware must never write,
  // and from check_stores(true) on a report of every store the processor or BDMA0
  // makes there.
  void protect(std::uint32_t address, std::uint32_t size, std::string what);
  void check_stores(bool on);
  const StoreCheck& store_check() const;

  // The firmware's first fault since power-on (see sim/machine/faults.h). Each fault also
  // ends the CPU's run at once, so that whoever runs the board sees it where it happened.
  const std::optional<Fault>& fault() const;
  void on_fault(std::function<void(const Fault&)> f);

  // Observers.
  // Each exception the CPU takes, with the instruction it came at (see Cpu::on_exception).
  using ExceptionListener = Debugger::ExceptionListener;
  void on_exception(ExceptionListener f) { debugger_.on_exception(std::move(f)); }
  // A register trace turns the skipping of waiting loops off while it is attached: the
  // reads of skipped passes would be missing from it.
  void set_trace(std::function<void(const TraceRecord&)> sink);
  // The core carries waiting loops to the next event at once (on by default); the run is
  // the same either way, only faster.
  void set_skipping(bool on);
  // Every store the processor makes to RAM, just before it is made (null: none). Slows
  // the processor's stores.
  void observe_stores(Debugger::StoreObserver f) { debugger_.observe_stores(std::move(f)); }
  // The microphone the codec's ADC hears.
  void set_microphone(std::function<StereoFrame(std::uint64_t frame, double rate)> m);

  BoardStatus status() const;
  double seconds() const;
  Picos picos() const;
  Cycles now() const;

  // The whole board: memory, CPU, devices, clock and pending events.
  using Snapshot = Runner::Snapshot;
  std::shared_ptr<const Snapshot> snapshot() const { return runner_.snapshot(); }
  void restore(const Snapshot& s) { runner_.restore(s); }

  // The parts, for tests and tools (each type's header to use it).
  Cpu& cpu();
  Bus& bus();
  Memory& memory();
  Scheduler& scheduler();
  Clock& clock();
  Diagnostics& diagnostics();
#define SIM_PART_ACCESSOR(Type, name, arguments, where) \
  Type& name();                                         \
  const Type& name() const;
  SIM_S3CEV40_PARTS(SIM_PART_ACCESSOR)
#undef SIM_PART_ACCESSOR

 private:
  std::unique_ptr<Hardware> hw_;
  Runner runner_;
  Debugger debugger_;
};

}  // namespace sim
