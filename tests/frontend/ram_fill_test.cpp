// --ram-fill: SDRAM's power-on content around what the image places, as the board's
// monitor loads proyecto.bin (each segment with its zeros, not a segment the file holds
// nothing of).
#include "sim/frontend/ram_fill.h"

#include <gtest/gtest.h>

#include "sim/frontend/catching_handlers.h"

namespace {

using sim::frontend::RamFill;

// Checks the parsing of fill names and then the memory a Board shows after fill_ram. The image
// test fills first, loads over the fill, powers on and reads back; loading first would let the
// fill cover the image. The random test compares two separately filled boards.
TEST(RamFill, TheFillsByName) {
  struct Case {
    const char* text;
    std::optional<RamFill> fill;
  };
  const Case cases[] = {
      {"zero", RamFill{RamFill::Byte, 0}},
      {"random", RamFill{RamFill::Random, 0}},
      {"0xa5", RamFill{RamFill::Byte, 0xa5}},
      {"255", RamFill{RamFill::Byte, 255}},
      {"0x100", std::nullopt},
      {"-1", std::nullopt},
      {"lots", std::nullopt},
      {"", std::nullopt},
      {"0x1g", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::frontend::parse_ram_fill(c.text), c.fill) << c.text;
}

TEST(RamFill, TheImageLandsOnTheFillWithItsZerosButNotWhatItOnlyReserves) {
  constexpr std::uint32_t kCode = 0x0c100000, kBuffer = 0x0c0a0000;
  sim::ElfImage image;
  image.path = "test image";
  image.entry = kCode;
  // Bytes 1, 2, 3, 0 read as a little-endian word give 0x00030201, and the next four zeros must
  // replace the 0xa5 fill.
  image.segments.push_back({kCode, {1, 2, 3, 0, 0, 0, 0, 0}, true});  // 3 bytes in the file, then zeros
  image.segments.push_back({kBuffer, std::vector<std::uint8_t>(16, 0), false});
  sim::Board board;
  sim::frontend::fill_ram(board, {RamFill::Byte, 0xa5});
  board.load(image, sim::frontend::catching_handlers(image));
  board.power_on();
  EXPECT_EQ(board.read32(kCode), 0x00030201u);
  EXPECT_EQ(board.read32(kCode + 4), 0u) << "zero-initialised data is loaded as zeros";
  EXPECT_EQ(board.read32(kBuffer), 0xa5a5a5a5u) << "a segment the file holds nothing of is not loaded";
  EXPECT_EQ(board.read8(0x0c7fffff), 0xa5);
}

TEST(RamFill, RandomIsTheSameBytesEveryRun) {
  sim::Board a, b;
  sim::frontend::fill_ram(a, {RamFill::Random, 0});
  sim::frontend::fill_ram(b, {RamFill::Random, 0});
  int zeros = 0;
  // The odd step of 0x1001 moves the sample to another byte of its word each time, and 8 MiB /
  // 4097 gives 2048 samples.
  for (std::uint32_t addr = 0x0c000000; addr < 0x0c800000; addr += 0x1001) {
    ASSERT_EQ(a.read8(addr), b.read8(addr)) << std::hex << addr;
    zeros += a.read8(addr) == 0;
  }
  // Evenly spread bytes would give about 2048 / 256 = 8 zeros, so 30 leaves room for chance yet
  // catches memory left blank.
  EXPECT_LT(zeros, 30) << "of 2048 bytes";
}

}  // namespace
