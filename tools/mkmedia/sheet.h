// A contact sheet: pictures side by side in rows, to see many screens at a glance (the
// ten covers as the player shows them, the README's tour of the device).
#pragma once
#include <vector>

#include "lib/grey_png.h"

namespace mkmedia {

// The pictures in rows of `columns` (at least 1), left to right and top to bottom, each
// in a cell the size of the largest, `gap` pixels of `background` grey around every cell.
greypng::Image contact_sheet(const std::vector<greypng::Image>& pictures, int columns, int gap = 6,
                             std::uint8_t background = 0x88);

}  // namespace mkmedia
