/*
 * Gives the core tests a small memory system and the helpers that load code, step it and read the
 * outcome. RAM pages carry host pointers for direct access, while read and write answer and log
 * the device page and refuse other addresses. The helpers change RAM without going through the
 * bus, so each write is followed by code_written, and each timing change by forget_pages. Elapsed
 * cycles come from the clock the fixture shares with the core.
 */
#include "tests/cpu/core_fixture.h"

#include <cstring>

namespace cputest {

FlatBus::FlatBus() : ram(kRamPages << 20) {
  for (std::uint32_t i = 0; i < kRamPages; ++i) {
    // These pointers reach into ram's buffer, so ram must not be resized afterwards.
    pages[i].host = ram.data() + (i << 20);
    pages[i].size = 1u << 20;
    pages[i].writable = true;
  }
}

sim::cpu::Page FlatBus::describe(std::uint32_t index) {
  if (index < kRamPages) return pages[index];
  return {};  // the device page and the holes: every access comes to read/write
}

bool FlatBus::read(std::uint32_t address, unsigned width, sim::cpu::Access kind, Cycles, std::uint32_t& value,
                   Cycles& cycles) {
  if ((address >> 20) != (kDevice >> 20)) return false;
  cycles += Cycles{device_cost};
  // A word not yet written reads as 0, because the map creates it. A byte read at offset 1 of
  // 0xd4d4c3d4 shifts by 8 and gives 0xc3.
  const std::uint32_t w = device_words[address & ~3u];
  const unsigned shift = 8 * (address & 3);
  value = width == 4 ? w : (w >> shift) & (width == 2 ? 0xffffu : 0xffu);
  device_log.push_back({false, address, width, kind, value});
  if (on_device_read) on_device_read(address, value);
  return true;
}

bool FlatBus::write(std::uint32_t address, unsigned width, sim::cpu::Access kind, Cycles, std::uint32_t value,
                    Cycles& cycles) {
  if ((address >> 20) != (kDevice >> 20)) return false;
  cycles += Cycles{device_cost};
  std::uint32_t& w = device_words[address & ~3u];
  const unsigned shift = 8 * (address & 3);
  // Keeps the neighbouring bytes: a halfword at offset 2 has shift 16 and mask 0xffff0000, so the
  // low half of the word stays.
  const std::uint32_t mask = width == 4 ? 0xffffffffu : (width == 2 ? 0xffffu : 0xffu) << shift;
  w = (w & ~mask) | ((value << shift) & mask);
  device_log.push_back({true, address, width, kind, value});
  // Called last, so the callback finds the word and the log already updated.
  if (on_device_write) on_device_write(address, value);
  return true;
}

CoreTest::CoreTest() {
  cpu.on_note([this](const sim::cpu::Note& n) { notes.push_back(n); });
  cpu.set_pc(kCode);
}

void CoreTest::put_arm(std::uint32_t address, std::initializer_list<std::uint32_t> code) {
  for (std::uint32_t w : code) {
    set_word(address, w);
    address += 4;
  }
}

void CoreTest::put_thumb(std::uint32_t address, std::initializer_list<std::uint16_t> code) {
  for (std::uint16_t h : code) {
    std::memcpy(&bus.ram[address], &h, 2);
    cpu.code_written(address, 2);
    address += 2;
  }
}

void CoreTest::arm(std::initializer_list<std::uint32_t> code, std::uint32_t address) {
  put_arm(address, code);
  cpu.set_cpsr(cpu.cpsr() & ~kCpsrT);
  cpu.set_pc(address);
}

void CoreTest::thumb(std::initializer_list<std::uint16_t> code, std::uint32_t address) {
  put_thumb(address, code);
  cpu.set_cpsr(cpu.cpsr() | kCpsrT);
  cpu.set_pc(address);
}

Cycles CoreTest::step(unsigned n) {
  const Cycles before = now;
  for (unsigned i = 0; i < n; ++i) cpu.step();
  return now - before;
}

std::uint32_t CoreTest::word(std::uint32_t address) const {
  std::uint32_t v;
  std::memcpy(&v, &bus.ram[address], 4);
  return v;
}

void CoreTest::set_word(std::uint32_t address, std::uint32_t v) {
  std::memcpy(&bus.ram[address], &v, 4);
  cpu.code_written(address, 4);  // as a loader tells the core
}

std::uint16_t CoreTest::halfword(std::uint32_t address) const {
  std::uint16_t v;
  std::memcpy(&v, &bus.ram[address], 2);
  return v;
}

void CoreTest::set_timing(std::uint32_t index, Timing t, std::uint32_t row_mask) {
  sim::cpu::Page& p = bus.pages[index];
  for (unsigned w = 0; w < 3; ++w) {
    p.cost[0][w] = t.n;
    p.cost[1][w] = t.s;
  }
  p.row_mask = row_mask;
  cpu.forget_pages();
}

// The default flags of 0 also clear I, F and T: interrupts are unmasked and the state is ARM, even
// after thumb().
void CoreTest::set_mode(Mode m, std::uint32_t flags) { cpu.set_cpsr((flags & ~0x1fu) | static_cast<std::uint32_t>(m)); }

void CoreTest::use_distinct_timing() {
  set_timing(0, kCodeTiming);
  for (std::uint32_t i = 1; i < kRamPages; ++i) set_timing(i, kDataTiming);
}

std::string flag_text(std::uint32_t cpsr) {
  std::string s = "----";
  const char* names = "NZCV";
  // Bit 31 comes first, so 0x60000000 gives "-ZC-".
  for (int i = 0; i < 4; ++i)
    if (cpsr & (0x80000000u >> i)) s[i] = names[i];
  return s;
}

}  // namespace cputest
