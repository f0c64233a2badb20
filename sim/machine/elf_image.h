// A firmware image read from an ARM ELF file: its loadable segments and its symbols.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct ElfSegment {
  std::uint32_t address;            // where it is loaded (the physical address)
  std::vector<std::uint8_t> bytes;  // the file's bytes, then zeros up to the memory size
  bool loaded = true;               // false: the file holds none of them (memory the image only reserves)
  bool writable = true;             // its program header lets the program write it (PF_W)
};

struct ElfSymbol {
  std::uint32_t value;
  std::uint32_t size;
  bool function;
};

struct ElfImage {
  std::string path;
  std::uint32_t entry = 0;
  std::vector<ElfSegment> segments;
  std::map<std::string, ElfSymbol> symbols;

  std::optional<std::uint32_t> symbol(const std::string& name) const;
  // The function symbol whose code holds `address`, if any.
  const std::string* function_at(std::uint32_t address) const;
  // "main+16" (or "main" at its start), or "" outside every function.
  std::string symbolize(std::uint32_t address) const;
  // "0x0c100010 (main+16)", or the bare address outside every function.
  std::string describe(std::uint32_t address) const;
};

// Reads `path`; throws ElfError with a one-line message naming the file and the problem
// (missing, unreadable, a directory, larger than an image for this board can be, not ELF,
// not 32-bit little-endian ARM, headers or a segment that the file does not hold, a
// segment that does not fit in the board's RAM or overlaps another, no loadable segment).
// The headers are read and checked first, each field before anything is allocated for
// it; then the segments and the symbols.
ElfImage load_elf(const std::string& path);
// The same from the file's bytes; `path` names them in errors and in the image.
ElfImage parse_elf(const std::vector<std::uint8_t>& bytes, const std::string& path);

struct ElfError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace sim
