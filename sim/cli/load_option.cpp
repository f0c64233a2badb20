/*
 * Turns a FILE@ADDRESS argument into bytes in the board's SDRAM. Parsing splits and checks the
 * text, reading adds the file's content, and placing tests the target range before anything is
 * written to the board. Each refusal is a LoadError that starts with the argument as given.
 */
#include "sim/cli/load_option.h"

#include <algorithm>

#include "lib/input_file.h"
#include "sim/board/rom_monitor.h"

namespace sim::cli {

namespace {
// Prints the last address included, so the range must not be empty: 0x100 to 0x200 ends in 0x1ff.
std::string range(std::uint64_t begin, std::uint64_t end) {  // [begin, end)
  return hex32(static_cast<std::uint32_t>(begin)) + ".." + hex32(static_cast<std::uint32_t>(end - 1));
}
// Ranges that only touch do not overlap.
bool overlap(std::uint64_t a, std::uint64_t a_end, std::uint64_t b, std::uint64_t b_end) {
  return a < b_end && b < a_end;
}
}  // namespace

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
    // The address is not empty here, so 0 never equals its size and the check below refuses it.
    used = 0;
  }
  // stoull stops at trailing junk, leaving used short, and wraps negative numbers instead of
  // failing.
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

void place(Board& board, const LoadItem& item) {
  // In 64 bits a file near the top of the address space cannot wrap past the bounds check.
  const std::uint64_t begin = item.address, end = begin + item.bytes.size();
  const std::string what = item.argument + ": " + std::to_string(item.bytes.size()) + " bytes at ";
  const std::uint64_t sdram = MemoryMap::kSdramBase, sdram_end = sdram + MemoryMap::kSdramSize;
  if (begin < sdram || end > sdram_end)
    throw LoadError(what + hex32(item.address) + " do not fit in SDRAM (" + range(sdram, sdram_end) + ")");
  if (item.bytes.empty()) return;

  // Starts inverted, so an image with no segments overlaps nothing. Gaps between segments count as
  // image.
  std::uint64_t image = sdram_end, image_end = sdram;
  for (const ElfSegment& seg : board.image().segments) {
    image = std::min<std::uint64_t>(image, seg.address);
    image_end = std::max<std::uint64_t>(image_end, seg.address + seg.bytes.size());
  }
  if (overlap(begin, end, image, image_end))
    throw LoadError(what + range(begin, end) + " overlap the firmware image (" + range(image, image_end) + ")");
  if (overlap(begin, end, monitor::kStacksBegin, sdram_end))
    throw LoadError(what + range(begin, end) + " overlap the ROM monitor's stacks and vector table (" +
                    range(monitor::kStacksBegin, sdram_end) + ")");
  board.load_bytes(item.address, item.bytes);
}

}  // namespace sim::cli
