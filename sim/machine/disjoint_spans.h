// Spans of the address space that may not overlap, each named as a message names it:
// the segments of an image among themselves, and what a run places in SDRAM before the
// image starts (the image's segments, the ROM monitor's stacks, the media items, the
// --load files).
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace sim {

// "0x0c100000..0x0c103fff": the `size` bytes at `begin`, the last one included.
std::string span_text(std::uint64_t begin, std::uint64_t size);

class DisjointSpans {
 public:
  // Holds the `size` bytes at `begin` under `name` when they overlap none of the spans
  // held, and returns nullptr; otherwise holds nothing and returns the name of a span
  // they overlap. An empty span overlaps nothing and is not held.
  const std::string* add(std::uint64_t begin, std::uint64_t size, std::string name);

 private:
  struct Held {
    std::uint64_t end;
    std::string name;
  };
  std::map<std::uint64_t, Held> by_begin_;
};

}  // namespace sim
