// --load FILE@ADDRESS: a file placed in SDRAM before the image starts (a picture, a
// track, any data the firmware expects at a fixed address).
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/board/s3cev40.h"

namespace sim::cli {

struct LoadItem {
  std::string argument;  // as given
  std::string path;
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
};

struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Splits "FILE@ADDRESS" at its last '@' (ADDRESS in hexadecimal with 0x, or decimal).
// Throws LoadError with a one-line message naming the argument.
LoadItem parse_load_option(const std::string& argument);
// The same, and FILE read whole (at most the size of SDRAM).
LoadItem read_load_option(const std::string& argument);

// Puts the bytes in SDRAM. Throws LoadError when they do not fit in SDRAM or would land
// on the loaded image or on the ROM monitor's stacks and vector table, which would be
// overwritten or break the run.
void place(Board& board, const LoadItem& item);

}  // namespace sim::cli
