// A small ARM executable made by hand: the ELF header, the program headers of its
// loadable segments, then the code. Its fields may lie (an offset past the end, a memory
// size the board cannot hold, segments on top of each other) for tests of the loader.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace test {

struct SmallSegment {
  std::uint32_t offset = 84, address = 0x0c100000, filesz = 8, memsz = 16, flags = 7 /* R W X */;
};

// The entry is the first segment's address; `code` follows the program headers (at
// offset 84 after one of them).
inline std::vector<std::uint8_t> small_elf_segments(const std::vector<std::uint32_t>& code,
                                                    const std::vector<SmallSegment>& segments) {
  const std::size_t code_at = 52 + 32 * segments.size();
  std::vector<std::uint8_t> b(code_at + 4 * code.size(), 0);
  auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); };
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
  const std::uint8_t ident[] = {0x7f, 'E', 'L', 'F', 1 /*32-bit*/, 1 /*little-endian*/, 1 /*version*/};
  std::memcpy(b.data(), ident, sizeof ident);
  put16(16, 2);   // ET_EXEC
  put16(18, 40);  // EM_ARM
  put32(20, 1);
  put32(24, segments.empty() ? 0 : segments[0].address);  // entry
  put32(28, 52);                                          // program headers
  put16(40, 52);                                          // header size
  put16(42, 32);                                          // program header size
  put16(44, static_cast<std::uint16_t>(segments.size()));
  put16(46, 40);  // section header size (none)
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const SmallSegment& s = segments[i];
    const std::size_t at = 52 + 32 * i;
    put32(at, 1);  // PT_LOAD
    put32(at + 4, s.offset);
    put32(at + 8, s.address);
    put32(at + 12, s.address);
    put32(at + 16, s.filesz);
    put32(at + 20, s.memsz);
    put32(at + 24, s.flags);
  }
  for (std::size_t i = 0; i < code.size(); ++i) put32(code_at + 4 * i, code[i]);
  return b;
}

inline std::vector<std::uint8_t> small_elf(const std::vector<std::uint32_t>& code, SmallSegment s) {
  return small_elf_segments(code, {s});
}

}  // namespace test
