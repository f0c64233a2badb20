// The image's frame buffer and font as a test reads them: pixel levels by the layout of
// the lcd driver (eight pixels a word, the leftmost in bits 31..28, lines of 40 words),
// read straight from SDRAM, and strings placed where the firmware can draw them.
#pragma once
#include <array>
#include <cstring>
#include <string>

#include "tests/support/firmware_board.h"

namespace test {

constexpr int kLcdWidth = 320, kLcdHeight = 240;
constexpr std::uint32_t kLcdWords = 9600;
constexpr std::uint32_t kStringArea = 0x0c000000;  // spare SDRAM below the image

class Screen {
 public:
  explicit Screen(FirmwareBoard& board) : board_(board), base_(board.symbol("lcd_buffer")) {}

  std::uint32_t base() const { return base_; }
  std::uint32_t word(std::uint32_t i) const { return board_.read32(base_ + 4 * i); }
  std::uint8_t level(int x, int y) const {
    return static_cast<std::uint8_t>((word(static_cast<std::uint32_t>(x / 8 + y * 40)) >> (7 - x % 8) * 4) & 15);
  }
  void fill(std::uint32_t w) {
    std::uint32_t* p = reinterpret_cast<std::uint32_t*>(board_.memory().host(base_, 4 * kLcdWords));
    for (std::uint32_t i = 0; i < kLcdWords; ++i) p[i] = w;
  }
  std::array<std::uint8_t, kLcdWidth * kLcdHeight> levels() const {
    std::array<std::uint8_t, kLcdWidth * kLcdHeight> out{};
    for (int y = 0; y < kLcdHeight; ++y)
      for (int x = 0; x < kLcdWidth; ++x) out[static_cast<std::size_t>(y * kLcdWidth + x)] = level(x, y);
    return out;
  }
  std::vector<std::uint8_t> bytes() const { return board_.read_bytes(base_, 4 * kLcdWords); }

 private:
  FirmwareBoard& board_;
  std::uint32_t base_;
};

// The font table of the image: 256 glyphs of 16 row bytes.
inline std::array<std::uint8_t, 4096> image_font(FirmwareBoard& board) {
  std::array<std::uint8_t, 4096> f{};
  const auto bytes = board.read_bytes(board.symbol("font"), f.size());
  std::memcpy(f.data(), bytes.data(), f.size());
  return f;
}

// Places a string (with its terminator) in spare SDRAM and returns its address.
inline std::uint32_t place_string(FirmwareBoard& board, const std::string& s) {
  std::vector<std::uint8_t> bytes(s.begin(), s.end());
  bytes.push_back(0);
  board.write_bytes(kStringArea, bytes);
  return kStringArea;
}

}  // namespace test
