/*
 * Sizes one uniform cell from the largest width and height, then copies each picture row by row
 * into its cell on a sheet prefilled with the background, which stays visible around smaller
 * pictures.
 */
#include "tools/mkmedia/sheet.h"

#include <algorithm>

namespace mkmedia {

greypng::Image contact_sheet(const std::vector<greypng::Image>& pictures, int columns, int gap,
                             std::uint8_t background) {
  int cell_w = 0, cell_h = 0;
  for (const greypng::Image& p : pictures) {
    cell_w = std::max(cell_w, p.width);
    cell_h = std::max(cell_h, p.height);
  }
  const int count = static_cast<int>(pictures.size());
  // At least one column, so an empty list divides by 1 and gives no rows.
  columns = std::clamp(columns, 1, std::max(count, 1));
  // Rounds up: 10 pictures in 4 columns need 13 / 4 = 3 rows.
  const int rows = (count + columns - 1) / columns;
  greypng::Image sheet;
  sheet.width = columns * (cell_w + gap) + gap;
  sheet.height = rows * (cell_h + gap) + gap;
  sheet.grey.assign(static_cast<std::size_t>(sheet.width) * sheet.height, background);
  for (int i = 0; i < count; ++i) {
    const greypng::Image& p = pictures[static_cast<std::size_t>(i)];
    const int left = gap + (i % columns) * (cell_w + gap), top = gap + (i / columns) * (cell_h + gap);
    for (int y = 0; y < p.height; ++y)
      std::copy_n(p.grey.begin() + static_cast<std::ptrdiff_t>(y) * p.width, p.width,
                  sheet.grey.begin() + static_cast<std::ptrdiff_t>(top + y) * sheet.width + left);
  }
  return sheet;
}

}  // namespace mkmedia
