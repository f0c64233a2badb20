// --load FILE@ADDRESS: a file placed in SDRAM before the image starts (a picture, a
// track, any data the firmware expects at a fixed address).
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/board/s3cev40.h"
#include "sim/machine/disjoint_spans.h"

namespace sim::frontend {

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

// What lies in memory before the image starts, each part under the name a message gives
// it: the ROM monitor's stacks and vector table, the image's segments, then each media
// item and --load file as it is placed. Nothing placed may overlap what is there: it
// would be overwritten, or break the run.
class Placed {
 public:
  // Throws LoadError naming the image when one of its segments lies on the ROM
  // monitor's stacks and vector table.
  explicit Placed(const ElfImage& image);
  // Puts the bytes in SDRAM, to be named `name` by later messages. Throws LoadError
  // naming `item.argument` and what it would overlap when they do not fit in SDRAM or
  // would land on anything placed before them.
  void place(Board& board, const LoadItem& item, const std::string& name);

 private:
  DisjointSpans spans_;
};

}  // namespace sim::frontend
