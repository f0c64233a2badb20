#include "sim/frontend/screen_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "lib/device_font.h"

namespace sim::frontend {

namespace {
constexpr int W = LcdPanel::kWidth, H = LcdPanel::kHeight;

// A glyph's sixteen row bytes (bit 7 the leftmost column), as two words.
struct Key {
  std::uint64_t top = 0, bottom = 0;
  bool operator==(const Key&) const = default;
  void set_row(int r, std::uint8_t bits) { (r < 8 ? top : bottom) |= std::uint64_t{bits} << (8 * (r % 8)); }
  std::uint8_t row(int r) const { return static_cast<std::uint8_t>((r < 8 ? top : bottom) >> (8 * (r % 8))); }
};
struct KeyHash {
  std::size_t operator()(const Key& k) const {
    return std::hash<std::uint64_t>()(k.top * 0x9e3779b97f4a7c15ULL ^ k.bottom);
  }
};

// The glyphs that show something; where two codes share a glyph, the first of
// printable ASCII, then ñ (0xf1), then the rest.
const std::unordered_map<Key, unsigned char, KeyHash>& glyphs() {
  static const auto table = [] {
    std::unordered_map<Key, unsigned char, KeyHash> t;
    std::vector<int> order;
    for (int c = 0x21; c < 0x7f; ++c) order.push_back(c);
    order.push_back(0xf1);
    for (int c = 0; c < 256; ++c)
      if ((c < 0x21 || c >= 0x7f) && c != 0xf1) order.push_back(c);
    for (int c : order) {
      Key k;
      for (int r = 0; r < 16; ++r) k.set_row(r, font[c * 16 + r]);
      if (k != Key{}) t.try_emplace(k, static_cast<unsigned char>(c));
    }
    return t;
  }();
  return table;
}

// Rows 0, 14 and 15 of every glyph are empty: a quick test before a lookup.
bool could_be_glyph(const Key& k) { return k != Key{} && k.row(0) == 0 && k.row(14) == 0 && k.row(15) == 0; }

class Finder {
 public:
  // For each pixel, which of the eight pixels from it rightwards (one apart, or two
  // apart for the double size) are not white, bit 7 the leftmost.
  explicit Finder(const LcdPanel::Picture& p) : p_(p) {
    for (int scale = 1; scale <= 2; ++scale) {
      std::vector<std::uint8_t>& bits = ink_[scale - 1];
      bits.assign(static_cast<std::size_t>(W * H), 0);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x + 8 * scale <= W; ++x) {
          std::uint8_t b = 0;
          for (int c = 0; c < 8; ++c)
            if (at(x + scale * c, y)) b |= static_cast<std::uint8_t>(0x80 >> c);
          bits[static_cast<std::size_t>(y * W + x)] = b;
        }
    }
  }

  std::uint8_t at(int x, int y) const { return p_[static_cast<std::size_t>(y * W + x)]; }

  // The glyph whose cell, at `scale`, is exactly what the panel shows at (x, y).
  bool match(int x, int y, int scale, ScreenChar& out) const {
    const std::vector<std::uint8_t>& bits = ink_[scale - 1];
    auto row = [&](int r) { return bits[static_cast<std::size_t>((y + scale * r) * W + x)]; };
    if (row(0) || row(14) || row(15)) return false;
    Key k;
    for (int r = 1; r < 14; ++r) k.set_row(r, row(r));
    if (!could_be_glyph(k)) return false;
    const auto& table = glyphs();
    const auto it = table.find(k);
    if (it == table.end()) return false;
    // The whole cell: the glyph's pixels in one grey, every other pixel white.
    std::uint8_t level = 0;
    for (int r = 0; r < 16 * scale; ++r)
      for (int c = 0; c < 8 * scale; ++c) {
        const bool ink = k.row(r / scale) & (0x80 >> (c / scale));
        const std::uint8_t v = at(x + c, y + r);
        if (!ink) {
          if (v) return false;
        } else if (!level) {
          level = v;
        } else if (v != level) {
          return false;
        }
      }
    out = {x, y, scale, it->second, level};
    return true;
  }

 private:
  const LcdPanel::Picture& p_;
  std::vector<std::uint8_t> ink_[2];
};

bool overlap(const ScreenChar& a, const ScreenChar& b) {
  return a.x < b.x + 8 * b.scale && b.x < a.x + 8 * a.scale && a.y < b.y + 16 * b.scale && b.y < a.y + 16 * a.scale;
}

std::string line_text(const std::vector<ScreenChar>& chars) {
  std::string s;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i) {
      const int pitch = 8 * chars[i].scale, gap = chars[i].x - (chars[i - 1].x + pitch);
      if (gap > 0) s.append(static_cast<std::size_t>(std::lround(static_cast<double>(gap) / pitch)), ' ');
    }
    s += utf8_of(chars[i].code);
  }
  return s;
}
}  // namespace

std::string utf8_of(unsigned char code) {
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  return {static_cast<char>(0xc0 | code >> 6), static_cast<char>(0x80 | (code & 0x3f))};
}

std::vector<ScreenChar> find_characters(const LcdPanel::Picture& picture) {
  const Finder f(picture);
  // Every exact cell, then grouped by top row and size.
  std::map<std::pair<int, int>, std::vector<ScreenChar>> rows;  // (scale, y)
  for (int scale = 1; scale <= 2; ++scale)
    for (int y = 0; y + 16 * scale <= H; ++y)
      for (int x = 0; x + 8 * scale <= W; ++x) {
        ScreenChar c;
        if (f.match(x, y, scale, c)) rows[{scale, y}].push_back(c);
      }
  // The rows with the most characters first; a cell that overlaps one already taken is
  // a glyph seen inside or beside real ones, and left out.
  std::vector<const std::vector<ScreenChar>*> order;
  for (const auto& [key, chars] : rows) order.push_back(&chars);
  std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->size() > b->size(); });
  std::vector<ScreenChar> taken;
  for (const auto* chars : order)
    for (const ScreenChar& c : *chars)
      if (std::none_of(taken.begin(), taken.end(), [&](const ScreenChar& t) { return overlap(c, t); }))
        taken.push_back(c);
  std::sort(taken.begin(), taken.end(), [](const ScreenChar& a, const ScreenChar& b) {
    return std::tie(a.y, a.scale, a.x) < std::tie(b.y, b.scale, b.x);
  });
  return taken;
}

std::vector<TextLine> text_lines(const LcdPanel::Picture& picture) {
  std::vector<TextLine> lines;
  for (const ScreenChar& c : find_characters(picture)) {
    if (lines.empty() || lines.back().y != c.y || lines.back().scale != c.scale)
      lines.push_back({c.x, c.y, c.scale, {}, {}});
    lines.back().chars.push_back(c);
  }
  for (TextLine& l : lines) l.text = line_text(l.chars);
  return lines;
}

std::vector<std::string> screen_text(const LcdPanel::Picture& picture) {
  std::vector<std::string> out;
  for (const TextLine& l : text_lines(picture)) out.push_back(l.text);
  return out;
}

}  // namespace sim::frontend
