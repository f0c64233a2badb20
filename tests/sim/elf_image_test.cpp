// The ELF loader on small hand-made images: what it takes from a good one, and headers
// that lie about the file or the segments refused with the file's name before anything
// is allocated for them, read from memory and from a file alike.
#include "sim/machine/elf_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/small_elf.h"

namespace {

using Segment = test::SmallSegment;
using Bytes = std::vector<std::uint8_t>;

// An ARM executable: the ELF header, one program header, then 8 bytes of code.
Bytes image(Segment s) { return test::small_elf({0xe3a00001 /* mov r0, #1 */, 0xeafffffe /* b . */}, s); }
Bytes images(const std::vector<Segment>& segments) {
  return test::small_elf_segments({0xe3a00001, 0xeafffffe}, segments);
}

// The loader's two roads: the bytes in memory, and a file read by its headers.
class ElfImage : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(path_); }
  sim::ElfImage from_file(const Bytes& bytes) {
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return sim::load_elf(path_);
  }
  // What each road says of the bytes: "" when it takes them.
  void expect_refused(const Bytes& bytes, const std::string& says, const std::string& why) {
    for (const bool file : {false, true}) {
      try {
        file ? from_file(bytes) : sim::parse_elf(bytes, path_);
        ADD_FAILURE() << why << ": accepted " << (file ? "from a file" : "from memory");
      } catch (const sim::ElfError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(path_ + ": ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << why << ": " << e.what();
      }
    }
  }
  const std::string path_ = (std::filesystem::temp_directory_path() /
                             ("elf-image-" + std::to_string(::getpid()) + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".elf"))
                                .string();
};

TEST_F(ElfImage, TakesTheSegmentsBytesAndZerosUpToItsMemorySize) {
  const Bytes bytes = {0x01, 0x00, 0xa0, 0xe3, 0xfe, 0xff, 0xff, 0xea, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const sim::ElfImage& img : {sim::parse_elf(image(Segment{}), "small.elf"), from_file(image(Segment{}))}) {
    EXPECT_EQ(img.entry, 0x0c100000u);
    ASSERT_EQ(img.segments.size(), 1u);
    EXPECT_EQ(img.segments[0].address, 0x0c100000u);
    EXPECT_EQ(img.segments[0].bytes, bytes);
    EXPECT_TRUE(img.segments[0].writable);
  }
  EXPECT_FALSE(sim::parse_elf(image({.flags = 5 /* R X */}), "small.elf").segments[0].writable)
      << "code and read-only data, for the store check";
  // Segments side by side, one in SRAM, and one that only reserves memory: none overlaps another.
  const sim::ElfImage three = from_file(images({{.offset = 148, .memsz = 0x100},  // the code after three headers
                                                {.offset = 148, .address = 0x0c100100, .filesz = 0},
                                                {.offset = 148, .address = 0x10000000}}));
  ASSERT_EQ(three.segments.size(), 3u);
  EXPECT_FALSE(three.segments[1].loaded);
  EXPECT_EQ(three.segments[2].bytes, bytes);
}

TEST_F(ElfImage, RefusesASegmentTheFileOrTheBoardCannotHold) {
  const Bytes whole = image(Segment{});
  Bytes many_headers = whole, far_sections = whole, short_header(whole.begin(), whole.begin() + 40);
  many_headers[44] = 200;   // e_phnum: 200 program headers in a file of 92 bytes
  far_sections[32] = 0x40;  // e_shoff: section headers at 64 of the 92 bytes...
  far_sections[48] = 3;     // e_shnum: ... three of them
  struct Case {
    Bytes bytes;
    std::string says;
  };
  const Case cases[] = {
      {image({.memsz = 0xfffff000}), "segment 0 at 0x0c100000 (4294963200 bytes) does not fit in the board's RAM"},
      {image({.address = 0x0c7ffff8}), "does not fit in the board's RAM (SDRAM 0x0c000000..0x0c7fffff"},
      {image({.address = 0x00001000}), "segment 0 at 0x00001000 (16 bytes) does not fit"},
      {image({.offset = 0xfffffff0}), "lie past the end of the file (92 bytes)"},
      {image({.filesz = 0xfffffff0, .memsz = 0xfffffff0}), "lie past the end of the file"},
      {image({.filesz = 8, .memsz = 4}), "more bytes in the file (8) than in memory"},
      {many_headers, "its program headers lie past the end of the file (92 bytes; truncated?)"},
      {far_sections, "its section headers lie past the end of the file (92 bytes; truncated?)"},
      {short_header, "the file ends inside its ELF header (truncated?)"},
      {Bytes(100, 0), "not an ELF file"},
      {images({}), "no loadable segment"},
      // Two segments on the same bytes: one would overwrite the other.
      {images({{.offset = 116, .memsz = 0x4000}, {.offset = 116, .address = 0x0c103000, .memsz = 0x2000}}),
       "its segments 0 (0x0c100000..0x0c103fff) and 1 (0x0c103000..0x0c104fff) overlap"},
      {images(
           std::vector<Segment>{{.offset = 116, .address = 0x0c100100}, {.offset = 116, .filesz = 0, .memsz = 0x1000}}),
       "its segments 0 (0x0c100100..0x0c10010f) and 1 (0x0c100000..0x0c100fff) overlap"},
  };
  for (const Case& c : cases) expect_refused(c.bytes, c.says, c.says);
}

}  // namespace
