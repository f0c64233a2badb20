// --ram-fill zero|random|0xNN: what SDRAM holds at power-on outside what is placed in it
// (the image, as the board's monitor loads proyecto.bin, the media and --load files).
// A board's SDRAM holds whatever it last held; a run with another fill shows that the
// firmware relies on no memory the image does not load. `random` is the same bytes in
// every run (a fixed seed), so that a run stays repeatable bit for bit.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "sim/board/s3cev40.h"

namespace sim::frontend {

struct RamFill {
  enum Kind { Byte, Random } kind = Byte;
  std::uint8_t byte = 0;
  bool operator==(const RamFill&) const = default;
};

// "zero", "random" or a byte "0xNN" (also decimal); nothing for anything else.
std::optional<RamFill> parse_ram_fill(const std::string& text);

// Fills the whole of SDRAM; call it before the image and the media are placed.
void fill_ram(Board& board, const RamFill& fill);

}  // namespace sim::frontend
