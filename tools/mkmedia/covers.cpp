#include "tools/mkmedia/covers.h"

#include "tools/mkmedia/catalogue.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace mkmedia {

namespace {

// A scene is a darkness in [0, 1] at each point of the screen.
using Scene = std::function<double(double x, double y)>;

constexpr double kPi = 3.14159265358979323846;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Soft coverage of a shape whose signed distance is `d` (negative inside).
double inside(double d) { return clamp01(0.5 - d); }
double circle(double x, double y, double cx, double cy, double r) { return inside(std::hypot(x - cx, y - cy) - r); }
double ring(double x, double y, double cx, double cy, double r, double w) {
  return inside(std::abs(std::hypot(x - cx, y - cy) - r) - w / 2);
}
double box(double x, double y, double x0, double y0, double x1, double y1) {
  return inside(std::max({x0 - x, x - x1, y0 - y, y - y1}));
}
// A thick line from (x0, y0) to (x1, y1).
double segment(double x, double y, double x0, double y0, double x1, double y1, double w) {
  const double dx = x1 - x0, dy = y1 - y0;
  const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return inside(std::hypot(x - x0 - t * dx, y - y0 - t * dy) - w / 2);
}
double over(double below, double above, double alpha) { return below * (1 - alpha) + above * alpha; }
// A deterministic hash in [0, 1) for stars and textures.
double hash(int a, int b) {
  std::uint32_t h = static_cast<std::uint32_t>(a) * 374761393u + static_cast<std::uint32_t>(b) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<double>((h ^ (h >> 16)) & 0xffff) / 65536.0;
}

constexpr double kSceneBottom = 122;  // below it, a light card for the player's lines

// ---------------------------------------------------------------- the scenes

double rain(double x, double y) {
  double v = over(0.15 + 0.25 * y / kSceneBottom, 0.0, 0);
  // Two ranges of hills.
  const double far = 80 + 12 * std::sin(x / 37) + 6 * std::sin(x / 13 + 1);
  const double near = 98 + 10 * std::sin(x / 53 + 2) + 4 * std::sin(x / 19);
  if (y > far) v = 0.45;
  if (y > near) v = 0.7;
  // A heavy cloud.
  double cloud = 0;
  for (int i = 0; i < 6; ++i) cloud = std::max(cloud, circle(x, y, 150 + 28 * i - 70, 34 + 6 * std::sin(i * 2.1), 22));
  v = over(v, 0.55, cloud);
  // Slanted rain under it.
  if (y > 45 && x > 60 && x < 260) {
    const double u = std::fmod(x + 0.35 * y + 1000, 9.0), w = std::fmod(y + 3 * std::floor((x + 0.35 * y) / 9), 14.0);
    if (u < 1.2 && w < 8) v = over(v, 0.95, 0.8);
  }
  return v;
}

double noon(double x, double y) {
  double v = 0.05 + 0.1 * y / kSceneBottom;
  // The sun as a clock face, hands at twelve, with rays.
  const double cx = 160, cy = 62;
  const double a = std::atan2(y - cy, x - cx), r = std::hypot(x - cx, y - cy);
  if (r > 42 && r < 58 && std::fmod(a + 2 * kPi + kPi / 24, kPi / 6) < kPi / 12) v = 0.6;
  v = over(v, 0.25, circle(x, y, cx, cy, 36));
  v = over(v, 0.9, ring(x, y, cx, cy, 36, 3));
  for (int h = 0; h < 12; ++h) {
    const double t = h * kPi / 6;
    v = over(
        v, 0.9,
        segment(x, y, cx + 28 * std::sin(t), cy - 28 * std::cos(t), cx + 33 * std::sin(t), cy - 33 * std::cos(t), 2.5));
  }
  v = over(v, 1.0, segment(x, y, cx, cy, cx, cy - 26, 4));
  v = over(v, 1.0, segment(x, y, cx, cy, cx + 1, cy - 18, 6));
  return over(v, 1.0, circle(x, y, cx, cy, 4));
}

double orchard(double x, double y) {
  double v = y > 92 ? 0.35 + 0.1 * std::sin(x / 7) * std::sin(y / 3) : 0.08;
  // Three rows of round trees, the nearer ones larger and darker.
  for (int row = 0; row < 3; ++row) {
    const double base = 70 + row * 18, r = 9 + row * 4, shade = 0.45 + row * 0.18;
    for (int i = 0; i < 9; ++i) {
      const double tx = 20 + i * 36 + (row % 2) * 18;
      v = over(v, shade + 0.2, box(x, y, tx - 1.5 - row * 0.5, base - 2, tx + 1.5 + row * 0.5, base + r));
      v = over(v, shade, circle(x, y, tx, base - r, r));
      v = over(v, 0.1, circle(x, y, tx - r / 3, base - r - r / 3, r / 4) * 0.6);  // an apple of light
    }
  }
  return v;
}

double gravel(double x, double y) {
  const double horizon = 50;
  double v = y < horizon ? 0.05 + 0.15 * y / horizon : 0.3;
  if (y >= horizon) {
    // The road narrows to a point on the horizon; gravel speckles, a dashed line.
    const double t = (y - horizon) / (kSceneBottom - horizon);
    const double half = 4 + 120 * t;
    if (std::abs(x - 160) < half) {
      v = 0.55 + 0.25 * hash(static_cast<int>(x), static_cast<int>(y));
      if (std::abs(x - 160) < 1 + 3 * t && std::fmod(std::log(t + 0.02) * 12 + 100, 2.0) < 1) v = 0.05;
    }
    v = over(v, 0.9, inside(std::abs(std::abs(x - 160) - half) - 1.2));
  }
  // Poles along the road.
  for (int i = 0; i < 5; ++i) {
    const double t = 0.15 + i * 0.2, px = 160 + (10 + 140 * t), top = horizon + (kSceneBottom - horizon) * t;
    v = over(v, 0.85, box(x, y, px - 1 - t, top - 40 * t - 4, px + 1 + t, top));
  }
  return v;
}

double salt(double x, double y) {
  double v = 0.1;
  // Waves in bands.
  for (int band = 0; band < 5; ++band) {
    const double level = 60 + band * 14 + 4 * std::sin(x / 16 + band * 1.7);
    if (y > level) v = 0.3 + band * 0.12;
  }
  // An anchor.
  const double cx = 160, cy = 40;
  double a = ring(x, y, cx, cy - 18, 6, 4);
  a = std::max(a, segment(x, y, cx, cy - 12, cx, cy + 38, 5));
  a = std::max(a, segment(x, y, cx - 16, cy - 4, cx + 16, cy - 4, 4));
  a = std::max(a, ring(x, y, cx, cy + 10, 28, 5) * (y > cy + 22 ? 1.0 : 0.0));
  return over(v, 1.0, a);
}

double aldebaran(double x, double y) {
  double v = 0.95 - 0.35 * y / kSceneBottom;
  // A field of small stars.
  const int cx = static_cast<int>(x / 10), cy = static_cast<int>(y / 10);
  const double sx = cx * 10 + 10 * hash(cx, cy), sy = cy * 10 + 10 * hash(cy, cx + 7);
  if (hash(cx + 3, cy) < 0.3) v = over(v, 0.0, circle(x, y, sx, sy, 0.5 + hash(cx, cy + 5)));
  // The bright star with its rays and halo.
  const double bx = 212, by = 46, r = std::hypot(x - bx, y - by), a = std::atan2(y - by, x - bx);
  v = over(v, 0.2, clamp01(1 - r / 40) * 0.6);
  const double rays = std::pow(std::abs(std::cos(2 * a)), 40) * clamp01(1 - r / 45);
  v = over(v, 0.0, std::max(rays, circle(x, y, bx, by, 5)));
  // A horizon of dark hills.
  return y > 104 + 8 * std::sin(x / 40) ? 1.0 : v;
}

double marlow(double x, double y) {
  double v = 0.15 + 0.2 * (1 - y / kSceneBottom);
  // A row of buildings of different heights, with lit windows.
  for (int i = 0; i < 10; ++i) {
    const double bx0 = i * 32 + 2, bx1 = bx0 + 26 + 4 * hash(i, 1), top = 30 + 55 * hash(i, 2);
    if (x >= bx0 && x <= bx1 && y >= top) {
      v = 0.8 + 0.1 * (i % 2);
      const double wx = std::fmod(x - bx0, 7.0), wy = std::fmod(y - top, 9.0);
      if (wx > 2 && wx < 5 && wy > 3 && wy < 7 && y < 114 &&
          hash(static_cast<int>((x - bx0) / 7) + 13 * i, static_cast<int>((y - top) / 9)) < 0.55)
        v = 0.1;
    }
  }
  // The street.
  if (y > 114) v = 0.5 + (std::fmod(x, 24) < 12 && y > 117 && y < 119 ? -0.45 : 0);
  return v;
}

double harbour(double x, double y) {
  const double water = 84;
  double v = y < water ? 0.05 + 0.12 * y / water : 0.45 + 0.08 * std::sin(y * 1.3 + std::sin(x / 9));
  // A sailboat and its reflection.
  auto boat = [&](double px, double py) {
    double b = 0;
    b = std::max(b, segment(px, py, 160, 30, 160, 80, 2.5));
    b = std::max(b, inside(std::max({140 - px, px - 158, 34 - py, py - 76, (px - 158) * 46 + (py - 34) * 18})));
    b = std::max(b, inside(std::max({162 - px, px - 190, 40 - py, py - 76, (190 - px) * 36 - (76 - py) * 28})));
    b = std::max(b, inside(std::max({128 - px, px - 196, 78 - py, py - 86, (py - 78) * 10 - (px - 128) * 8,
                                     (py - 78) * 10 + (px - 196) * 8})));
    return b;
  };
  v = over(v, 0.92, boat(x, y));
  if (y > water) v = over(v, 0.7, boat(x + 2 * std::sin(y / 2), 2 * water - y + 2) * 0.5);
  // A lighthouse on the pier to the left.
  v = over(v, 0.85, box(x, y, 30, 48, 40, water));
  return over(v, 0.0, circle(x, y, 35, 44, 5));
}

double wandering(double x, double y) {
  double v = 0.12 + 0.06 * std::sin(x / 5 + y / 7) * std::sin(y / 4);
  // A winding path from the foreground to the hills, with footsteps along it.
  const double t = y / kSceneBottom;
  const double path_x = 160 + 70 * std::sin(y / 18) * t;
  v = over(v, 0.35, inside(std::abs(x - path_x) - (3 + 22 * t)));
  for (int i = 0; i < 12; ++i) {
    const double fy = 14 + i * 9.5, ft = fy / kSceneBottom, fx = 160 + 70 * std::sin(fy / 18) * ft;
    const double side = (i % 2 ? 1 : -1) * (2 + 5 * ft);
    v = over(v, 0.95, circle(x, y, fx + side, fy, 1 + 2.2 * ft));
  }
  return y < 16 + 6 * std::sin(x / 30) ? 0.55 : v;
}

double lamp(double x, double y) {
  const double cx = 160, cy = 58;
  double v = 0.9 - 0.7 * clamp01(1 - std::hypot(x - cx, y - cy) / 90);  // the glow in the dark
  // The lantern: a cap, a glass body with its flame, a base, a handle.
  v = over(v, 1.0, ring(x, y, cx, cy - 38, 9, 3) * (y < cy - 38 ? 1.0 : 0.0));
  v = over(v, 1.0, box(x, y, cx - 20, cy - 32, cx + 20, cy - 26));
  v = over(v, 0.15, box(x, y, cx - 16, cy - 26, cx + 16, cy + 24));
  v = over(v, 1.0,
           std::max({box(x, y, cx - 17, cy - 26, cx - 14, cy + 24), box(x, y, cx + 14, cy - 26, cx + 17, cy + 24)}));
  const double flame = inside(std::hypot((x - cx) * 1.8, y - cy - 4 + 0.15 * (y - cy)) - 13);
  v = over(v, 0.0, flame);
  v = over(v, 0.45, inside(std::hypot((x - cx) * 2.6, y - cy - 8) - 6));
  return over(v, 1.0, box(x, y, cx - 22, cy + 24, cx + 22, cy + 30));
}

const Scene kScenes[10] = {rain, noon, orchard, gravel, salt, aldebaran, marlow, harbour, wandering, lamp};

// ---------------------------------------------------------------- rendering

// Fills the picture from a scene, averaging 4 × 4 samples a pixel, with ordered
// dithering between the sixteen levels.
void render(Picture& p, const Scene& scene, int y0, int y1) {
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < kWidth; ++x) {
      double sum = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) sum += scene(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
      const double level = clamp01(sum / 16) * 15 + (kBayer[y % 4][x % 4] + 0.5) / 16 - 0.5;
      p.at(x, y) = static_cast<std::uint8_t>(15 - std::clamp(static_cast<int>(std::lround(level)), 0, 15));
    }
}

// Text in the device's font, `scale` times its size, in grey `value` (0 black), with a
// white outline so it reads over any picture.
void text(Picture& p, const std::uint8_t* font, int x, int y, int scale, const std::string& s, std::uint8_t value) {
  auto put = [&](int px, int py, std::uint8_t v) {
    if (px >= 0 && py >= 0 && px < kWidth && py < kHeight) p.at(px, py) = v;
  };
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < s.size(); ++i) {
      const std::uint8_t* glyph = font + 16 * static_cast<unsigned char>(s[i]);
      for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 8; ++col) {
          if (!(glyph[row] & (0x80 >> col))) continue;
          const int gx = x + static_cast<int>(i) * 8 * scale + col * scale, gy = y + row * scale;
          for (int dy = -pass + 1 - 1; dy < scale + 1 - pass; ++dy)
            for (int dx = -1 + pass; dx < scale + 1 - pass; ++dx) put(gx + dx, gy + dy, pass == 0 ? 15 : value);
        }
    }
}

// The light card under the scene where the player writes the item's lines.
void card(Picture& p) {
  const int top = static_cast<int>(kSceneBottom);
  for (int y = top; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) p.at(x, y) = (y == top || y == top + 2 || y > 236) ? 3 : 15;
}

}  // namespace

Picture draw_cover(int index, const std::uint8_t* font) {
  Picture p;
  const int i = ((index % 10) + 10) % 10;
  render(p, kScenes[i], 0, static_cast<int>(kSceneBottom));
  card(p);
  // The item's number, large, in the top left corner; its title along the top.
  text(p, font, 8, 6, 3, std::to_string(i + 1), 0);
  text(p, font, 8 + (i + 1 >= 10 ? 56 : 32), 10, 1, item_title(i), 0);
  return p;
}

Picture draw_logo(const std::uint8_t* font) {
  Picture p;
  // Concentric sound waves from a note, over a soft gradient.
  render(
      p,
      [](double x, double y) {
        double v = 0.1 * y / 240;
        const double r = std::hypot(x - 160, y - 100);
        if (r > 50 && x > 160) v = over(v, 0.6, inside(std::abs(std::fmod(r, 22.0) - 11) - 2.5) * clamp01(1 - r / 150));
        v = over(v, 1.0, circle(x, y, 148, 128, 14));
        v = over(v, 1.0, box(x, y, 157, 58, 163, 128));
        v = over(v, 1.0, segment(x, y, 160, 60, 188, 76, 7));
        return v;
      },
      0, kHeight);
  text(p, font, 64, 170, 3, "S3CEV40", 0);
  text(p, font, 100, 214, 1, "Nork Firmware 0.01", 3);
  return p;
}

}  // namespace mkmedia
