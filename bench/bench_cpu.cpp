// The processor alone, host MIPS side by side: the project's ARM7TDMI core and
// Unicorn's ARM (the ARM926 model the simulator ran on before the core existed), on
// the same code in the same flat memory with no wait states: a loop of register
// operations only, a loop that loads and stores memory on every pass, and the
// firmware's own calibrated delay loop (busy_wait, copied from the image).
#include <unicorn/unicorn.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sim/machine/elf_image.h"
#include "sim/cpu/arm7tdmi.h"

namespace {

constexpr std::uint32_t kBase = 0x0c000000, kSize = 1u << 20, kStack = kBase + kSize - 16, kTable = kBase + 0x1000;

struct FlatBus : sim::cpu::CoreBus {
  std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(kSize);
  sim::cpu::Page describe(std::uint32_t index) override {
    sim::cpu::Page p;
    if (index == (kBase >> 20)) {
      p.host = ram.data();
      p.size = kSize;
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

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs `code` (ending in the instruction after the loop) with r0 = passes; returns MIPS.
double core_mips(const std::vector<std::uint32_t>& code, std::uint32_t passes, bool skipping) {
  FlatBus bus;
  std::memcpy(bus.ram.data(), code.data(), 4 * code.size());
  sim::cpu::Cycles now, deadline = sim::kNever;
  sim::cpu::Arm7tdmi core(bus, now, deadline);
  const std::uint32_t exit = kBase + 4 * static_cast<std::uint32_t>(code.size() - 1);
  core.add_watch(exit, [] { return true; });
  core.set_skipping(skipping);
  core.set_pc(kBase);
  core.set_reg(0, passes);
  core.set_reg(2, kTable);
  core.set_reg(13, kStack);
  const auto t0 = std::chrono::steady_clock::now();
  core.run();
  const double wall = seconds_since(t0);
  return static_cast<double>(core.instructions()) / wall / 1e6;
}

double unicorn_mips(const std::vector<std::uint32_t>& code, std::uint32_t passes, std::uint64_t instructions) {
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc) != UC_ERR_OK) return 0;
  uc_ctl(uc, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), UC_CPU_ARM_926);
  std::vector<std::uint8_t> ram(kSize);
  std::memcpy(ram.data(), code.data(), 4 * code.size());
  uc_mem_map_ptr(uc, kBase, kSize, UC_PROT_ALL, ram.data());
  std::uint32_t r0 = passes, r2 = kTable, sp = kStack;
  uc_reg_write(uc, UC_ARM_REG_R0, &r0);
  uc_reg_write(uc, UC_ARM_REG_R2, &r2);
  uc_reg_write(uc, UC_ARM_REG_SP, &sp);
  const std::uint32_t exit = kBase + 4 * static_cast<std::uint32_t>(code.size() - 1);
  const auto t0 = std::chrono::steady_clock::now();
  uc_emu_start(uc, kBase, exit, 0, 0);
  const double wall = seconds_since(t0);
  uc_close(uc);
  return static_cast<double>(instructions) / wall / 1e6;
}

// The instructions the core executes for `code`, to give Unicorn's run the same count.
std::uint64_t count(const std::vector<std::uint32_t>& code, std::uint32_t passes) {
  FlatBus bus;
  std::memcpy(bus.ram.data(), code.data(), 4 * code.size());
  sim::cpu::Cycles now, deadline = sim::kNever;
  sim::cpu::Arm7tdmi core(bus, now, deadline);
  core.add_watch(kBase + 4 * static_cast<std::uint32_t>(code.size() - 1), [] { return true; });
  core.set_skipping(false);
  core.set_pc(kBase);
  core.set_reg(0, passes);
  core.set_reg(2, kTable);
  core.set_reg(13, kStack);
  core.run();
  return core.instructions();
}

void row(const char* what, const std::vector<std::uint32_t>& code, std::uint32_t passes) {
  const double ours = core_mips(code, passes, false), skipping = core_mips(code, passes, true);
  const double theirs = unicorn_mips(code, passes, count(code, passes));
  std::printf("%-40s ARM7TDMI core %7.1f MIPS (%9.1f skipping waits)   Unicorn %7.1f MIPS\n", what, ours, skipping,
              theirs);
}

// busy_wait's instructions up to its return, then a branch back to our exit.
std::vector<std::uint32_t> delay_loop() {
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
  return code;
}

}  // namespace

int main() {
  std::printf("host MIPS of the processor alone, on memory with no wait states\n");
  // 1: subs r0, r0, #1 ; bne 1b
  row("register-only loop", {0xe2500001, 0x1afffffd, 0xeafffffe}, 50'000'000);
  // str r0, [sp, #-4]! ; 1: ldr r0, [sp] ; subs r0, r0, #1 ; str r0, [sp] ; bne 1b
  row("load/store loop", {0xe52d0004, 0xe59d0000, 0xe2500001, 0xe58d0000, 0x1afffffb, 0xeafffffe}, 20'000'000);
  row("the firmware's delay loop (busy_wait)", delay_loop(), 20'000'000);
  // and r4, r0, #255; ldr r1, [r2, r4, lsl #2]; add r3, r3, r1; subs r0, r0, #1; bne: no wait
  // to skip, so only the cost of looking for one shows.
  row("a sum over a table (no waiting)", {0xe20040ff, 0xe7921104, 0xe0833001, 0xe2500001, 0x1afffffa, 0xeafffffe},
      20'000'000);
  return 0;
}
