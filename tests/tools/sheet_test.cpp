// mkmedia's contact sheet: every picture in its cell, in reading order, the gaps grey.
#include "tools/mkmedia/sheet.h"

#include <gtest/gtest.h>

namespace {

greypng::Image flat(int width, int height, std::uint8_t grey) {
  return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, grey)};
}

TEST(ContactSheet, PutsEachPictureInItsCellInReadingOrder) {
  // Five pictures, one smaller than the rest, in rows of two: three rows, the last one
  // holding a single picture and an empty cell.
  const std::vector<greypng::Image> pictures = {flat(4, 3, 10), flat(4, 3, 20), flat(2, 2, 30), flat(4, 3, 40),
                                                flat(4, 3, 50)};
  const greypng::Image sheet = mkmedia::contact_sheet(pictures, 2, 1, 200);
  ASSERT_EQ(sheet.width, 2 * (4 + 1) + 1);
  ASSERT_EQ(sheet.height, 3 * (3 + 1) + 1);
  struct Case {
    int x, y;
    std::uint8_t grey;
  };
  for (const Case c :
       {Case{1, 1, 10}, Case{4, 3, 10}, Case{6, 1, 20}, Case{1, 5, 30}, Case{2, 6, 30}, Case{3, 5, 200}, Case{6, 5, 40},
        Case{1, 9, 50}, Case{6, 9, 200}, Case{0, 0, 200}, Case{5, 2, 200}, Case{10, 12, 200}})
    EXPECT_EQ(sheet.at(c.x, c.y), c.grey) << c.x << "," << c.y;
}

TEST(ContactSheet, MoreColumnsThanPicturesMakeOneRow) {
  const greypng::Image sheet = mkmedia::contact_sheet({flat(3, 3, 0), flat(3, 3, 0)}, 5, 2);
  EXPECT_EQ(sheet.width, 2 * (3 + 2) + 2);
  EXPECT_EQ(sheet.height, 3 + 4);
}

}  // namespace
