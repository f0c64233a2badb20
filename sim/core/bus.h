// The board's address decoder for everything that is not plain memory: the chip's
// register space and the external device banks. Each device answers in its own window;
// the holes between windows are decoded too, and an access there is reported on the
// diagnostic stream with its address, width and the PC, and reads 0. Every access to a
// device register can be traced; what it costs the processor is the memory
// controller's to say (see sim/core/cpu.h).
#pragma once
#include <functional>
#include <vector>

#include "sim/core/device.h"
#include "sim/core/scheduler.h"

namespace sim {

struct TraceRecord {
  Cycles cycle;
  bool write;
  unsigned width_bits;
  std::uint32_t address;
  const char* name;  // the register's name, or "-"
  std::uint32_t value;
};

class Bus {
 public:
  Bus(Scheduler& sched, Diagnostics& diag) : sched_(sched), diag_(diag) {}

  void attach(Device& device);
  const std::vector<Device*>& devices() const { return devices_; }
  Device* device_at(std::uint32_t addr) const;

  // Accesses from the CPU (or a debugger). Width in bytes.
  std::uint32_t read(std::uint32_t addr, unsigned width);
  void write(std::uint32_t addr, std::uint32_t value, unsigned width);
  // Whether a read at `addr` is of a steady register (see Reads).
  bool steady(std::uint32_t addr) const;
  // Reads a register with no cost and no trace, for status and tests.
  std::uint32_t peek(std::uint32_t addr);

  using TraceSink = std::function<void(const TraceRecord&)>;
  void set_trace(TraceSink sink) { trace_ = std::move(sink); }
  // Where the address of the accessing instruction comes from (the CPU), for reports.
  void set_pc_source(std::function<std::uint32_t()> pc) { pc_ = std::move(pc); }

  // A contiguous stretch of the decoded space: one device's window, or a hole.
  struct Window {
    std::uint32_t base, size;
    Device* device;  // nullptr for a hole
  };
  // The windows that tile [begin, end), rounded to `page` boundaries.
  std::vector<Window> layout(std::uint32_t begin, std::uint32_t end, std::uint32_t page) const;

  void report_unmodelled(std::uint32_t addr, unsigned width, bool write);

 private:
  void emit(bool write, unsigned width, std::uint32_t addr, const Register* r, std::uint32_t v);

  Scheduler& sched_;
  Diagnostics& diag_;
  std::vector<Device*> devices_;  // sorted by base
  TraceSink trace_;
  std::function<std::uint32_t()> pc_;
};

}  // namespace sim
