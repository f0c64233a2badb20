/*
 * Carries out register accesses as a device's table describes them. The constructor builds a map
 * from byte offsets to table rows, through which an access finds its register; the value is then
 * shifted between the addressed byte lanes and the stored word, and the device's own hooks supply
 * what differs from the default.
 */
#include "sim/core/device.h"

#include <algorithm>

namespace sim {

Device::Device(std::string name, std::uint32_t base, std::uint32_t size, std::span<const Register> registers,
               Diagnostics& diag)
    : name_(std::move(name)), base_(base), size_(size), registers_(registers), diag_(diag) {
  std::uint32_t end = 0;
  for (const Register& r : registers_) end = std::max(end, r.offset + r.bytes);
  row_at_.assign(end, 0);
  // Where two rows claim a byte, the first answers.
  for (std::size_t i = registers_.size(); i-- > 0;)
    for (std::uint32_t b = 0; b < registers_[i].bytes; ++b)
      row_at_[registers_[i].offset + b] = static_cast<std::uint16_t>(i + 1);
}

std::uint32_t Device::read(std::uint32_t offset, unsigned width) {
  const Register* r = find(offset);
  return r ? read(*r, offset, width) : 0;
}

void Device::report_write_only_read(const Register& r) {
  diag_.report(name_ + ":wo:" + r.name, std::string("read of write-only register ") + r.name);
}

void Device::report_read_only_write(const Register& r) {
  diag_.report(name_ + ":ro:" + r.name, std::string("write to read-only register ") + r.name + " ignored");
}

std::uint32_t Device::peek(std::uint32_t offset, unsigned width) {
  const Register* r = find(offset);
  return r ? peek(*r, offset, width) : 0;
}

// Calls on_read but not after_read, so nothing changes. A byte at offset 2 of 0x11223344 peeks as
// 0x22.
std::uint32_t Device::peek(const Register& r, std::uint32_t offset, unsigned width) {
  if (r.access == Access::WriteOnly) return 0;
  const std::uint32_t word = on_read(index_of(&r)) & r.mask;
  return (word >> (8 * (offset - r.offset))) & lane_mask(width);
}

void Device::write(std::uint32_t offset, std::uint32_t value, unsigned width) {
  if (const Register* r = find(offset)) write(*r, offset, value, width);
}

void Device::write(const Register& r, std::uint32_t offset, std::uint32_t value, unsigned width) {
  const int i = index_of(&r);
  if (r.access == Access::ReadOnly) {
    report_read_only_write(r);
    return;
  }
  std::uint32_t& stored = values()[i];
  const std::uint32_t before = stored;
  // A halfword 0xabcd written at byte 2 gives shift 16, lanes 0xffff0000 and v 0xabcd0000; the low
  // half keeps its bits.
  const unsigned shift = 8 * (offset - r.offset);
  const std::uint32_t lanes = lane_mask(width) << shift;
  const std::uint32_t v = (value << shift) & lanes;
  if (r.access == Access::WriteOneToClear)
    stored = before & ~(v & r.mask);
  else
    stored = ((before & ~(lanes & r.writable)) | (v & r.writable)) & r.mask;
  // on_write still sees the action bits set; they are cleared only afterwards, from the word as
  // on_write left it.
  on_write(i, before);
  values()[i] &= ~r.actions;
  update();
}

// clear_state() wipes the register values too, so it must come before the reset values are loaded.
void Device::reset() {
  clear_state();
  std::uint32_t* v = values();
  for (std::size_t i = 0; i < registers_.size(); ++i) v[i] = registers_[i].reset;
  reset_state();
  update();
}

}  // namespace sim
