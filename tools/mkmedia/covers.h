// The default pictures: the start-up logo and the ten covers, drawn here. Each cover
// shows its item's number and title and a scene of its own, over the top of the
// screen; the bottom is left light, where the player writes the item's four lines.
#pragma once
#include <cstdint>

#include "tools/mkmedia/picture.h"

namespace mkmedia {

// `font` is the device's 8×16 font: 16 bytes a character, top row first, bit 7 leftmost.
Picture draw_cover(int index, const std::uint8_t* font);  // index 0..9
Picture draw_logo(const std::uint8_t* font);

}  // namespace mkmedia
