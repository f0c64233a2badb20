// Unicorn's ARM (its ARM926 model, an ARMv5TE) as a reference for the ARM7TDMI core, one
// instruction at a time: tests load it with the core's whole register file, step both,
// and compare what each did. It runs on the core's own memory (host bytes), logs every
// store it makes there, and can take those stores back; accesses to device windows are
// answered from the accesses the core made in the same instruction, so that both see
// the same device values.
//
// Unicorn enters no exception itself: a step reports what stopped it (an undefined
// encoding, an SWI, a breakpoint, an access where nothing is mapped) and the caller
// decides what the exception does, as the board does for the core.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/cpu/arm7tdmi.h"

struct uc_struct;

namespace test::lockstep {

// What one processor's register file looks like after an instruction.
struct Registers {
  std::array<std::uint32_t, 16> r{};  // r15: the address of the next instruction
  std::uint32_t cpsr = 0;
  std::uint32_t spsr = 0;               // the current mode's (unused in user and system mode)
  std::array<std::uint32_t, 7> user{};  // r8..r14 of user mode, which LDM ^ loads from any mode
  bool operator==(const Registers&) const = default;
};
Registers registers_of(const sim::cpu::Arm7tdmi& core);
bool has_spsr(std::uint32_t cpsr);

// How an instruction ended.
enum class Outcome { Executed, Undefined, SoftwareInterrupt, PrefetchAbort, DataAbort, Breakpoint, Stopped };
const char* outcome_name(Outcome o);

// A store to memory: its address, size in bytes and value.
struct Store {
  std::uint32_t address;
  unsigned size;
  std::uint32_t value;
  bool operator==(const Store&) const = default;
};

// A device register access, as the board's bus sees it.
struct DeviceAccess {
  bool write;
  unsigned size;  // bytes
  std::uint32_t address;
  std::uint32_t value;
  bool operator==(const DeviceAccess&) const = default;
};

class UnicornReference {
 public:
  UnicornReference();
  ~UnicornReference();
  UnicornReference(const UnicornReference&) = delete;
  UnicornReference& operator=(const UnicornReference&) = delete;

  // Memory at `base`, read and written in place at `host` (size a multiple of 4 KB),
  // the same bytes the core uses. Read-only memory (the flash) faults on a store.
  void map_memory(std::uint32_t base, std::uint32_t size, std::uint8_t* host, bool writable);
  // Device windows: their reads are answered from answer_devices_with, in order.
  void map_devices(std::uint32_t base, std::uint32_t size);
  // The host bytes behind [address, address + size) in mapped memory, or null.
  std::uint8_t* host(std::uint32_t address, unsigned size);

  // Every mode's registers, the SPSRs, the CPSR and the PC, from the core.
  void load(const sim::cpu::Arm7tdmi& core);
  Registers registers();
  // r0..r14 of the current mode.
  void set_register(unsigned n, std::uint32_t value);

  // The device accesses the next step's device reads are answered from.
  void answer_devices_with(const std::vector<DeviceAccess>& accesses) { answers_ = &accesses; }

  // Executes the instruction at the PC (a Thumb BL pair is one instruction here).
  // `expected_next` is where the core went on to: Unicorn, asked for one instruction,
  // sometimes runs on at the target of a branch, but not past an address it is told
  // to stop at (which costs it a translation, so only a branch's target is told).
  Outcome step(std::uint32_t expected_next);
  // What the last step stored in memory, in order, and accessed in device windows.
  const std::vector<Store>& stores() const { return stores_; }
  const std::vector<DeviceAccess>& device_accesses() const { return device_accesses_; }
  // Puts back what the last step's stores overwrote, newest first.
  void undo_stores();

  // Memory changed behind the reference's back (the core's stores): code translated
  // from there is dropped.
  void memory_changed(std::uint32_t address, unsigned size);
  // All code in memory may have changed: translate it anew.
  void forget_code();

 private:
  struct Region {
    std::uint32_t base, size;
    std::uint8_t* host;
  };
  struct Undo {
    std::uint8_t* at;
    unsigned size;
    std::array<std::uint8_t, 4> bytes;
  };
  static void on_write(uc_struct*, int type, std::uint64_t address, int size, std::int64_t value, void* self);
  static void on_interrupt(uc_struct*, std::uint32_t intno, void* self);
  static std::uint64_t on_device_read(uc_struct*, std::uint64_t offset, unsigned size, void* window);
  static void on_device_write(uc_struct*, std::uint64_t offset, unsigned size, std::uint64_t value, void* window);
  std::uint32_t device_read(std::uint32_t address, unsigned size);
  void write_reg(int id, std::uint32_t value);

  struct Window {
    UnicornReference* self;
    std::uint32_t base;
  };

  uc_struct* uc_ = nullptr;
  std::vector<Region> regions_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::vector<Store> stores_;
  std::vector<Undo> undo_;
  std::vector<DeviceAccess> device_accesses_;
  const std::vector<DeviceAccess>* answers_ = nullptr;
  std::size_t next_answer_ = 0;
  int interrupt_ = -1;
};

}  // namespace test::lockstep
