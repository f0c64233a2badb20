/*
 * Drives Unicorn one instruction at a time and records what that instruction did, in the terms the
 * core's own results are compared in. load copies the core's registers in; step clears the logs,
 * runs, and turns what stopped the run into an Outcome. While uc_emu_start runs, Unicorn calls the
 * static hooks, which find their object through the user pointer and fill the logs of stores,
 * overwritten bytes and device accesses. Those logs cover the last step only, so undo_stores has
 * to come before the next step. The vector given to answer_devices_with is held by pointer and
 * must outlive the step that reads it.
 */
#include "tests/lockstep/unicorn_reference.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace test::lockstep {

namespace {

// For calls that have to succeed. The result of uc_emu_start does not come through here, because
// an error there is an outcome to report.
void check(uc_err err, const char* what) {
  if (err != UC_ERR_OK) throw std::runtime_error(std::string("unicorn: ") + what + ": " + uc_strerror(err));
}

// The index matters: 0 to 15 are the register numbers, 16 is the CPSR and 17 the SPSR. registers()
// reads its values back by these positions.
constexpr int kRegisterIds[18] = {UC_ARM_REG_R0,  UC_ARM_REG_R1,   UC_ARM_REG_R2,  UC_ARM_REG_R3, UC_ARM_REG_R4,
                                  UC_ARM_REG_R5,  UC_ARM_REG_R6,   UC_ARM_REG_R7,  UC_ARM_REG_R8, UC_ARM_REG_R9,
                                  UC_ARM_REG_R10, UC_ARM_REG_R11,  UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,
                                  UC_ARM_REG_PC,  UC_ARM_REG_CPSR, UC_ARM_REG_SPSR};

// QEMU's exception numbers, as Unicorn hands them to an interrupt hook.
constexpr std::uint32_t kExcpUndefined = 1, kExcpSwi = 2, kExcpPrefetchAbort = 3, kExcpDataAbort = 4,
                        kExcpBreakpoint = 7;

}  // namespace

// User (0x10) and system (0x1f) mode have no SPSR. A CPSR of 0x600000d3 has mode bits 0x13,
// supervisor, and gives true.
bool has_spsr(std::uint32_t cpsr) {
  const std::uint32_t m = cpsr & 0x1f;
  return m != 0x10 && m != 0x1f;
}

Registers registers_of(const sim::cpu::Arm7tdmi& core) {
  Registers out;
  for (int n = 0; n < 16; ++n) out.r[n] = core.reg(n);
  out.cpsr = core.cpsr();
  // Zero where the mode has no SPSR, as in UnicornReference::registers(), so that the field
  // compares equal on both sides.
  out.spsr = has_spsr(out.cpsr) ? core.spsr() : 0;
  for (int n = 8; n < 15; ++n) out.user[n - 8] = core.banked(sim::cpu::Mode::User, n);
  return out;
}

const char* outcome_name(Outcome o) {
  switch (o) {
    case Outcome::Executed: return "executed";
    case Outcome::Undefined: return "undefined instruction";
    case Outcome::SoftwareInterrupt: return "software interrupt";
    case Outcome::PrefetchAbort: return "prefetch abort";
    case Outcome::DataAbort: return "data abort";
    case Outcome::Breakpoint: return "breakpoint";
    case Outcome::Stopped: return "stopped";
  }
  return "?";
}

UnicornReference::UnicornReference() {
  check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc_), "open");
  // The model is set straight after opening, because Unicorn accepts it only before the engine is
  // first used.
  check(uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), UC_CPU_ARM_926), "cpu model");
  uc_hook h;
  // A range whose begin (1) lies above its end (0) means every address to Unicorn.
  check(uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&UnicornReference::on_write), this, 1, 0),
        "write hook");
  check(uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&UnicornReference::on_interrupt), this, 1, 0),
        "interrupt hook");
}

UnicornReference::~UnicornReference() {
  if (uc_) uc_close(uc_);
}

void UnicornReference::map_memory(std::uint32_t base, std::uint32_t size, std::uint8_t* host, bool writable) {
  // Read-only memory can still be executed. A store to it ends the run with a protection error,
  // which step reports as a data abort. The host bytes are not copied and must stay valid while
  // they are mapped.
  check(uc_mem_map_ptr(uc_, base, size, writable ? UC_PROT_ALL : UC_PROT_READ | UC_PROT_EXEC, host), "map memory");
  regions_.push_back({base, size, host});
}

std::uint8_t* UnicornReference::host(std::uint32_t address, unsigned size) {
  // Compares offsets rather than end addresses, since base + size could wrap at the top of the
  // address space. The whole access must fit: with 2 bytes left in the region, a 4-byte access
  // gives null.
  for (const Region& r : regions_)
    if (address >= r.base && address - r.base < r.size && r.size - (address - r.base) >= size)
      return r.host + (address - r.base);
  return nullptr;
}

void UnicornReference::map_devices(std::uint32_t base, std::uint32_t size) {
  // Unicorn keeps the raw Window pointer for its callbacks, so each Window has its own allocation
  // and stays put when windows_ grows.
  windows_.push_back(std::make_unique<Window>(Window{this, base}));
  check(uc_mmio_map(uc_, base, size, &UnicornReference::on_device_read, windows_.back().get(),
                    &UnicornReference::on_device_write, windows_.back().get()),
        "map devices");
}

void UnicornReference::write_reg(int id, std::uint32_t value) {
  check(uc_reg_write(uc_, id, &value), "register write");
}

void UnicornReference::set_register(unsigned n, std::uint32_t value) { write_reg(kRegisterIds[n], value); }

void UnicornReference::load(const sim::cpu::Arm7tdmi& core) {
  using sim::cpu::Mode;
  // Each bank is reached by switching the CPSR to its mode, in ARM state.
  for (Mode m : {Mode::User, Mode::Fiq, Mode::Irq, Mode::Supervisor, Mode::Abort, Mode::Undefined}) {
    // Only the mode and the two interrupt masks are set; the T bit stays clear.
    write_reg(UC_ARM_REG_CPSR, static_cast<std::uint32_t>(m) | sim::cpu::kCpsrI | sim::cpu::kCpsrF);
    for (int n = 8; n < 15; ++n) write_reg(kRegisterIds[n], core.banked(m, n));
    // User mode has no SPSR to write.
    if (m != Mode::User) write_reg(UC_ARM_REG_SPSR, core.spsr_of(m));
  }
  // The core's CPSR goes in before r0 to r14, so that these land in the bank of its current mode.
  // The loop above leaves the CPSR in undefined mode and never writes r0 to r7.
  write_reg(UC_ARM_REG_CPSR, core.cpsr());
  for (int n = 0; n < 15; ++n) write_reg(kRegisterIds[n], core.reg(n));
  // Unicorn takes the state from bit 0 of the PC written.
  write_reg(UC_ARM_REG_PC, core.pc() | (core.thumb() ? 1 : 0));
}

Registers UnicornReference::registers() {
  std::uint32_t values[18];
  void* pointers[18];
  for (int i = 0; i < 18; ++i) pointers[i] = &values[i];
  check(uc_reg_read_batch(uc_, const_cast<int*>(kRegisterIds), pointers, 18), "register read");
  Registers out;
  for (int n = 0; n < 16; ++n) out.r[n] = values[n];
  out.cpsr = values[16];
  out.spsr = has_spsr(out.cpsr) ? values[17] : 0;
  const std::uint32_t mode = out.cpsr & 0x1f;
  if (mode == 0x10 || mode == 0x1f) {
    std::copy(values + 8, values + 15, out.user.begin());
  } else {  // the user bank is reached from system mode
    // Clears the mode bits and the T bit, then selects system mode, which shares r8 to r14 with
    // user mode: 0x600000f3 becomes 0x600000df. The saved CPSR is written back after the reads, so
    // the caller sees no change.
    write_reg(UC_ARM_REG_CPSR, (out.cpsr & ~0x3fu) | 0x1f);
    for (int n = 8; n < 15; ++n) check(uc_reg_read(uc_, kRegisterIds[n], &out.user[n - 8]), "register read");
    write_reg(UC_ARM_REG_CPSR, out.cpsr);
  }
  return out;
}

Outcome UnicornReference::step(std::uint32_t expected_next) {
  stores_.clear();
  undo_.clear();
  device_accesses_.clear();
  next_answer_ = 0;
  // -1 means that on_interrupt has not run in this step.
  interrupt_ = -1;
  std::uint32_t pc = 0, cpsr = 0;
  uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
  uc_reg_read(uc_, UC_ARM_REG_CPSR, &cpsr);
  const bool thumb = cpsr & sim::cpu::kCpsrT;
  // Both following addresses count as sequential: in Thumb state at 0x0c000100 these are
  // 0x0c000102 and, after a BL pair, 0x0c000104. A branch to itself is left out too, since its
  // target as a stop address would be where the run begins.
  const bool branch = expected_next != pc && expected_next != pc + (thumb ? 2 : 4) && expected_next != pc + 4;
  // Bit 0 of the start address selects Thumb state. The last two arguments are no timeout and a
  // count of one instruction.
  const uc_err err = uc_emu_start(uc_, pc | (thumb ? 1 : 0), branch ? expected_next : 0xffffffffu, 0, 1);
  // Looked at before err: on_interrupt ends the run with uc_emu_stop, which is no error in itself.
  switch (interrupt_) {
    case -1: break;
    case kExcpUndefined: return Outcome::Undefined;
    case kExcpSwi: return Outcome::SoftwareInterrupt;
    case kExcpPrefetchAbort: return Outcome::PrefetchAbort;
    case kExcpDataAbort: return Outcome::DataAbort;
    case kExcpBreakpoint: return Outcome::Breakpoint;
    default: return Outcome::Stopped;
  }
  if (err == UC_ERR_OK) return Outcome::Executed;
  // Unicorn may go on past the instruction it was asked for: an error with the PC
  // moved on (a branch to where nothing answers, a condition that failed before an
  // undefined word) is the next instruction's.
  std::uint32_t now = 0;
  uc_reg_read(uc_, UC_ARM_REG_PC, &now);
  if (now != pc) return Outcome::Executed;
  // The PC has not moved, so the error belongs to this instruction: data accesses become data
  // aborts, fetches prefetch aborts.
  switch (err) {
    case UC_ERR_INSN_INVALID: return Outcome::Undefined;
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_READ_PROT:
    case UC_ERR_WRITE_PROT:
    case UC_ERR_READ_UNALIGNED:
    case UC_ERR_WRITE_UNALIGNED: return Outcome::DataAbort;
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT:
    case UC_ERR_FETCH_UNALIGNED: return Outcome::PrefetchAbort;
    default: return Outcome::Stopped;
  }
}

void UnicornReference::undo_stores() {
  // Newest first matters when one address was stored to twice: if 0 was overwritten by 1 and then
  // by 2, undo_ holds 0, 1, and going backwards ends with 0 in memory.
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) std::memcpy(it->at, it->bytes.data(), it->size);
  undo_.clear();
  // The memcpy above goes past Unicorn, so code translated from these bytes is dropped. stores_ is
  // kept, and stores() still answers after the undo.
  for (const Store& s : stores_) memory_changed(s.address, s.size);
}

// Code Unicorn translated from there goes, whatever page it is in: keeping track of the
// pages it translated from (the instruction's, the next one's, a branch's target) missed
// some, and a stale translation ran in place of a stream's first instruction. The
// removal costs little.
void UnicornReference::memory_changed(std::uint32_t address, unsigned size) {
  check(uc_ctl_remove_cache(uc_, address, address + size), "drop translated code");
}

void UnicornReference::forget_code() { check(uc_ctl_flush_tlb(uc_), "flush"); }

// Called before the store is made: the memory still holds what it held. A store wider
// than a word (a coprocessor's) is logged as words.
void UnicornReference::on_write(uc_struct*, int, std::uint64_t address, int size, std::int64_t value, void* self) {
  auto* ref = static_cast<UnicornReference*>(self);
  // An 8-byte store of 0x1122334455667788 is logged as 0x55667788 at the address and 0x11223344
  // four bytes on. The mask for a full word is a case of its own because shifting a 32-bit value
  // by 32 is undefined.
  for (int done = 0; done < size; done += 4) {
    const auto a = static_cast<std::uint32_t>(address) + static_cast<std::uint32_t>(done);
    const auto n = static_cast<unsigned>(std::min(size - done, 4));
    const std::uint32_t mask = n == 4 ? 0xffffffffu : (1u << (8 * n)) - 1;
    std::uint8_t* at = ref->host(a, n);
    if (!at) continue;  // a device window: on_device_write logs it
    ref->stores_.push_back({a, n, static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> (8 * done)) & mask});
    Undo u{at, n, {}};
    std::memcpy(u.bytes.data(), at, n);
    ref->undo_.push_back(u);
  }
}

// Keeps the exception number for step to translate and stops the run, so that nothing executes
// after the exception.
void UnicornReference::on_interrupt(uc_struct* uc, std::uint32_t intno, void* self) {
  static_cast<UnicornReference*>(self)->interrupt_ = static_cast<int>(intno);
  uc_emu_stop(uc);
}

std::uint32_t UnicornReference::device_read(std::uint32_t address, unsigned size) {
  std::uint32_t value = 0;
  // The nth device access here is paired with the nth the core made. If that one is a write, or
  // differs in address or size, or there is none, the read gives 0. The slot is used up either
  // way, and the access is logged as Unicorn made it.
  if (answers_ && next_answer_ < answers_->size()) {
    const DeviceAccess& a = (*answers_)[next_answer_];
    if (!a.write && a.address == address && a.size == size) value = a.value;
  }
  ++next_answer_;
  device_accesses_.push_back({false, size, address, value});
  return value;
}

std::uint64_t UnicornReference::on_device_read(uc_struct*, std::uint64_t offset, unsigned size, void* window) {
  // Unicorn passes the offset within the window; adding the base gives the bus address the core's
  // accesses are recorded with.
  auto* w = static_cast<Window*>(window);
  return w->self->device_read(w->base + static_cast<std::uint32_t>(offset), size);
}

void UnicornReference::on_device_write(uc_struct*, std::uint64_t offset, unsigned size, std::uint64_t value,
                                       void* window) {
  auto* w = static_cast<Window*>(window);
  // A write uses up an answer as well. If the core wrote and then read, the read's value is at
  // index 1, and skipping the write here would pair the read with the wrong entry.
  ++w->self->next_answer_;
  w->self->device_accesses_.push_back(
      {true, size, w->base + static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(value)});
}

}  // namespace test::lockstep
