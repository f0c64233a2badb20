// The processor alone, host MIPS side by side: the project's ARM7TDMI core, mGBA's
// ARM7TDMI interpreter (a peer, when libmgba-dev is installed) and Unicorn's ARM (the
// ARM926 model the simulator ran on before the core existed), on the same code in the
// same flat memory with no wait states: a loop of register operations only, a loop that
// loads and stores memory on every pass, the firmware's own calibrated delay loop
// (busy_wait, copied from the image), a sum over a table, a Thumb loop, and the
// firmware's own text drawing (lcd_puts from the image, drawing into its frame buffer).
#include <unicorn/unicorn.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/cpu/arm7tdmi.h"
#include "sim/machine/elf_image.h"

#ifdef HAVE_MGBA
#include <mgba/internal/arm/arm.h>
#endif

namespace {

// 2 MB of memory from the start of SDRAM: the image (at 0x0c100000) fits in it.
constexpr std::uint32_t kBase = 0x0c000000, kSize = 2u << 20, kStack = kBase + kSize - 16, kTable = kBase + 0x1000;
constexpr std::uint32_t kText = kBase + 0x100;  // the string the drawing loop draws
constexpr int kRepeats = 5;                     // each figure is the best of this many runs

// What runs: bytes at kBase (and the image's segments), from kBase in ARM or Thumb
// state, to the `b .` at `exit`, with r0 (or r4) = passes, r2 = a table, r5 = a string.
struct Program {
  std::vector<std::uint8_t> code;
  bool thumb = false;
  bool image = false;  // the firmware's segments are loaded too
  std::uint32_t passes_reg = 0;
  std::uint32_t passes = 0;
  std::uint32_t exit() const { return kBase + static_cast<std::uint32_t>(code.size()) - (thumb ? 2 : 4); }
};

std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> ws) {
  std::vector<std::uint8_t> b(4 * ws.size());
  std::memcpy(b.data(), std::data(ws), b.size());
  return b;
}

std::vector<std::uint8_t> memory_for(const Program& p) {
  std::vector<std::uint8_t> ram(kSize);
  std::memcpy(ram.data(), p.code.data(), p.code.size());
  const char text[] = "S3CEV40: 320x240, 16 greys";
  std::memcpy(ram.data() + (kText - kBase), text, sizeof text);
  if (p.image)
    for (const auto& seg : sim::load_elf(FIRMWARE_ELF).segments)
      if (seg.loaded) std::memcpy(ram.data() + (seg.address - kBase), seg.bytes.data(), seg.bytes.size());
  return ram;
}

struct FlatBus : sim::cpu::CoreBus {
  std::vector<std::uint8_t> ram;
  explicit FlatBus(std::vector<std::uint8_t> r) : ram(std::move(r)) {}
  sim::cpu::Page describe(std::uint32_t index) override {
    sim::cpu::Page p;
    if (index >= (kBase >> 20) && index < ((kBase + kSize) >> 20)) {
      p.host = ram.data() + ((index << 20) - kBase);
      p.size = 1u << 20;
      p.writable = true;
    }
    return p;
  }
  bool read(std::uint32_t, unsigned, sim::cpu::Access, sim::cpu::Cycles, std::uint32_t& v, sim::cpu::Cycles&) override {
    v = 0;
    return false;
  }
  bool write(std::uint32_t, unsigned, sim::cpu::Access, sim::cpu::Cycles, std::uint32_t, sim::cpu::Cycles&) override {
    return false;
  }
};

// The processor time this thread has used: what a run costs on a machine other programs
// share, without the time they took the processor away.
struct Clock {
  static double now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
};
using TimePoint = double;
double seconds_since(TimePoint t0) { return Clock::now() - t0; }

struct CoreRun {
  double seconds;
  std::uint64_t instructions;
};

CoreRun run_core(const Program& prog, bool skipping) {
  FlatBus bus(memory_for(prog));
  sim::cpu::Cycles now, deadline = sim::kNever;
  sim::cpu::Arm7tdmi core(bus, now, deadline);
  core.add_watch(prog.exit(), [] { return true; });
  core.set_skipping(skipping);
  if (prog.thumb) core.set_cpsr(core.cpsr() | sim::cpu::kCpsrT);
  core.set_pc(kBase);
  core.set_reg(static_cast<int>(prog.passes_reg), prog.passes);
  core.set_reg(2, kTable);
  core.set_reg(5, kText);
  core.set_reg(13, kStack);
  const TimePoint t0 = Clock::now();
  core.run();
  return {seconds_since(t0), core.instructions()};
}

double unicorn_seconds(const Program& prog) {
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc) != UC_ERR_OK) return 0;
  uc_ctl(uc, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), UC_CPU_ARM_926);
  std::vector<std::uint8_t> ram = memory_for(prog);
  uc_mem_map_ptr(uc, kBase, kSize, UC_PROT_ALL, ram.data());
  std::uint32_t passes = prog.passes, r2 = kTable, r5 = kText, sp = kStack;
  uc_reg_write(uc, prog.passes_reg == 0 ? UC_ARM_REG_R0 : UC_ARM_REG_R4, &passes);
  uc_reg_write(uc, UC_ARM_REG_R2, &r2);
  uc_reg_write(uc, UC_ARM_REG_R5, &r5);
  uc_reg_write(uc, UC_ARM_REG_SP, &sp);
  const TimePoint t0 = Clock::now();
  uc_emu_start(uc, kBase | (prog.thumb ? 1 : 0), prog.exit(), 0, 0);
  const double wall = seconds_since(t0);
  uc_close(uc);
  return wall;
}

#ifdef HAVE_MGBA
// mGBA's core on the same flat memory: every region is the one block of RAM, every
// access costs nothing beyond the instruction's own cycle.
struct Mgba {
  ARMCore cpu;  // first: the callbacks get the core's address
  mCPUComponent master;
  std::vector<std::uint8_t> ram;
  std::uint32_t exit;
  bool done = false;

  static Mgba& of(ARMCore* c) { return *reinterpret_cast<Mgba*>(c); }
  std::uint8_t* at(std::uint32_t a) { return ram.data() + (a & (kSize - 1)); }
  static std::uint32_t ror(std::uint32_t v, unsigned n) { return n ? (v >> n) | (v << (32 - n)) : v; }
  static std::uint32_t load32(ARMCore* c, std::uint32_t a, int*) {
    std::uint32_t v;
    std::memcpy(&v, of(c).at(a & ~3u), 4);
    return ror(v, 8 * (a & 3));
  }
  static std::uint32_t load16(ARMCore* c, std::uint32_t a, int*) {
    std::uint16_t v;
    std::memcpy(&v, of(c).at(a & ~1u), 2);
    return ror(v, 8 * (a & 1));
  }
  static std::uint32_t load8(ARMCore* c, std::uint32_t a, int*) { return *of(c).at(a); }
  static void store32(ARMCore* c, std::uint32_t a, std::int32_t v, int*) { std::memcpy(of(c).at(a & ~3u), &v, 4); }
  static void store16(ARMCore* c, std::uint32_t a, std::int16_t v, int*) { std::memcpy(of(c).at(a & ~1u), &v, 2); }
  static void store8(ARMCore* c, std::uint32_t a, std::int8_t v, int*) { *of(c).at(a) = static_cast<std::uint8_t>(v); }
  // The registers of `mask` from the lowest address up; returns the written-back base.
  static std::uint32_t multiple(ARMCore* c, std::uint32_t base, int mask, LSMDirection dir, bool load) {
    const std::uint32_t n = static_cast<std::uint32_t>(__builtin_popcount(static_cast<unsigned>(mask)));
    std::uint32_t a = (dir & LSM_D) ? base - 4 * n + ((dir & LSM_B) ? 0 : 4) : base + ((dir & LSM_B) ? 4 : 0);
    a &= ~3u;
    for (int r = 0; r < 16; ++r) {
      if (!(mask & (1 << r))) continue;
      if (load)
        std::memcpy(&c->gprs[r], of(c).at(a), 4);
      else
        std::memcpy(of(c).at(a), &c->gprs[r], 4);
      a += 4;
    }
    return (dir & LSM_D) ? base - 4 * n : base + 4 * n;
  }
  static std::uint32_t load_multiple(ARMCore* c, std::uint32_t base, int mask, LSMDirection dir, int*) {
    return multiple(c, base, mask, dir, true);
  }
  static std::uint32_t store_multiple(ARMCore* c, std::uint32_t base, int mask, LSMDirection dir, int*) {
    return multiple(c, base, mask, dir, false);
  }
  static void set_active_region(ARMCore* c, std::uint32_t) {
    c->memory.activeRegion = reinterpret_cast<const std::uint32_t*>(of(c).ram.data());
    c->memory.activeMask = kSize - 1;
  }
  static std::int32_t stall(ARMCore*, std::int32_t wait) { return wait; }
  // Called between instructions every few thousand cycles: ends the run at the exit's `b .`.
  static void process_events(ARMCore* c) {
    const std::uint32_t width = c->executionMode == MODE_THUMB ? 2 : 4;
    if (static_cast<std::uint32_t>(c->gprs[ARM_PC]) - width == of(c).exit) of(c).done = true;
    c->cycles = 0;
    c->nextEvent = 4096;
  }
  static void nothing(ARMCore*) {}
  static void nothing_int(ARMCore*, int) {}
  static void nothing_u32(ARMCore*, std::uint32_t) {}
  static void component_init(void*, mCPUComponent*) {}
  static void component_deinit(mCPUComponent*) {}
};

double mgba_seconds(const Program& prog) {
  auto m = std::make_unique<Mgba>();
  std::memset(&m->cpu, 0, sizeof m->cpu);
  m->ram = memory_for(prog);
  m->exit = prog.exit();
  m->master = {};
  m->master.init = &Mgba::component_init;
  m->master.deinit = &Mgba::component_deinit;
  ARMMemory& mem = m->cpu.memory;
  mem.load32 = &Mgba::load32;
  mem.load16 = &Mgba::load16;
  mem.load8 = &Mgba::load8;
  mem.store32 = &Mgba::store32;
  mem.store16 = &Mgba::store16;
  mem.store8 = &Mgba::store8;
  mem.loadMultiple = &Mgba::load_multiple;
  mem.storeMultiple = &Mgba::store_multiple;
  mem.stall = &Mgba::stall;
  mem.setActiveRegion = &Mgba::set_active_region;
  ARMInterruptHandler& irqh = m->cpu.irqh;
  irqh.reset = &Mgba::nothing;
  irqh.processEvents = &Mgba::process_events;
  irqh.swi16 = &Mgba::nothing_int;
  irqh.swi32 = &Mgba::nothing_int;
  irqh.hitIllegal = &Mgba::nothing_u32;
  irqh.bkpt16 = &Mgba::nothing_int;
  irqh.bkpt32 = &Mgba::nothing_int;
  irqh.readCPSR = &Mgba::nothing;
  irqh.hitStub = &Mgba::nothing_u32;
  ARMSetComponents(&m->cpu, &m->master, 0, nullptr);
  ARMInit(&m->cpu);
  ARMReset(&m->cpu);
  ARMCore* c = &m->cpu;
  c->gprs[prog.passes_reg] = static_cast<std::int32_t>(prog.passes);
  c->gprs[2] = static_cast<std::int32_t>(kTable);
  c->gprs[5] = static_cast<std::int32_t>(kText);
  c->gprs[ARM_SP] = static_cast<std::int32_t>(kStack);
  c->gprs[ARM_PC] = static_cast<std::int32_t>(kBase);
  // What ARMWritePC and ThumbWritePC do: the pipeline filled from the entry.
  const std::uint32_t width = prog.thumb ? 2 : 4;
  if (prog.thumb) {
    c->executionMode = MODE_THUMB;
    c->cpsr.t = 1;
  }
  c->memory.setActiveRegion(c, kBase);
  for (std::uint32_t i = 0; i < 2; ++i) {
    c->prefetch[i] = 0;
    std::memcpy(&c->prefetch[i], m->at(kBase + i * width), width);
  }
  c->gprs[ARM_PC] = static_cast<std::int32_t>(kBase + width);
  c->cycles = 0;
  c->nextEvent = 4096;
  const TimePoint t0 = Clock::now();
  while (!m->done) ARMRunLoop(c);
  const double wall = seconds_since(t0);
  ARMDeinit(c);
  return wall;
}
#endif

// BENCH_CPU_ONE=N: only loop N (from 1), on the core alone, once, a hundredth as long
// (BENCH_CPU_FULL=1: as long): to count the host instructions it takes
// (valgrind --tool=callgrind --toggle-collect='sim::cpu::Arm7tdmi::run()').
int only_loop() {
  const char* v = std::getenv("BENCH_CPU_ONE");
  return v ? std::atoi(v) : 0;
}

void row(const char* what, Program prog) {
  static int number = 0;
  if (const int one = only_loop()) {
    if (++number != one) return;
    if (!std::getenv("BENCH_CPU_FULL")) prog.passes /= 100;
    const CoreRun run = run_core(prog, false);
    std::printf("%s: %llu instructions in %.6f s\n", what, static_cast<unsigned long long>(run.instructions),
                run.seconds);
    return;
  }
  double ours = 0, skipping = 0, unicorn = 0, mgba = 0;
  std::uint64_t instructions = 0;
  for (int i = 0; i < kRepeats; ++i) {
    const CoreRun plain = run_core(prog, false), skipped = run_core(prog, true);
    instructions = plain.instructions;
    ours = std::max(ours, plain.instructions / plain.seconds / 1e6);
    skipping = std::max(skipping, skipped.instructions / skipped.seconds / 1e6);
    unicorn = std::max(unicorn, instructions / unicorn_seconds(prog) / 1e6);
#ifdef HAVE_MGBA
    mgba = std::max(mgba, instructions / mgba_seconds(prog) / 1e6);
#endif
  }
  std::printf("%-34s %7.1f (%9.1f skipping)", what, ours, skipping);
  if (mgba > 0)
    std::printf("  %7.1f  %5.2fx", mgba, ours / mgba);
  else
    std::printf("  %7s  %6s", "-", "-");
  std::printf("  %7.1f  %5.1fM\n", unicorn, static_cast<double>(instructions) / 1e6);
}

// busy_wait's instructions up to its return, then a branch back to our exit.
Program delay_loop() {
  const sim::ElfImage image = sim::load_elf(FIRMWARE_ELF);
  const auto& sym = image.symbols.at("busy_wait");
  const std::uint32_t start = sym.value & ~1u;
  std::vector<std::uint32_t> code;
  for (const auto& seg : image.segments) {
    if (start < seg.address || start >= seg.address + seg.bytes.size()) continue;
    for (std::uint32_t a = start; a < start + sym.size; a += 4) {
      std::uint32_t w;
      std::memcpy(&w, seg.bytes.data() + (a - seg.address), 4);
      code.push_back(w == 0xe12fff1e ? 0xe1a00000 : w);  // bx lr: fall through to the exit
    }
  }
  code.push_back(0xeafffffe);
  Program p;
  p.code.resize(4 * code.size());
  std::memcpy(p.code.data(), code.data(), p.code.size());
  p.passes = 20'000'000;
  return p;
}

// lcd_puts(8, 100, 15, text) over and over: r4 counts the calls (lcd_puts keeps it).
Program drawing_loop() {
  const sim::ElfImage image = sim::load_elf(FIRMWARE_ELF);
  const std::uint32_t puts = image.symbols.at("lcd_puts").value & ~1u, call = kBase + 0x10;
  const std::uint32_t bl = 0xeb000000u | (((puts - (call + 8)) >> 2) & 0xffffff);
  Program p;
  // mov r0, #8; mov r1, #100; mov r2, #15; mov r3, r5; bl lcd_puts; subs r4, r4, #1; bne 0; b .
  p.code = words({0xe3a00008, 0xe3a01064, 0xe3a0200f, 0xe1a03005, bl, 0xe2544001, 0x1afffff8, 0xeafffffe});
  p.image = true;
  p.passes_reg = 4;
  p.passes = 500;
  return p;
}

}  // namespace

int main() {
  std::printf(
      "host MIPS (per second of processor time) of the processor alone, on memory with no wait states (best of %d "
      "runs)\n",
      kRepeats);
#ifndef HAVE_MGBA
  std::printf("mGBA was not found (libmgba-dev): its column is empty\n");
#endif
  std::printf("%-34s %7s %-20s  %7s  %6s  %7s  %6s\n", "loop", "core", "", "mGBA", "ratio", "Unicorn", "instr");
  Program p;
  // 1: subs r0, r0, #1 ; bne 1b
  p.code = words({0xe2500001, 0x1afffffd, 0xeafffffe});
  p.passes = 50'000'000;
  row("register-only loop", p);
  // str r0, [sp, #-4]! ; 1: ldr r0, [sp] ; subs r0, r0, #1 ; str r0, [sp] ; bne 1b
  p.code = words({0xe52d0004, 0xe59d0000, 0xe2500001, 0xe58d0000, 0x1afffffb, 0xeafffffe});
  p.passes = 20'000'000;
  row("load/store loop", p);
  row("the firmware's delay loop", delay_loop());
  // and r4, r0, #255; ldr r1, [r2, r4, lsl #2]; add r3, r3, r1; subs r0, r0, #1; bne: no wait
  // to skip, so only the cost of looking for one shows.
  p.code = words({0xe20040ff, 0xe7921104, 0xe0833001, 0xe2500001, 0x1afffffa, 0xeafffffe});
  row("a sum over a table (no waiting)", p);
  // Thumb: 1: ldr r1, [r2, #0]; add r3, r3, r1; lsl r4, r3, #3; strh r4, [r2, #2]; sub r0, #1; bne 1b; b .
  Program t;
  t.thumb = true;
  t.code = {0x11, 0x68, 0x5b, 0x18, 0xdc, 0x00, 0x54, 0x80, 0x01, 0x38, 0xf9, 0xd1, 0xfe, 0xe7};
  t.passes = 10'000'000;
  row("a Thumb loop", t);
  row("the firmware's text drawing", drawing_loop());
  return 0;
}
