// The device's picture format: what lcd_putWallpaper shows. A Windows BMP of 320×240
// pixels, 4 bits each, uncompressed, rows bottom-up (160 bytes each, no padding), two
// pixels a byte with the left one in the high nibble, after a 118-byte header (the
// 14-byte file header, the 40-byte information header and a 16-entry palette). The
// device does not apply the palette: a value is a grey, 0 black to 15 white in even
// steps, so the palette must be that linear grey (entry v = 17 × v in each component)
// for the file to look elsewhere as it looks on the board.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "lib/grey_png.h"

namespace mkmedia {

inline constexpr int kWidth = 320, kHeight = 240;
inline constexpr std::size_t kHeaderSize = 118, kPixelBytes = kWidth * kHeight / 2;
inline constexpr std::size_t kFileSize = kHeaderSize + kPixelBytes;  // 38518

// A picture as the device's values, 0 black to 15 white, row by row from the top.
struct Picture {
  std::array<std::uint8_t, kWidth * kHeight> value{};
  std::uint8_t& at(int x, int y) { return value[static_cast<std::size_t>(y * kWidth + x)]; }
  std::uint8_t at(int x, int y) const { return value[static_cast<std::size_t>(y * kWidth + x)]; }
  bool operator==(const Picture&) const = default;
};

struct PictureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> encode_bmp(const Picture& picture);  // kFileSize bytes
// Throws PictureError saying what makes the bytes not a device picture.
Picture decode_bmp(std::span<const std::uint8_t> file);

// The grey each value stands for (17 × value), as an image.
greypng::Image to_image(const Picture& picture);

}  // namespace mkmedia
