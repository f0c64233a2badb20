// mkmedia's way from any picture to the device's: resampling to 320x240 and error
// diffusion to sixteen greys.
#include "tools/mkmedia/dither.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using mkmedia::Fit;

greypng::Image image(int w, int h, const std::function<int(int, int)>& grey) {
  greypng::Image im{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.grey.push_back(static_cast<std::uint8_t>(grey(x, y)));
  return im;
}

TEST(Dither, APictureOfTheSixteenGreysAtScreenSizeIsKeptExactly) {
  const auto im = image(320, 240, [](int x, int y) { return 17 * ((x * 3 + y * 7 + x * y) % 16); });
  const mkmedia::Picture p = mkmedia::dither(mkmedia::scale_to_screen(im, Fit::Stretch));
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(17 * p.at(x, y), im.at(x, y)) << x << "," << y;
}

TEST(Dither, AGreyBetweenTwoLevelsBecomesAMixOfThemWithItsMean) {
  struct Case {
    int grey, low;
  };
  for (Case c : {Case{128, 7}, Case{60, 3}, Case{250, 14}}) {
    const auto p =
        mkmedia::dither(mkmedia::scale_to_screen(image(320, 240, [&](int, int) { return c.grey; }), Fit::Stretch));
    double sum = 0;
    for (std::uint8_t v : p.value) {
      ASSERT_TRUE(v == c.low || v == c.low + 1) << int(v) << " for grey " << c.grey;
      sum += 17 * v;
    }
    EXPECT_NEAR(sum / p.value.size(), c.grey, 0.5) << c.grey;
  }
}

TEST(Dither, ScalesAnyShapeToTheScreenAsTheFitSays) {
  // 640 x 240 (twice as wide as the screen's shape), white with a black stripe x < 100.
  const auto wide = image(640, 240, [](int x, int) { return x < 100 ? 0 : 255; });
  struct Case {
    Fit fit;
    std::function<int(int, int)> value;  // 0 black, 15 white, -1 not checked (an edge)
  };
  const Case cases[] = {
      {Fit::Stretch, [](int x, int) { return x < 48   ? 0
                                             : x > 52 ? 15
                                                      : -1; }},
      {Fit::Contain,
       [](int x, int y) {
         if (y < 59 || y > 180) return 15;  // the white margins above and below 320 x 120
         if (y < 61 || y > 178) return -1;
         return x < 48 ? 0 : x > 52 ? 15 : -1;
       }},
      {Fit::Cover, [](int, int) { return 15; }},  // the middle 320 of 640 columns: the stripe is cut off
  };
  for (const Case& c : cases) {
    const auto p = mkmedia::dither(mkmedia::scale_to_screen(wide, c.fit));
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x)
        if (const int v = c.value(x, y); v >= 0) {
          ASSERT_EQ(p.at(x, y), v) << int(c.fit) << " at " << x << "," << y;
        }
  }
  // Halving averages each 2 x 2 block; doubling keeps a flat picture flat.
  const auto blocks = image(640, 480, [](int x, int y) { return 17 * ((x / 2 + y / 2) % 16); });
  const auto half = mkmedia::scale_to_screen(blocks, Fit::Stretch);
  for (int y = 1; y < 239; ++y)
    for (int x = 1; x < 319; ++x)
      ASSERT_NEAR(half[static_cast<std::size_t>(y * 320 + x)], 17 * ((x + y) % 16), 17 * 8.0 / 2 + 1) << x << "," << y;
  const auto small = mkmedia::scale_to_screen(image(160, 120, [](int, int) { return 85; }), Fit::Stretch);
  for (float g : small) ASSERT_FLOAT_EQ(g, 85.0f);
}

}  // namespace
