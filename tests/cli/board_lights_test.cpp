#include "sim/cli/board_lights.h"

#include <gtest/gtest.h>

namespace {

// The segments a rendered digit shows lit, as their letters.
std::string lit(const std::vector<std::string>& rows) {
  const std::string on = "\x1b[1m";
  auto bright = [&](int row, std::size_t nth) {
    std::size_t at = 0;
    for (std::size_t i = 0; i <= nth; ++i) {
      at = rows[static_cast<std::size_t>(row)].find("\x1b[", i ? at + 1 : 0);
      if (at == std::string::npos) return false;
    }
    return rows[static_cast<std::size_t>(row)].compare(at, on.size(), on) == 0;
  };
  std::string out;
  if (bright(0, 0)) out += 'A';
  if (bright(1, 2)) out += 'B';
  if (bright(3, 2)) out += 'C';
  if (bright(4, 0)) out += 'D';
  if (bright(3, 0)) out += 'E';
  if (bright(1, 0)) out += 'F';
  if (bright(2, 0)) out += 'G';
  if (bright(4, 2)) out += 'P';
  return out;
}

TEST(BoardLights, TheDigitLightsTheSegmentsWhoseBitsAreLow) {
  EXPECT_EQ(lit(sim::cli::render_digit(0x10)), "ABCDEFG") << "8";
  EXPECT_EQ(lit(sim::cli::render_digit(0x70)), "ADEFG") << "E";
  EXPECT_EQ(lit(sim::cli::render_digit(0x9f)), "BC") << "1";
  EXPECT_EQ(lit(sim::cli::render_digit(0xff)), "") << "dark";
  EXPECT_EQ(lit(sim::cli::render_digit(0x00)), "ABCDEFGP") << "all, the point too";
}

TEST(BoardLights, TheColumnShowsTheLedsAndTheKeys) {
  const auto col = sim::cli::board_lights(0xff, true, false, 30);
  std::string all;
  for (const auto& l : col) all += l + "\n";
  EXPECT_NE(all.find("\x1b[1m●\x1b[0m left"), std::string::npos);
  EXPECT_NE(all.find("\x1b[2m○\x1b[0m right"), std::string::npos);
  EXPECT_NE(all.find("keypad keys 0-15"), std::string::npos);
}

}  // namespace
