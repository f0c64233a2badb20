/*
 * Routes each access to the device register at its address, tracing and reporting along the way.
 * Attaching a device rebuilds a table from address blocks to the devices in them, which look_up()
 * searches. Processor accesses come through read() and write(), DMA ones through dma_read() and
 * dma_write() with a channel name. Where no register is found, a read gives 0 and a write is
 * dropped, after a report.
 */
#include "sim/core/bus.h"

#include <algorithm>
#include <cctype>

namespace sim {

void Bus::attach(Device& device) {
  devices_.push_back(&device);
  // layout() needs ascending bases to find the gaps between devices; look_up() and address_of()
  // take the first match in this order.
  std::sort(devices_.begin(), devices_.end(), [](Device* a, Device* b) { return a->base() < b->base(); });
  std::fill(block_of_.begin(), block_of_.end(), 0);
  blocks_.clear();
  for (Device* d : devices_) {
    if (!d->size()) continue;
    // Summed in 64 bits and capped: base 0xfffff000 with size 0x2000 would end at 0x100000fff,
    // beyond the block table, and is cut to 0xffffffff.
    const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t{d->base()} + d->size() - 1, 0xffffffffu);
    for (std::uint64_t b = d->base() >> kBlockBits; b <= last >> kBlockBits; ++b) {
      // Entries count from 1 because 0 marks a block without devices, hence the - 1 wherever one
      // is used as an index.
      if (!block_of_[b]) {
        blocks_.emplace_back();
        block_of_[b] = static_cast<std::uint16_t>(blocks_.size());
      }
      blocks_[block_of_[b] - 1].push_back(d);
    }
  }
  // Must follow the rebuild: remembered results come from the old tables, and the refill itself
  // calls look_up().
  forget_decoded();
}

Bus::Decoded Bus::look_up(std::uint32_t addr) const {
  const std::uint16_t b = block_of_[addr >> kBlockBits];
  if (!b) return {};
  for (Device* d : blocks_[b - 1])
    if (const std::uint32_t offset = addr - d->base(); addr >= d->base() && offset < d->size())
      return {d, d->find(offset)};
  return {};
}

// Every slot holds an address decoded as it is: one lookup of that address finds it there,
// the others never meet it.
void Bus::forget_decoded() {
  const Remembered none{0xffffffffu, look_up(0xffffffffu)};
  std::fill(std::begin(remembered_), std::end(remembered_), none);
}

void Bus::emit_traced(bool write, unsigned width, std::uint32_t addr, const Device* d, const Register* r,
                      std::uint32_t v, const char* channel) {
  // A DMA access has no instruction behind it, so its pc is given as 0.
  const std::uint32_t pc = channel || !pc_ ? 0 : pc_();
  trace_({sched_.now(), write, width * 8, addr, r ? r->name : "-", v, pc, r ? d : nullptr, channel});
}

void Bus::report_unmodelled(std::uint32_t addr, unsigned width, bool write) {
  const std::uint32_t pc = pc_ ? pc_() : 0;
  diag_.report(std::string(write ? "W" : "R") + hex32(addr), std::string(write ? "write" : "read") + " of " +
                                                                 std::to_string(width * 8) + " bits at " + hex32(addr) +
                                                                 ", where nothing is modelled (pc " + hex32(pc) + ")");
  if (unmodelled_) unmodelled_(addr, width, write, pc);
}

std::uint32_t Bus::read(std::uint32_t addr, unsigned width) {
  const auto [d, r] = decode(addr);
  if (!r) {
    report_unmodelled(addr, width, false);
    emit(false, width, addr, d, nullptr, 0);
    return 0;
  }
  const std::uint32_t v = d->read(*r, addr - d->base(), width);
  emit(false, width, addr, d, r, v);
  return v;
}

void Bus::write(std::uint32_t addr, std::uint32_t value, unsigned width) {
  const auto [d, r] = decode(addr);
  // Traced before the device acts, so that accesses the write sets off appear after it; a read has
  // to wait for its value.
  emit(true, width, addr, d, r, value);
  if (!r) {
    report_unmodelled(addr, width, true);
    return;
  }
  d->write(*r, addr - d->base(), value, width);
}

// Sets `d` even when no register is found. The report's key starts with the channel name in lower
// case, so each channel has its own key for an address. Unlike in read() and write(), a miss is
// not traced.
const Register* Bus::dma_target(std::uint32_t addr, bool write, const char* channel, Device*& d) {
  const Decoded found = decode(addr);
  d = found.device;
  if (found.reg) return found.reg;
  std::string key;
  for (const char* c = channel; *c; ++c) key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  diag_.report(key + ":" + hex32(addr), std::string(channel) + (write ? " write to " : " read of ") + hex32(addr) +
                                            ", where no register is modelled");
  return nullptr;
}

std::uint32_t Bus::dma_read(std::uint32_t addr, unsigned width, const char* channel) {
  Device* d = nullptr;
  const Register* r = dma_target(addr, false, channel, d);
  if (!r) return 0;
  const std::uint32_t v = d->read(*r, addr - d->base(), width);
  emit(false, width, addr, d, r, v, channel);
  return v;
}

void Bus::dma_write(std::uint32_t addr, std::uint32_t value, unsigned width, const char* channel) {
  Device* d = nullptr;
  const Register* r = dma_target(addr, true, channel, d);
  if (!r) return;
  emit(true, width, addr, d, r, value, channel);
  d->write(*r, addr - d->base(), value, width);
}

std::uint32_t Bus::peek(std::uint32_t addr, unsigned width) const {
  Device* d = device_at(addr);
  return d ? d->peek(addr - d->base(), width) : 0;
}

const Register* Bus::register_at(std::uint32_t addr) const { return decode(addr).reg; }

std::optional<std::uint32_t> Bus::address_of(std::string_view name) const {
  for (const Device* d : devices_)
    for (const Register& r : d->registers())
      if (name == r.name) return d->base() + r.offset;
  return std::nullopt;
}

std::vector<Bus::Window> Bus::layout(std::uint32_t begin, std::uint32_t end, std::uint32_t page) const {
  std::vector<Window> out;
  std::uint32_t at = begin;
  for (Device* d : devices_) {
    // Windows are widened to whole pages, `page` being a power of two: base 0x1f00 and size 0x200
    // with 0x1000 pages give 0x1000 to 0x3000. Gaps between them become windows without a device.
    const std::uint32_t lo = d->base() & ~(page - 1);
    const std::uint32_t hi = (d->base() + d->size() + page - 1) & ~(page - 1);
    if (hi <= begin || lo >= end) continue;
    if (lo > at) out.push_back({at, lo - at, nullptr});
    out.push_back({lo, hi - lo, d});
    at = hi;
  }
  if (at < end) out.push_back({at, end - at, nullptr});
  return out;
}

}  // namespace sim
