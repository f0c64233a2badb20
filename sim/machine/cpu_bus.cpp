/*
 * Serves the core's memory accesses along two paths. describe() hands over a megabyte page with
 * its costs and, where memory lies, a host pointer; read() and write() take the accesses that come
 * here instead, add their cycles and split them by address between devices, memory and aborts. The
 * timing generation links the two: describe() notes the one its page was made under, and a bus
 * write that finds it moved calls timing_changed_.
 */
#include "sim/machine/cpu_bus.h"

#include <algorithm>
#include <utility>

namespace sim {

namespace {
// The register space and the external banks: no memory there, every access to the bus.
bool on_bus(std::uint32_t address) { return address >= MemoryMap::kSfrBase && address < MemoryMap::kDevicesEnd; }
}  // namespace

cpu::Page CpuBus::describe(std::uint32_t index) {
  // Index 0x0c1 is the page at 0x0c100000.
  const std::uint32_t base = index << 20;
  generation_ = timing_.generation();
  cpu::Page p;
  // Banks and regions are whole megabytes: one timing holds for the page.
  const RegionTiming& t = timing_.megabyte_timing(base);
  for (unsigned w = 0; w < 3; ++w) {
    p.cost[0][w] = static_cast<std::uint32_t>(t.n[w].count());
    p.cost[1][w] = static_cast<std::uint32_t>(t.s[w].count());
  }
  // A boundary of 16 gives the mask 15; 0 has to stay 0, since 0 - 1 would set every bit.
  p.row_mask = t.boundary ? t.boundary - 1 : 0;
  struct Stretch {
    std::uint32_t begin, size;
    bool writable;
  };
  for (const Stretch& s : {Stretch{MemoryMap::kRomBase, MemoryMap::kRomSize, false},
                           Stretch{MemoryMap::kSdramBase, MemoryMap::kSdramSize, true},
                           Stretch{MemoryMap::kSramBase, MemoryMap::kSramSize, true}}) {
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (base < s.begin || base - s.begin >= s.size) continue;
    p.host = memory_.host(base, 1);
    // Memory smaller than a megabyte ends inside its page, so the size stops at the stretch's end.
    p.size = std::min<std::uint32_t>(s.size - (base - s.begin), 1u << 20);
    // A store made directly would pass the observer by, so with one set even RAM is marked not
    // writable.
    p.writable = s.writable && !store_observer_;
    p.guarded = stores_.guarded_words(index);
  }
  return p;
}

bool CpuBus::read(std::uint32_t address, unsigned width, cpu::Access kind, Cycles, std::uint32_t& value,
                  Cycles& cycles) {
  if (on_bus(address) && !kind.fetch) {  // a device register: the polled case first
    cycles += bus_timing(address).cycles(address, width, kind.sequential);
    // Straight to the register unless the bus has a trace to write or nothing answers.
    const Bus::Decoded found = bus_.decode(address);
    value = found.reg && !bus_.traced() ? found.device->read(*found.reg, address - found.device->base(), width)
                                        : bus_.read(address, width);
    return true;
  }
  // Fetches from the device space were left out of the branch above and abort here too. No cycles
  // are added for an abort.
  if (kind.fetch || address >= MemoryMap::kDecodedEnd) return read_aborts(address, kind.fetch);
  cycles += timing_.access_cycles(address, width, kind.sequential);
  if (const std::uint8_t* host = std::as_const(memory_).host(address, width)) {  // past the end of a page's memory
    value = 0;
    // The lowest address gives the lowest byte, whatever the host's byte order: 34 12 reads as
    // 0x1234.
    for (unsigned i = 0; i < width; ++i) value |= std::uint32_t{host[i]} << (8 * i);
    return true;
  }
  value = bus_.read(address, width);
  return true;
}

// Only a data read calls abort_; a failed fetch is just reported. The false goes back through
// read() to the core.
bool CpuBus::read_aborts(std::uint32_t address, bool fetch) {
  if (fetch) {
    diag_.report("pabt", "prefetch abort: instruction fetch from " + hex32(address) + ", where no memory answers");
    return false;
  }
  diag_.report("dabt", "data abort: read of " + hex32(address) + ", where nothing answers (pc " + hex32(pc()) + ")");
  if (abort_) abort_(address, false);
  return false;
}

bool CpuBus::stable(std::uint32_t address, unsigned width) {
  if (on_bus(address)) return bus_.steady(address);
  if (address >= MemoryMap::kDecodedEnd) return false;
  return std::as_const(memory_).host(address, width) || bus_.steady(address);
}

// Splits addresses as read() does but adds no cycles and reports no abort. Beyond the decoded
// space it returns false and leaves value untouched.
bool CpuBus::peek(std::uint32_t address, unsigned width, std::uint32_t& value) {
  if (on_bus(address)) {  // as read() answers, without the read's effects
    const Bus::Decoded found = bus_.decode(address);
    value = found.reg ? found.device->peek(*found.reg, address - found.device->base(), width) : 0;
    return true;
  }
  if (address >= MemoryMap::kDecodedEnd) return false;
  if (const std::uint8_t* host = std::as_const(memory_).host(address, width)) {
    value = 0;
    for (unsigned i = 0; i < width; ++i) value |= std::uint32_t{host[i]} << (8 * i);
    return true;
  }
  value = bus_.peek(address, width);
  return true;
}

// Each call uses up the change it reports: if the count goes from 5 to 6, the next call returns
// true and the one after it false.
bool CpuBus::written_from_outside() {
  const std::uint64_t n = memory_.handed_out();
  const bool changed = n != handed_out_seen_;
  handed_out_seen_ = n;
  return changed;
}

bool CpuBus::write(std::uint32_t address, unsigned width, cpu::Access kind, Cycles, std::uint32_t value,
                   Cycles& cycles) {
  if (address >= MemoryMap::kDecodedEnd) {
    diag_.report("dabt", "data abort: write to " + hex32(address) + ", where nothing answers (pc " + hex32(pc()) + ")");
    if (abort_) abort_(address, true);
    return false;
  }
  cycles += timing_.access_cycles(address, width, kind.sequential);
  if (address < MemoryMap::kRomBase + MemoryMap::kRomSize) {
    // The store counts as done: its cycles are already added, and true means no abort.
    diag_.report("rom-write", "write to ROM at " + hex32(address) + " ignored (pc " + hex32(pc()) + ")");
    return true;
  }
  // The core's own store (the core knows of it): no memory handed out to anyone else.
  if (auto* host = const_cast<std::uint8_t*>(std::as_const(memory_).host(address, width))) {
    // The check and the observer both run before the bytes change, so the observer can still find
    // the old contents in memory. A stray store is made all the same.
    stores_.cpu_store(address, width, pc());
    if (store_observer_) store_observer_(address, width, value);
    for (unsigned i = 0; i < width; ++i) host[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return true;
  }
  bus_.write(address, value, width);
  // Only a write that goes through the bus gets this far. The new generation is noted before the
  // call, so one change is announced once, even if the callback describes no page.
  if (timing_.generation() != generation_ && timing_changed_) {
    generation_ = timing_.generation();
    timing_changed_();
  }
  return true;
}

}  // namespace sim
