// The S3CEV40 as a machine: the parts (sim/board/part_list.h), the CPU, the memories,
// the clock and the event queue, and the ROM monitor in flash, built and connected by
// the board's schematic (sim/board/netlist.h). It also keeps what the board itself
// records of the image it runs: the first fault, the catching handler or ROM monitor
// slot the CPU entered, main's return, the watchdog's resets. Running it is the
// runner's (sim/board/runner.h); calling into the image and observing it the
// debugger's (sim/board/debugger.h); what a person would see, board_status().
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "sim/board/parts.h"
#include "sim/core/bus.h"
#include "sim/core/clock.h"
#include "sim/core/diagnostics.h"
#include "sim/core/memory.h"
#include "sim/core/scheduler.h"
#include "sim/machine/cpu_bus.h"
#include "sim/machine/elf_image.h"
#include "sim/machine/faults.h"
#include "sim/machine/store_check.h"

namespace sim {

class Hardware {
 public:
  Hardware();
  ~Hardware();
  Hardware(const Hardware&) = delete;
  Hardware& operator=(const Hardware&) = delete;

  // See Board::load (the catching handlers are the debugger's watches).
  void load(const ElfImage& image);
  // The CPU entered the image's catching handler `name`: recorded, and a fault.
  void caught(const std::string& name);
  const std::optional<ElfImage>& image() const { return image_; }
  // "0x0c100010 (main+16)", or the bare address without an image.
  std::string describe(std::uint32_t address) const { return image_ ? image_->describe(address) : hex32(address); }

  // The board's reset line: devices, CPU; SDRAM keeps its content. Power-on clears the
  // pending events and the faults first; the reset button places the image again.
  void power_on();
  void press_reset();
  // Whether the watchdog asked for a reset since the last one (the runner takes it).
  bool reset_requested() const { return reset_pending_; }
  void cancel_reset_request() { reset_pending_ = false; }
  void watchdog_reset();

  // Memory as the CPU sees it (see Board).
  std::uint8_t read8(std::uint32_t address) const;
  std::uint16_t read16(std::uint32_t address) const;
  std::uint32_t read32(std::uint32_t address) const;
  void write_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes);
  void write32(std::uint32_t address, std::uint32_t v);

  void protect(std::uint32_t address, std::uint32_t size, std::string what);
  void check_stores(bool on);
  void set_trace(Bus::TraceSink sink);
  void set_skipping(bool on);
  void observe_stores(CpuBus::StoreObserver f);
  // Each exception the CPU takes, after the fault log has heard of it.
  void on_exception(std::function<void(Exception, std::uint32_t)> f) { exception_observer_ = std::move(f); }

  Picos picos() const { return clock_.picos_at(sched_.now()); }
  double seconds() const { return clock_.seconds_at(sched_.now()); }

  // What the board recorded since power-on (kept in snapshots).
  struct Records {
    std::optional<std::string> catching_handler, monitor_report;
    bool main_returned = false;
    int resets = 0;
  };
  const Records& records() const { return records_; }
  void set_records(const Records& r) { records_ = r; }
  FaultLog& faults() { return faults_; }
  const FaultLog& faults() const { return faults_; }

  Diagnostics& diagnostics() { return diag_; }
  StoreCheck& store_check() { return store_check_; }
  const StoreCheck& store_check() const { return store_check_; }
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  Scheduler& scheduler() { return sched_; }
  const Scheduler& scheduler() const { return sched_; }
  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  Bus& bus() { return bus_; }
  const Bus& bus() const { return bus_; }
  Cpu& cpu() { return *cpu_; }
  const Cpu& cpu() const { return *cpu_; }
  S3cev40Devices& parts() { return parts_; }
  const S3cev40Devices& parts() const { return parts_; }
  // The parts with state, in reset and snapshot order.
  const std::vector<Stateful*>& stateful() const { return stateful_; }

 private:
  void reset();
  void place_image();
  void connect();
  void watch_monitor();
  void note(const cpu::Note& n);
  void exception_taken(Exception e, std::uint32_t at);

  Diagnostics diag_;
  StoreCheck store_check_;
  Clock clock_;
  Scheduler sched_;
  Memory memory_;
  Bus bus_;
  S3cev40Devices parts_;
  CpuBus cpu_bus_;
  std::unique_ptr<Cpu> cpu_;
  std::vector<Stateful*> stateful_;
  bool skipping_ = true, trace_attached_ = false;
  std::optional<ElfImage> image_;
  FaultLog faults_;
  Records records_;
  bool reset_pending_ = false;
  std::function<void(Exception, std::uint32_t)> exception_observer_;
};

}  // namespace sim
