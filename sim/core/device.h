// What every device model is: a window of registers on the bus, described by one
// declarative table (name, offset, reset value, access, implemented bits), and a plain
// state struct that a snapshot copies whole. The table gives the trace its names.
//
// The default register behaviour follows the table: a read returns the stored value,
// a write stores it (read-only registers ignore writes, write-one-to-clear registers
// clear the bits written as 1). Devices say what a register reads as in on_read, which
// changes nothing, so that a debugger can look at any register (peek); the effects of
// a read (a FIFO popping, a flag clearing) go in after_read, those of a write in
// on_write. Every output line is derived from the state in update(), which runs after
// each write.
#pragma once
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "sim/core/diagnostics.h"
#include "sim/core/stateful.h"
#include "sim/core/types.h"

namespace sim {

enum class Access { ReadWrite, ReadOnly, WriteOnly, WriteOneToClear };

// What reading a register does, for the processor's skipping of waiting loops: only a
// loop whose reads are all steady may be carried to the next event at once.
enum class Reads : std::uint8_t {
  Live,    // a read may have a side effect (a FIFO pops) or its value runs with time (a count)
  Steady,  // a read has no side effect; its value changes only at an event or by a write
};

struct Register {
  const char* name;
  std::uint32_t offset;
  std::uint32_t reset = 0;
  Access access = Access::ReadWrite;
  std::uint32_t mask = 0xffffffff;  // the bits that exist; the others read 0
  std::uint8_t bytes = 4;           // the addresses it answers at: a word, or one byte of an 8-bit port
  Reads reads = Reads::Live;
};

class Device : public Stateful {
 public:
  Device(std::string name, std::uint32_t base, std::uint32_t size,
         std::span<const Register> registers, Diagnostics& diag);
  virtual ~Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const std::string& name() const { return name_; }
  std::uint32_t base() const { return base_; }
  std::uint32_t size() const { return size_; }
  std::span<const Register> registers() const { return registers_; }
  // The register at `offset` (any byte of it), or nullptr.
  const Register* find(std::uint32_t offset) const;

  // Bus accesses; `offset` from the device's base, width 1, 2 or 4 bytes.
  std::uint32_t read(std::uint32_t offset, unsigned width);
  void write(std::uint32_t offset, std::uint32_t value, unsigned width);
  // What a read would return, with none of its effects and no report (a write-only
  // register peeks as 0).
  std::uint32_t peek(std::uint32_t offset, unsigned width);

  // Power-on state: every register to its reset value, then reset_state().
  void reset() override;

 protected:
  int index_of(const Register* r) const { return static_cast<int>(r - registers_.data()); }
  // The stored value of each register of the table, in table order.
  virtual std::uint32_t* values() = 0;
  std::uint32_t value(int index) { return values()[index]; }

  // on_read returns what the register reads as (default: the stored value) and changes
  // nothing; after_read makes the effects of a read that returned it; on_write runs
  // after the store with the value before it.
  virtual std::uint32_t on_read(int index) { return values()[index]; }
  virtual void after_read(int /*index*/) {}
  virtual void on_write(int /*index*/, std::uint32_t /*before*/) {}
  virtual void clear_state() = 0;  // every field of the state to zero
  virtual void reset_state() {}
  virtual void update() {}

  Diagnostics& diag() { return diag_; }

 private:
  std::string name_;
  std::uint32_t base_, size_;
  std::span<const Register> registers_;
  Diagnostics& diag_;
};

// A device whose whole state is the trivially copyable struct S, which holds the
// register values in a member `uint32_t reg[N]` (N = the table's length).
template <class S>
class DeviceWithState : public Device {
  static_assert(std::is_trivially_copyable_v<S>, "a device's state is copied whole");

 public:
  using Device::Device;
  std::vector<std::uint8_t> save() const override { return state_bytes(s); }
  void restore(std::span<const std::uint8_t> bytes) override {
    state_from_bytes(s, bytes);
    after_restore();
    update();
  }

 protected:
  std::uint32_t* values() override { return s.reg; }
  void clear_state() override { s = S{}; }
  // Re-creates what is not state (scheduled events are restored with the scheduler).
  virtual void after_restore() {}
  S s{};
};

}  // namespace sim
