// A small ARM executable made by hand: the ELF header, one loadable segment's program
// header, then the segment's code. Its fields may lie (an offset past the end, a memory
// size the board cannot hold) for tests of the loader.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace test {

struct SmallSegment {
  std::uint32_t offset = 84, address = 0x0c100000, filesz = 8, memsz = 16, flags = 7 /* R W X */;
};

// The entry is the segment's address; `code` follows the headers at offset 84.
inline std::vector<std::uint8_t> small_elf(const std::vector<std::uint32_t>& code, SmallSegment s) {
  std::vector<std::uint8_t> b(84 + 4 * code.size(), 0);
  auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); };
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
  const std::uint8_t ident[] = {0x7f, 'E', 'L', 'F', 1 /*32-bit*/, 1 /*little-endian*/, 1 /*version*/};
  std::memcpy(b.data(), ident, sizeof ident);
  put16(16, 2);   // ET_EXEC
  put16(18, 40);  // EM_ARM
  put32(20, 1);
  put32(24, s.address);  // entry
  put32(28, 52);         // program headers
  put16(40, 52);         // header size
  put16(42, 32);         // program header size
  put16(44, 1);
  put16(46, 40);  // section header size (none)
  put32(52, 1);   // PT_LOAD
  put32(56, s.offset);
  put32(60, s.address);
  put32(64, s.address);
  put32(68, s.filesz);
  put32(72, s.memsz);
  put32(76, s.flags);
  for (std::size_t i = 0; i < code.size(); ++i) put32(84 + 4 * i, code[i]);
  return b;
}

}  // namespace test
