/*
 * Turns a FILE@ADDRESS argument into bytes in the board's SDRAM. The text is split and checked,
 * the file is read into the item, and Placed::place copies it to the board once its range is known
 * to be free. Placed starts out holding the monitor's area and the image's segments, so one Placed
 * has to serve a whole run for later items to be checked against earlier ones.
 */
#include "sim/frontend/load_option.h"

#include <algorithm>

#include "lib/input_file.h"
#include "sim/board/rom_monitor.h"

namespace sim::frontend {

LoadItem parse_load_option(const std::string& argument) {
  LoadItem item;
  item.argument = argument;
  const std::size_t at = argument.rfind('@');
  if (at == std::string::npos || at == 0 || at + 1 == argument.size())
    throw LoadError(argument + ": expected FILE@ADDRESS, for example logo.bmp@0x0c360000");
  item.path = argument.substr(0, at);
  const std::string address = argument.substr(at + 1);
  std::size_t used = 0;
  unsigned long long value = 0;
  try {
    value = std::stoull(address, &used, 0);
  } catch (const std::exception&) {
    // An address is never empty here, so zero characters used makes the test below fail and both
    // kinds of error share one message.
    used = 0;
  }
  // stoull stops at the first character it cannot use (12zz uses 2 of 4) and accepts a minus sign
  // by wrapping the value round, hence the separate tests.
  if (used != address.size() || address[0] == '-' || value > 0xffffffffULL)
    throw LoadError(argument + ": " + address + " is not an address (write it as 0x0c360000 or in decimal)");
  item.address = static_cast<std::uint32_t>(value);
  return item;
}

LoadItem read_load_option(const std::string& argument) {
  LoadItem item = parse_load_option(argument);
  try {
    item.bytes = inputfile::read(item.path, MemoryMap::kSdramSize);
  } catch (const inputfile::Error& e) {
    throw LoadError(argument + ": " + e.reason);
  }
  return item;
}

namespace {
std::string named(const std::string& name, std::uint64_t begin, std::uint64_t size) {
  return name + " (" + span_text(begin, size) + ")";
}
}  // namespace

Placed::Placed(const ElfImage& image) {
  // Held in 64 bits, so that the end of a range near the top of the 32-bit address space does not
  // wrap to zero.
  const std::uint64_t stacks = monitor::kStacksBegin, sdram_end = MemoryMap::kSdramBase + MemoryMap::kSdramSize;
  spans_.add(stacks, sdram_end - stacks,
             named("the ROM monitor's stacks and vector table", stacks, sdram_end - stacks));
  for (const ElfSegment& seg : image.segments) {
    const std::string segment = named("the firmware image", seg.address, seg.bytes.size());
    if (const std::string* other = spans_.add(seg.address, seg.bytes.size(), segment))
      throw LoadError(image.path + ": " + segment + " overlaps " + *other);
  }
}

void Placed::place(Board& board, const LoadItem& item, const std::string& name) {
  const std::uint64_t begin = item.address, size = item.bytes.size();
  const std::string what = item.argument + ": " + std::to_string(size) + " bytes at ";
  const std::uint64_t sdram = MemoryMap::kSdramBase, sdram_size = MemoryMap::kSdramSize;
  if (!MemoryMap::inside(begin, size, sdram, sdram_size))
    throw LoadError(what + hex32(item.address) + " do not fit in SDRAM (" + span_text(sdram, sdram_size) + ")");
  // An empty file still needs an address that passes the SDRAM test, but it takes up no span and
  // loads nothing.
  if (size == 0) return;
  if (const std::string* other = spans_.add(begin, size, named(name, begin, size)))
    throw LoadError(what + span_text(begin, size) + " overlap " + *other);
  // Reached only after the range and overlap tests, so a refused item leaves the board's memory as
  // it was.
  board.load_bytes(item.address, item.bytes);
}

}  // namespace sim::frontend
