// The default pictures: the start-up logo and the ten covers, drawn here. Each cover
// shows its item's number and title and a scene of its own, over the top of the
// screen; the bottom is left light, where the player writes the item's four lines.
#pragma once
#include <cstdint>
#include <vector>

namespace mkmedia {

// A full-screen picture as the panel shows it: 320 × 240 grey levels, 0 white to 15 black.
struct GreyPicture {
  static constexpr int kWidth = 320, kHeight = 240;
  std::vector<std::uint8_t> level = std::vector<std::uint8_t>(kWidth * kHeight, 0);
  std::uint8_t& at(int x, int y) { return level[static_cast<std::size_t>(y * kWidth + x)]; }
  std::uint8_t at(int x, int y) const { return level[static_cast<std::size_t>(y * kWidth + x)]; }
};

// `font` is the device's 8×16 font: 16 bytes a character, top row first, bit 7 leftmost.
GreyPicture draw_cover(int index, const std::uint8_t* font);  // index 0..9
GreyPicture draw_logo(const std::uint8_t* font);

}  // namespace mkmedia
