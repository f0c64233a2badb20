// The board's address decoder for everything that is not plain memory: the chip's
// register space and the external device banks. Each device answers in its own window;
// the holes between windows are decoded too, and an access there is reported on the
// diagnostic stream with its address, width and the PC, and reads 0. Every access to a
// device register can be traced; what it costs the processor is the memory
// controller's to say (see sim/machine/cpu_bus.h).
#pragma once
#include <functional>
#include <optional>
#include <string_view>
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
  std::uint32_t pc = 0;            // the accessing instruction
  const Device* device = nullptr;  // whose register it is (null: a hole)
  const char* channel = nullptr;   // the DMA channel that made the access (null: the processor)
};

class Bus {
 public:
  Bus(Scheduler& sched, Diagnostics& diag) : sched_(sched), diag_(diag) { forget_decoded(); }

  void attach(Device& device);
  const std::vector<Device*>& devices() const { return devices_; }
  Device* device_at(std::uint32_t addr) const { return decode(addr).device; }

  // The device whose window holds `addr` and its register answering there (either null
  // where there is none).
  struct Decoded {
    Device* device = nullptr;
    const Register* reg = nullptr;
  };
  Decoded decode(std::uint32_t addr) const {
    Remembered& m = remembered_[(addr >> 2 ^ addr >> kBlockBits) % kRemembered];
    if (m.addr != addr) m = {addr, look_up(addr)};
    return m.found;
  }

  // Accesses from the CPU (or a debugger). Width in bytes.
  std::uint32_t read(std::uint32_t addr, unsigned width);
  void write(std::uint32_t addr, std::uint32_t value, unsigned width);
  // Accesses by a DMA channel (`channel` names it in reports and in the trace). The
  // register answers as to the processor; where none is modelled a read gives 0 and a
  // write is dropped, each reported. They take no bus cycles from the processor.
  std::uint32_t dma_read(std::uint32_t addr, unsigned width, const char* channel);
  void dma_write(std::uint32_t addr, std::uint32_t value, unsigned width, const char* channel);
  // Whether a read at `addr` is of a steady register (see Reads).
  bool steady(std::uint32_t addr) const {
    const Register* r = decode(addr).reg;
    return r && r->reads == Reads::Steady;
  }
  // What a read would return, with no cost, no trace, no report and none of its effects
  // (no FIFO pops, no flag clears): for a debugger, the status and tests. 0 in the holes.
  std::uint32_t peek(std::uint32_t addr, unsigned width = 4) const;

  // The registers of the devices' tables by address and by name, for tests and tools:
  // the register answering at `addr` (any byte of it) or nullptr, and the address of
  // the register a table names `name`, if one does.
  const Register* register_at(std::uint32_t addr) const;
  std::optional<std::uint32_t> address_of(std::string_view name) const;

  using TraceSink = std::function<void(const TraceRecord&)>;
  void set_trace(TraceSink sink) { trace_ = std::move(sink); }
  bool traced() const { return static_cast<bool>(trace_); }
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
  // Told of each access where no device has a register, with the accessing instruction.
  using UnmodelledSink = std::function<void(std::uint32_t addr, unsigned width, bool write, std::uint32_t pc)>;
  void on_unmodelled(UnmodelledSink f) { unmodelled_ = std::move(f); }

 private:
  // The register a DMA channel reaches at `addr` and its device, or a report and null.
  const Register* dma_target(std::uint32_t addr, bool write, const char* channel, Device*& device);
  void emit(bool write, unsigned width, std::uint32_t addr, const Device* d, const Register* r, std::uint32_t v,
            const char* channel = nullptr) {
    if (trace_) emit_traced(write, width, addr, d, r, v, channel);
  }
  void emit_traced(bool write, unsigned width, std::uint32_t addr, const Device* d, const Register* r, std::uint32_t v,
                   const char* channel);

  Scheduler& sched_;
  Diagnostics& diag_;
  std::vector<Device*> devices_;  // sorted by base
  // The address space in blocks of 64 KB: per block, 1 + the index in blocks_ of the
  // devices whose windows meet it (in the order of their bases), or 0 for none.
  static constexpr unsigned kBlockBits = 16;
  std::vector<std::uint16_t> block_of_ = std::vector<std::uint16_t>(std::size_t{1} << (32 - kBlockBits));
  std::vector<std::vector<Device*>> blocks_;
  Decoded look_up(std::uint32_t addr) const;
  // The addresses decoded last, one per slot of their hash: a program polls a few
  // registers over and over.
  struct Remembered {
    std::uint32_t addr;
    Decoded found;
  };
  static constexpr std::size_t kRemembered = 64;
  mutable Remembered remembered_[kRemembered];
  void forget_decoded();
  TraceSink trace_;
  UnmodelledSink unmodelled_;
  std::function<std::uint32_t()> pc_;
};

}  // namespace sim
