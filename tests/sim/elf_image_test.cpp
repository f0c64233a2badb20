// The ELF loader on small hand-made images: what it takes from a good one, and a header
// that lies about its segment refused with the file's name before anything is allocated.
#include "sim/core/elf_image.h"

#include <gtest/gtest.h>

#include "tests/support/small_elf.h"

namespace {

using Segment = test::SmallSegment;

// An ARM executable: the ELF header, one program header, then 8 bytes of code.
std::vector<std::uint8_t> image(Segment s) {
  return test::small_elf({0xe3a00001 /* mov r0, #1 */, 0xeafffffe /* b . */}, s);
}

TEST(ElfImage, TakesTheSegmentsBytesAndZerosUpToItsMemorySize) {
  const sim::ElfImage img = sim::parse_elf(image({}), "small.elf");
  EXPECT_EQ(img.entry, 0x0c100000u);
  ASSERT_EQ(img.segments.size(), 1u);
  EXPECT_EQ(img.segments[0].address, 0x0c100000u);
  const std::vector<std::uint8_t> bytes = {0x01, 0x00, 0xa0, 0xe3, 0xfe, 0xff, 0xff, 0xea, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(img.segments[0].bytes, bytes);
  EXPECT_TRUE(img.segments[0].writable);
  EXPECT_FALSE(sim::parse_elf(image({.flags = 5 /* R X */}), "small.elf").segments[0].writable)
      << "code and read-only data, for the store check";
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
