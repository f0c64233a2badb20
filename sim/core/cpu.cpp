/*
 * Runs the ARM processor on the Unicorn engine: the plain memories are mapped straight into it,
 * and the rest of the decoded space reaches the bus through callbacks. At the start of each basic
 * block the block hook runs watches, decides whether to stop, and charges the block's time to the
 * scheduler. Faults and software interrupts are only noted in their hooks; run() turns them into
 * exceptions once the engine has returned. A pending IRQ or FIQ merely ends run(), which does not
 * enter the interrupt itself.
 */
#include "sim/core/cpu.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "sim/core/arm_decode.h"

namespace sim {

const char* exception_name(Exception e) {
  switch (e) {
    case Exception::Reset: return "reset";
    case Exception::Undefined: return "undefined instruction";
    case Exception::SoftwareInterrupt: return "software interrupt";
    case Exception::PrefetchAbort: return "prefetch abort";
    case Exception::DataAbort: return "data abort";
    case Exception::Irq: return "IRQ";
    case Exception::Fiq: return "FIQ";
  }
  return "?";
}

struct Cpu::Context {
  std::vector<char> bytes;
};

namespace {
void check(uc_err err, const char* what) {
  if (err != UC_ERR_OK) throw std::runtime_error(std::string("unicorn: ") + what + ": " + uc_strerror(err));
}
constexpr int kRegs[16] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                           UC_ARM_REG_R4, UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                           UC_ARM_REG_R8, UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                           UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC};
constexpr std::uint32_t kPage = 0x1000;
}  // namespace

Cpu::Cpu(Memory& memory, Bus& bus, Scheduler& sched, Diagnostics& diag)
    : memory_(memory), bus_(bus), sched_(sched), diag_(diag) {
  check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc_), "open");
  check(uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), UC_CPU_ARM_926), "cpu model");
  map_memory();
  uc_hook h;
  check(uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Cpu::on_block), this, 1, 0), "block hook");
  check(uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&Cpu::on_interrupt), this, 1, 0), "intr hook");
  check(uc_hook_add(uc_, &h, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(&Cpu::on_unmapped), this, 1, 0),
        "unmapped hook");
  check(uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE_PROT, reinterpret_cast<void*>(&Cpu::on_rom_write), this, 1, 0),
        "rom hook");
  bus_.set_pc_source([this](std::uint32_t address, bool write) { return accessing_pc(address, write); });
}

Cpu::~Cpu() {
  if (uc_) uc_close(uc_);
}

// The engine works directly in the buffers of memory_, so these must keep their place for as long
// as it is open.
void Cpu::map_memory() {
  // Flash: a store there faults, and is reported and skipped.
  check(uc_mem_map_ptr(uc_, MemoryMap::kRomBase, MemoryMap::kRomSize, UC_PROT_READ | UC_PROT_EXEC,
                       memory_.rom().data()),
        "rom");
  check(uc_mem_map_ptr(uc_, MemoryMap::kSdramBase, MemoryMap::kSdramSize, UC_PROT_ALL, memory_.sdram().data()),
        "sdram");
  check(uc_mem_map_ptr(uc_, MemoryMap::kSramBase, MemoryMap::kSramSize, UC_PROT_ALL, memory_.sram().data()),
        "sram");
  // Everything else below kDecodedEnd answers through the bus: device windows, holes.
  const std::pair<std::uint32_t, std::uint32_t> decoded[] = {
      {MemoryMap::kRomBase + MemoryMap::kRomSize, MemoryMap::kSdramBase},
      {MemoryMap::kSdramBase + MemoryMap::kSdramSize, MemoryMap::kSramBase},
      {MemoryMap::kSramBase + MemoryMap::kSramSize, MemoryMap::kDecodedEnd}};
  for (auto [begin, end] : decoded) {
    for (const Bus::Window& w : bus_.layout(begin, end, kPage)) {
      // Unicorn keeps the pointer, so each window is allocated on its own: growing the vector must
      // not move it.
      windows_.push_back(std::make_unique<MmioWindow>(MmioWindow{this, w.base}));
      check(uc_mmio_map(uc_, w.base, w.size, &Cpu::on_mmio_read, windows_.back().get(), &Cpu::on_mmio_write,
                        windows_.back().get()),
            "mmio");
    }
  }
}

std::uint64_t Cpu::on_mmio_read(uc_struct*, std::uint64_t offset, unsigned size, void* window) {
  auto* w = static_cast<MmioWindow*>(window);
  return w->cpu->bus_.read(w->base + static_cast<std::uint32_t>(offset), size);
}

void Cpu::on_mmio_write(uc_struct*, std::uint64_t offset, unsigned size, std::uint64_t value, void* window) {
  auto* w = static_cast<MmioWindow*>(window);
  w->cpu->bus_.write(w->base + static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(value), size);
}

// Returning false makes the engine end with UC_ERR_WRITE_PROT, which run() answers with
// skip_rom_write().
bool Cpu::on_rom_write(uc_struct*, int, std::uint64_t address, int, std::int64_t, void* self) {
  static_cast<Cpu*>(self)->fault_ = Fault{static_cast<std::uint32_t>(address), true, false};
  return false;
}

// Searches the block that block() noted last, using the current register values, and falls back to
// the block's start where no instruction matches.
std::uint32_t Cpu::accessing_pc(std::uint32_t address, bool write) const {
  const auto at = find_accessing_instruction(
      block_start_, block_size_, address, write, [this](std::uint32_t x) { return memory_.read32(x); },
      [this](int n) { return reg(n); });
  return at.value_or(block_start_);
}

void Cpu::skip_rom_write() {
  const std::uint32_t a = fault_ ? fault_->address : 0;
  const std::uint32_t insn = accessing_pc(a, true);
  diag_.report("rom-write", "write to ROM at " + hex32(a) + " ignored (pc " + hex32(insn) + ")");
  set_pc(insn + 4);
}

void Cpu::on_block(uc_struct*, std::uint64_t address, std::uint32_t size, void* self) {
  static_cast<Cpu*>(self)->block(static_cast<std::uint32_t>(address), size);
}

// Called before the block's code executes, so a stop here leaves none of it run or charged. An
// event or interrupt that falls due in mid-block waits for the next block.
void Cpu::block(std::uint32_t address, std::uint32_t size) {
  // A block the CPU stopped before has had its watches run already: resuming there
  // must not run them again.
  const bool watched = watched_at_ == address;
  watched_at_.reset();
  if (!watched && address >= watch_lo_ && address <= watch_hi_) {
    auto it = std::lower_bound(watches_.begin(), watches_.end(), address,
                               [](const auto& w, std::uint32_t a) { return w.first < a; });
    for (; it != watches_.end() && it->first == address; ++it)
      if (it->second()) stop_requested_ = true;
  }
  if (break_at_ && address == *break_at_) {
    break_at_.reset();
    break_hit_ = true;
    stop_requested_ = true;
  }
  bool stop = stop_requested_ || sched_.now() >= sched_.next_deadline();
  if (!stop && (irq_line_ || fiq_line_)) {
    // A masked line stays pending: the mask bits are read again at each block, so the stop comes
    // at the first block after the program clears them.
    const std::uint32_t c = cpsr();
    stop = (irq_line_ && !(c & kCpsrI)) || (fiq_line_ && !(c & kCpsrF));
  }
  if (stop) {
    watched_at_ = address;
    uc_emu_stop(uc_);
    return;
  }
  block_start_ = address;
  block_size_ = size;
  // A branch to itself does nothing until an event: the board skips to it.
  if (size == 4 && memory_.read32(address) == 0xeafffffe) {
    // The branch's offset field is -2 words, or -8 bytes, from a PC that reads 8 ahead, which
    // lands on the branch itself. No time is charged here.
    spinning_ = true;
    watched_at_ = address;
    uc_emu_stop(uc_);
    return;
  }
  // The whole block is paid for before it runs: 12 bytes count as 3 instructions, and a device
  // access among them already sees the clock at the block's end.
  const std::uint32_t n = size / 4;
  instructions_ += n;
  sched_.advance(n * kCyclesPerInstruction);
}

// Stopping is left to the next block hook through stop_requested_, so nothing after the SWI runs
// before run() has entered the exception.
void Cpu::on_interrupt(uc_struct*, std::uint32_t intno, void* self) {
  auto* cpu = static_cast<Cpu*>(self);
  if (intno == 2) {  // SWI: PC is already past the instruction
    cpu->swi_return_ = cpu->pc();
    cpu->stop_requested_ = true;
  } else {
    cpu->diag_.report("intr" + std::to_string(intno),
                      "unexpected processor exception " + std::to_string(intno) + " at " + hex32(cpu->pc()));
    cpu->stop_requested_ = true;
  }
}

// Holes in the decoded space are mapped too and do not come here. Returning false ends
// uc_emu_start with the matching error, from which run() picks the abort.
bool Cpu::on_unmapped(uc_struct*, int type, std::uint64_t address, int, std::int64_t, void* self) {
  auto* cpu = static_cast<Cpu*>(self);
  const bool fetch = type == UC_MEM_FETCH_UNMAPPED;
  cpu->fault_ = Fault{static_cast<std::uint32_t>(address), type == UC_MEM_WRITE_UNMAPPED, fetch};
  return false;
}

void Cpu::run() {
  // A stop asked for before this call is dropped; a raised interrupt line is not lost by it, as
  // block() tests the lines themselves.
  stop_requested_ = false;
  spinning_ = false;
  if (sched_.now() >= sched_.next_deadline()) return;
  // Unicorn takes Thumb state from bit 0 of the start address: PC 0x100 in Thumb state starts as
  // 0x101.
  const std::uint32_t start = pc() | ((cpsr() & kCpsrT) ? 1 : 0);
  fault_.reset();
  const uc_err err = uc_emu_start(uc_, start, 0xffffffffu, 0, 0);
  stop_requested_ = false;

  if (swi_return_) {
    const std::uint32_t back = *swi_return_;
    swi_return_.reset();
    // PC is the block after the SWI, where the block hook stopped.
    enter(Exception::SoftwareInterrupt, back, 0x08);
    return;
  }
  switch (err) {
    case UC_ERR_OK:
      return;
    case UC_ERR_INSN_INVALID:
      enter(Exception::Undefined, pc(), 0x04);
      return;
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT: {
      const std::uint32_t at = fault_ ? fault_->address : pc();
      diag_.report("pabt", "prefetch abort: instruction fetch from " + hex32(at) + ", where nothing answers");
      enter(Exception::PrefetchAbort, at, 0x0c);
      return;
    }
    case UC_ERR_WRITE_PROT:
      skip_rom_write();
      return;
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
      data_abort();
      return;
    default:
      diag_.report("uc" + std::to_string(err), std::string("processor stopped: ") + uc_strerror(err) +
                                                   " at " + hex32(pc()));
      enter(Exception::Undefined, pc(), 0x04);
      return;
  }
}

void Cpu::data_abort() {
  const Fault f = fault_.value_or(Fault{0, false, false});
  const std::uint32_t insn = accessing_pc(f.address, f.write);
  diag_.report("dabt", std::string("data abort: ") + (f.write ? "write to " : "read of ") + hex32(f.address) +
                           ", where nothing answers (pc " + hex32(insn) + ")");
  enter(Exception::DataAbort, insn, 0x10);
}

// `return_address` is the interrupted or failing instruction, or for a SWI the one after it. LR
// gets the offset that the usual return sequences subtract: an IRQ before 0x1000 leaves 0x1004,
// and a data abort at 0x1000 leaves 0x1008.
void Cpu::enter(Exception e, std::uint32_t return_address, std::uint32_t vector) {
  Mode mode = Mode::Supervisor;
  std::uint32_t lr = return_address;
  bool mask_fiq = false;
  switch (e) {
    case Exception::Reset: mode = Mode::Supervisor; mask_fiq = true; break;
    case Exception::Undefined: mode = Mode::Undefined; lr = return_address + 4; break;
    case Exception::SoftwareInterrupt: mode = Mode::Supervisor; break;
    case Exception::PrefetchAbort: mode = Mode::Abort; lr = return_address + 4; break;
    case Exception::DataAbort: mode = Mode::Abort; lr = return_address + 8; break;
    case Exception::Irq: mode = Mode::Irq; lr = return_address + 4; break;
    case Exception::Fiq: mode = Mode::Fiq; lr = return_address + 4; mask_fiq = true; break;
  }
  const std::uint32_t old = cpsr();
  // The handler starts in ARM state with IRQ masked and the condition flags kept: an IRQ taken
  // with CPSR 0x60000030 (User, Thumb) gives 0x60000092.
  std::uint32_t now = (old & ~(0x1fu | kCpsrT)) | static_cast<std::uint32_t>(mode) | kCpsrI;
  if (mask_fiq) now |= kCpsrF;
  // The mode must change first: it selects the register bank, so the SPSR and R14 written below
  // are the new mode's own. In the other order the interrupted code would lose its LR.
  set_cpsr(now);
  if (e != Exception::Reset) {
    uc_reg_write(uc_, UC_ARM_REG_SPSR, &old);
    set_reg(14, lr);
  }
  set_pc(vector);
}

// The mode is set before the registers, so of the banked SP and LR only Supervisor's are zeroed.
// Watches, the breakpoint and the interrupt lines stay as they are.
void Cpu::reset() {
  set_cpsr(static_cast<std::uint32_t>(Mode::Supervisor) | kCpsrI | kCpsrF);
  for (int i = 0; i < 15; ++i) set_reg(i, 0);
  set_pc(0);
  swi_return_.reset();
  fault_.reset();
}

std::uint32_t Cpu::reg(int n) const {
  std::uint32_t v = 0;
  uc_reg_read(uc_, kRegs[n], &v);
  return v;
}

void Cpu::set_reg(int n, std::uint32_t v) { uc_reg_write(uc_, kRegs[n], &v); }

std::uint32_t Cpu::cpsr() const {
  std::uint32_t v = 0;
  uc_reg_read(uc_, UC_ARM_REG_CPSR, &v);
  return v;
}

void Cpu::set_cpsr(std::uint32_t v) { uc_reg_write(uc_, UC_ARM_REG_CPSR, &v); }

std::uint32_t Cpu::spsr() const {
  std::uint32_t v = 0;
  uc_reg_read(uc_, UC_ARM_REG_SPSR, &v);
  return v;
}

// Only a rising line asks for a stop; one that stays up is kept pending by its level.
void Cpu::set_interrupt_lines(bool irq, bool fiq) {
  if ((irq && !irq_line_) || (fiq && !fiq_line_)) stop_requested_ = true;
  irq_line_ = irq;
  fiq_line_ = fiq;
}

void Cpu::add_watch(std::uint32_t address, Watch watch) {
  // upper_bound puts a new watch after those already at its address, so they run in the order they
  // were added.
  auto it = std::upper_bound(watches_.begin(), watches_.end(), address,
                             [](std::uint32_t a, const auto& w) { return a < w.first; });
  watches_.insert(it, {address, std::move(watch)});
  watch_lo_ = watches_.front().first;
  watch_hi_ = watches_.back().first;
  if (watched_at_ == address) watched_at_.reset();  // the CPU stopped there before this watch existed
  forget_code(address, 4);  // a block may now have to start at the watched address
}

// There is one breakpoint at a time, used up by its hit. watched_at_ does not hold it back, so one
// set where the CPU is stopped hits before anything runs.
void Cpu::break_at(std::uint32_t address) {
  break_at_ = address;
  break_hit_ = false;
  forget_code(address, 4);
}

void Cpu::clear_watches() {
  watches_.clear();
  // An empty range, which holds no address, so block() skips its search.
  watch_lo_ = 1;
  watch_hi_ = 0;
}

// The engine would otherwise go on running its old translation. The end is computed in 64 bits, so
// 4 bytes at 0xfffffffc end at 0x100000000 and do not wrap to 0.
void Cpu::forget_code(std::uint32_t addr, std::uint32_t size) {
  if (size) uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), static_cast<std::uint64_t>(addr),
                   static_cast<std::uint64_t>(addr) + size);
}

std::shared_ptr<Cpu::Context> Cpu::save() const {
  uc_context* ctx = nullptr;
  check(uc_context_alloc(uc_, &ctx), "context alloc");
  check(uc_context_save(uc_, ctx), "context save");
  auto out = std::make_shared<Context>();
  const size_t n = uc_context_size(uc_);
  out->bytes.resize(n);
  std::memcpy(out->bytes.data(), ctx, n);
  uc_context_free(ctx);
  return out;
}

void Cpu::restore(const Context& c) {
  uc_context* ctx = nullptr;
  check(uc_context_alloc(uc_, &ctx), "context alloc");
  std::memcpy(ctx, c.bytes.data(), c.bytes.size());
  check(uc_context_restore(uc_, ctx), "context restore");
  uc_context_free(ctx);
  // The watches at the restored PC run again, as on a first arrival.
  watched_at_.reset();
  spinning_ = false;
}

}  // namespace sim
