// The ARM7TDMI core. Unicorn's ARM core (ARM926 model) runs the ARMv4T code; Unicorn
// has no interrupt line, so exceptions are entered here by register writes (CPSR with
// the new mode and the I bit, which switches the banked SP and LR; then SPSR, LR and
// PC), and each handler returns by itself.
//
// Cost model: every executed instruction costs kCyclesPerInstruction processor cycles
// (an ARM7TDMI fetching from SDRAM with the cache off), charged when its block starts;
// every device register access adds Bus::kDeviceAccessCycles. The CPU stops only
// between blocks: at the next event of the scheduler, or when something asked for a
// stop (a changed interrupt line, an idle request, a trap). So an interrupt or an idle
// request takes effect at the end of the block that raised it, a few instructions on.
//
// Not modelled: the caches (the firmware keeps them off), Thumb-state timing, the
// processor's own wait states per memory region.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sim/core/bus.h"
#include "sim/core/memory.h"
#include "sim/core/scheduler.h"

struct uc_struct;
struct uc_context;

namespace sim {

enum class Mode : std::uint32_t { User = 0x10, Fiq = 0x11, Irq = 0x12, Supervisor = 0x13,
                                   Abort = 0x17, Undefined = 0x1b, System = 0x1f };
enum class Exception { Reset, Undefined, SoftwareInterrupt, PrefetchAbort, DataAbort, Irq, Fiq };

inline constexpr std::uint32_t kCpsrI = 1u << 7, kCpsrF = 1u << 6, kCpsrT = 1u << 5;

const char* exception_name(Exception e);

class Cpu {
 public:
  static constexpr Cycles kCyclesPerInstruction = 4;

  Cpu(Memory& memory, Bus& bus, Scheduler& sched, Diagnostics& diag);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Runs until the scheduler's next deadline, a requested stop or an exception the
  // simulator entered. Returns at a block boundary.
  void run();
  void request_stop() { stop_requested_ = true; }
  // The last run stopped at a branch to itself: nothing changes until an event.
  bool spinning() const { return spinning_; }

  // Takes the exception now: the mode's banked registers, SPSR, LR and the vector.
  // `return_address` is the address of the instruction to go back to (IRQ, FIQ), the
  // faulting one (aborts, undefined instruction) or the one after an SWI.
  void enter(Exception e, std::uint32_t return_address, std::uint32_t vector);
  void reset();  // supervisor mode, IRQ and FIQ off, PC at 0

  std::uint32_t reg(int n) const;  // r0..r15 of the current mode
  void set_reg(int n, std::uint32_t v);
  std::uint32_t pc() const { return reg(15); }
  void set_pc(std::uint32_t pc) {
    set_reg(15, pc);
    spinning_ = false;
    watched_at_.reset();
  }
  std::uint32_t cpsr() const;
  void set_cpsr(std::uint32_t v);
  std::uint32_t spsr() const;
  Mode mode() const { return static_cast<Mode>(cpsr() & 0x1f); }

  // While an interrupt line is high and the CPSR masks it, every block checks the
  // CPSR, so an unmasking instruction is followed by a stop at the next block.
  void set_interrupt_lines(bool irq, bool fiq);

  // A watch runs before the block at `address` executes; returning true stops the
  // CPU there (PC at `address`).
  using Watch = std::function<bool()>;
  void add_watch(std::uint32_t address, Watch watch);
  void clear_watches();
  // Stops before the block that starts at `address` (a function's entry, a branch
  // target) executes, once.
  void break_at(std::uint32_t address);
  bool at_break() const { return break_hit_; }

  // Code in memory changed behind the CPU's back: forget what was translated from it.
  void forget_code(std::uint32_t addr, std::uint32_t size);
  std::uint64_t instructions() const { return instructions_; }

  // Snapshots of every register of every mode.
  struct Context;
  std::shared_ptr<Context> save() const;
  void restore(const Context& c);

 private:
  static void on_block(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* self);
  static void on_interrupt(uc_struct* uc, std::uint32_t intno, void* self);
  static bool on_unmapped(uc_struct* uc, int type, std::uint64_t address, int size,
                          std::int64_t value, void* self);
  static std::uint64_t on_mmio_read(uc_struct* uc, std::uint64_t offset, unsigned size, void* window);
  static void on_mmio_write(uc_struct* uc, std::uint64_t offset, unsigned size, std::uint64_t value,
                            void* window);
  static bool on_rom_write(uc_struct* uc, int type, std::uint64_t address, int size,
                           std::int64_t value, void* self);
  void block(std::uint32_t address, std::uint32_t size);
  void map_memory();
  void data_abort();
  void skip_rom_write();
  // The instruction of the current block that accesses `address` (the block's start
  // when none is found).
  std::uint32_t accessing_pc(std::uint32_t address, bool write) const;

  struct MmioWindow {
    Cpu* cpu;
    std::uint32_t base;
  };

  Memory& memory_;
  Bus& bus_;
  Scheduler& sched_;
  Diagnostics& diag_;
  uc_struct* uc_ = nullptr;
  std::vector<std::unique_ptr<MmioWindow>> windows_;

  bool stop_requested_ = false;
  bool spinning_ = false;
  bool irq_line_ = false, fiq_line_ = false;
  std::uint32_t block_start_ = 0, block_size_ = 0;
  std::uint64_t instructions_ = 0;
  std::optional<std::uint32_t> swi_return_;
  struct Fault { std::uint32_t address; bool write, fetch; };
  std::optional<Fault> fault_;

  std::vector<std::pair<std::uint32_t, Watch>> watches_;  // sorted by address
  std::optional<std::uint32_t> break_at_;
  std::optional<std::uint32_t> watched_at_;  // where the CPU stopped after running the watches
  bool break_hit_ = false;
  std::uint32_t watch_lo_ = 1, watch_hi_ = 0;
};

}  // namespace sim
