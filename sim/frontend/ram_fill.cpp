/*
 * Reads the chosen power-on fill from text and writes it over the whole of SDRAM.
 */
#include "sim/frontend/ram_fill.h"

#include <vector>

namespace sim::frontend {

std::optional<RamFill> parse_ram_fill(const std::string& text) {
  if (text == "zero") return RamFill{RamFill::Byte, 0};
  if (text == "random") return RamFill{RamFill::Random, 0};
  std::size_t used = 0;
  unsigned long v = 0;
  try {
    // Base 0 follows the C prefixes: 0x10 is 16, and 010 is octal, 8.
    v = std::stoul(text, &used, 0);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // stoul stops at the first foreign character, so 12x leaves used at 2 of 3 and is refused.
  if (used != text.size() || text[0] == '-' || text[0] == '+' || v > 0xff) return std::nullopt;
  return RamFill{RamFill::Byte, static_cast<std::uint8_t>(v)};
}

void fill_ram(Board& board, const RamFill& fill) {
  std::vector<std::uint8_t> bytes(MemoryMap::kSdramSize, fill.byte);
  if (fill.kind == RamFill::Random) {
    std::uint64_t x = 0x9e3779b97f4a7c15ULL;  // xorshift64*, a fixed seed
    // Each value fills eight bytes, lowest first, with no bounds check inside, so kSdramSize must
    // be a multiple of 8.
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
      x ^= x >> 12;
      x ^= x << 25;
      x ^= x >> 27;
      const std::uint64_t v = x * 0x2545f4914f6cdd1dULL;
      for (std::size_t b = 0; b < 8; ++b) bytes[i + b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
  }
  board.load_bytes(MemoryMap::kSdramBase, bytes);
}

}  // namespace sim::frontend
