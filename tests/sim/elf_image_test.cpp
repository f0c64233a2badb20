// The ELF loader on small hand-made images: what it takes from a good one, and a header
// that lies about its segment refused with the file's name before anything is allocated.
#include "sim/core/elf_image.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Segment {
  std::uint32_t offset = 84, address = 0x0c100000, filesz = 8, memsz = 16;
};

// An ARM executable: the ELF header, one program header, then 8 bytes of code.
std::vector<std::uint8_t> image(Segment s) {
  std::vector<std::uint8_t> b(84 + 8, 0);
  auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); };
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
  const std::uint8_t ident[] = {0x7f, 'E', 'L', 'F', 1 /*32-bit*/, 1 /*little-endian*/, 1 /*version*/};
  std::memcpy(b.data(), ident, sizeof ident);
  put16(16, 2);   // ET_EXEC
  put16(18, 40);  // EM_ARM
  put32(20, 1);
  put32(24, 0x0c100000);  // entry
  put32(28, 52);          // program headers
  put16(40, 52);          // header size
  put16(42, 32);          // program header size
  put16(44, 1);
  put16(46, 40);  // section header size (none)
  put32(52, 1);   // PT_LOAD
  put32(56, s.offset);
  put32(60, s.address);
  put32(64, s.address);
  put32(68, s.filesz);
  put32(72, s.memsz);
  put32(76, 7);
  put32(84, 0xe3a00001);  // mov r0, #1
  put32(88, 0xeafffffe);  // b .
  return b;
}

TEST(ElfImage, TakesTheSegmentsBytesAndZerosUpToItsMemorySize) {
  const sim::ElfImage img = sim::parse_elf(image({}), "small.elf");
  EXPECT_EQ(img.entry, 0x0c100000u);
  ASSERT_EQ(img.segments.size(), 1u);
  EXPECT_EQ(img.segments[0].address, 0x0c100000u);
  const std::vector<std::uint8_t> bytes = {0x01, 0x00, 0xa0, 0xe3, 0xfe, 0xff, 0xff, 0xea, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(img.segments[0].bytes, bytes);
}

TEST(ElfImage, RefusesASegmentTheFileOrTheBoardCannotHold) {
  struct Case {
    Segment segment;
    const char* says;
  };
  const Case cases[] = {
      {{.memsz = 0xfffff000}, "small.elf: segment 0 at 0x0c100000 (4294963200 bytes) does not fit in the board's RAM"},
      {{.address = 0x0c7ffff8}, "does not fit in the board's RAM (SDRAM 0x0c000000..0x0c7fffff"},
      {{.address = 0x00001000}, "segment 0 at 0x00001000 (16 bytes) does not fit"},
      {{.offset = 0xfffffff0}, "lie past the end of the file (92 bytes)"},
      {{.filesz = 0xfffffff0, .memsz = 0xfffffff0}, "lie past the end of the file"},
      {{.filesz = 8, .memsz = 4}, "more bytes in the file (8) than in memory"},
  };
  for (const Case& c : cases) {
    try {
      sim::parse_elf(image(c.segment), "small.elf");
      ADD_FAILURE() << c.says << ": accepted";
    } catch (const sim::ElfError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
