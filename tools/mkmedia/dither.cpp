/*
 * Resamples a grey image in two passes, across and then down, and reduces the result to sixteen
 * levels. Both passes take their source pixels and weights from one helper, worked out once per
 * output column and once per output row. The floats that come out go to the dithering step, which
 * carries each pixel's rounding error on to pixels not yet visited.
 */
#include "tools/mkmedia/dither.h"

#include <algorithm>
#include <cmath>

namespace mkmedia {

namespace {
// The weights by which `n` output samples take the source span [start, start + length)
// of a line of `size` pixels (pixel j's centre at j); indices past the ends are clamped.
struct Tap {
  int index;
  float weight;
};
std::vector<std::vector<Tap>> weights(int size, double start, double length, int n) {
  std::vector<std::vector<Tap>> out(static_cast<std::size_t>(n));
  const double step = length / n, radius = std::max(1.0, step);
  for (int i = 0; i < n; ++i) {
    // Halving 640 pixels to 320 gives step 2 and radius 2. Sample 0 is centred at 0.5 and takes j
    // = -1..2 with 0.25, 0.75, 0.75, 0.25; j = -1 is clamped to pixel 0.
    const double centre = start + (i + 0.5) * step - 0.5;
    double total = 0;
    auto& taps = out[static_cast<std::size_t>(i)];
    for (int j = static_cast<int>(std::ceil(centre - radius)); j <= static_cast<int>(std::floor(centre + radius));
         ++j) {
      const double w = 1 - std::abs(j - centre) / radius;
      if (w <= 0) continue;
      taps.push_back({std::clamp(j, 0, size - 1), static_cast<float>(w)});
      // The weights are later divided by this total so that they sum to 1 and a flat grey keeps
      // its level.
      total += w;
    }
    if (taps.empty())
      taps.push_back({std::clamp(static_cast<int>(std::lround(centre)), 0, size - 1), 1.0f});
    else
      for (Tap& t : taps) t.weight = static_cast<float>(t.weight / total);
  }
  return out;
}
}  // namespace

std::vector<float> scale_to_screen(const greypng::Image& image, Fit fit) {
  const double w = image.width, h = image.height;
  double sx = 0, sy = 0, sw = w, sh = h;          // the source span used
  int dx = 0, dy = 0, dw = kWidth, dh = kHeight;  // where it lands
  // A 100x100 image is scaled by 2.4 to 240x240 and lands at dx = 40. The lower clamp keeps a very
  // thin image at least one pixel thick.
  if (fit == Fit::Contain) {
    const double scale = std::min(kWidth / w, kHeight / h);
    dw = std::clamp(static_cast<int>(std::lround(w * scale)), 1, kWidth);
    dh = std::clamp(static_cast<int>(std::lround(h * scale)), 1, kHeight);
    dx = (kWidth - dw) / 2;
    dy = (kHeight - dh) / 2;
  } else if (fit == Fit::Cover) {
    // The larger scale leaves no margin and the source is trimmed instead: for 100x100 it is 3.2,
    // so 75 rows are used, from 12.5.
    const double scale = std::max(kWidth / w, kHeight / h);
    sw = kWidth / scale;
    sh = kHeight / scale;
    sx = (w - sw) / 2;
    sy = (h - sh) / 2;
  }
  const auto across = weights(image.width, sx, sw, dw), down = weights(image.height, sy, sh, dh);

  // Holds every source row at its final width, because the second pass mixes whole rows.
  std::vector<float> rows(static_cast<std::size_t>(image.height) * static_cast<std::size_t>(dw));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < dw; ++x) {
      float v = 0;
      for (const Tap& t : across[static_cast<std::size_t>(x)]) v += t.weight * image.at(t.index, y);
      rows[static_cast<std::size_t>(y * dw + x)] = v;
    }
  std::vector<float> out(static_cast<std::size_t>(kWidth * kHeight), 255.0f);
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      float v = 0;
      for (const Tap& t : down[static_cast<std::size_t>(y)])
        v += t.weight * rows[static_cast<std::size_t>(t.index * dw + x)];
      out[static_cast<std::size_t>((dy + y) * kWidth + dx + x)] = v;
    }
  return out;
}

Picture dither(const std::vector<float>& grey) {
  std::vector<float> g(grey);
  g.resize(static_cast<std::size_t>(kWidth * kHeight), 255.0f);
  Picture p;
  // Error that falls off the sides or the bottom is dropped.
  auto spread = [&](int x, int y, float e) {
    if (x >= 0 && x < kWidth && y < kHeight) g[static_cast<std::size_t>(y * kWidth + x)] += e;
  };
  for (int y = 0; y < kHeight; ++y) {
    const bool forward = y % 2 == 0;
    const int step = forward ? 1 : -1;
    for (int i = 0; i < kWidth; ++i) {
      const int x = forward ? i : kWidth - 1 - i;
      // Error carried in can push a grey outside 0..255, so it is clamped before rounding.
      const float v = std::clamp(g[static_cast<std::size_t>(y * kWidth + x)], 0.0f, 255.0f);
      const int value = std::clamp(static_cast<int>(std::lround(v / 17)), 0, 15);
      p.at(x, y) = static_cast<std::uint8_t>(value);
      // For 100 the nearest level is 6, grey 102, so -2 is shared out, -0.875 of it to the next
      // pixel.
      const float e = v - 17.0f * value;
      spread(x + step, y, e * 7 / 16);
      spread(x - step, y + 1, e * 3 / 16);
      spread(x, y + 1, e * 5 / 16);
      spread(x + step, y + 1, e * 1 / 16);
    }
  }
  return p;
}

}  // namespace mkmedia
