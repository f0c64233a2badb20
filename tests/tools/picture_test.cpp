// mkmedia's device picture format: the BMP it writes, and what it refuses to read.
#include "tools/mkmedia/picture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace {

using mkmedia::Picture;

// The x * y term makes neighbouring rows and columns differ by changing amounts, so swapped pixels
// or rows in the wrong order show up. The remainder keeps each value within the sixteen greys: (1,
// 0) is 5, (0, 1) is 3 and (1, 1) is 9.
Picture pattern() {
  Picture p;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) p.at(x, y) = static_cast<std::uint8_t>((x * 5 + y * 3 + x * y) % 16);
  return p;
}
// Reads four bytes, lowest first, without a bounds check: at + 3 must lie inside the vector. The
// top byte is widened to unsigned before its shift because a value of 0x80 or more moved up 24
// bits does not fit an int.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// A fixture that cannot be opened comes back as an empty vector, so the failure appears where the
// bytes are used, not here.
std::vector<std::uint8_t> fixture(const char* name) {
  std::ifstream f(std::string(FIXTURES_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(DevicePicture, EncodesA4BitBottomUpBmpWithALinearGreyPalette) {
  const Picture p = pattern();
  const auto b = mkmedia::encode_bmp(p);
  // 14 bytes of file header, 40 of information header and 16 palette entries of 4 bytes make 118;
  // 240 rows of 160 bytes add 38400.
  ASSERT_EQ(b.size(), 38518u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  struct Field {
    std::size_t at;
    std::uint32_t value;
  };
  // In order: file size, offset of the pixels, size of the information header, width, height,
  // compression and size of the pixel data. The positive height is what marks the rows as
  // bottom-up.
  for (Field f : {Field{2, 38518}, {10, 118}, {14, 40}, {18, 320}, {22, 240}, {30, 0}, {34, 38400}})
    EXPECT_EQ(le32(b, f.at), f.value) << "field at " << f.at;
  EXPECT_EQ(b[26] | b[27] << 8, 1) << "planes";
  EXPECT_EQ(b[28] | b[29] << 8, 4) << "bits per pixel";
  // Steps of 17 spread sixteen levels evenly from 0 to 255. The three colour bytes of an entry are
  // compared; its fourth byte is not.
  for (int v = 0; v < 16; ++v)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(b[54 + 4 * v + c], 17 * v) << "palette " << v;
  // File row r holds picture row 239 - r, and the left pixel of each pair sits in the high four
  // bits. 320 pixels at two a byte give 160 bytes, already a multiple of four, so the rows need no
  // BMP padding.
  for (int r = 0; r < 240; ++r)
    for (int byte = 0; byte < 160; ++byte)
      ASSERT_EQ(b[118 + 160 * r + byte], p.at(2 * byte, 239 - r) << 4 | p.at(2 * byte + 1, 239 - r))
          << "row " << r << " byte " << byte;
  EXPECT_EQ(mkmedia::decode_bmp(b), p);
}

// ImageMagick wrote the BMP and decoded it to the PNG: both readings agree, and what
// mkmedia writes of that picture is ImageMagick's file byte for byte from the palette on.
TEST(DevicePicture, ReadsAPictureAnotherToolWroteAsThatToolDoes) {
  const auto bmp = fixture("sixteen_greys.bmp");
  const Picture p = mkmedia::decode_bmp(bmp);
  const greypng::Image png = greypng::read(std::string(FIXTURES_DIR) + "/sixteen_greys.png");
  EXPECT_EQ(mkmedia::to_image(p).grey, png.grey);
  // The bottom left corner is the first pixel stored in the file, so these two values pin both the
  // row order and which half of a byte comes first.
  EXPECT_EQ(p.at(0, 239), 0);
  EXPECT_EQ(p.at(1, 239), 15);
  const auto again = mkmedia::encode_bmp(p);
  // The comparison starts at 54, past both headers, where two writers may differ in fields that do
  // not change the picture. It runs for the length of the new file, so the fixture must be at
  // least as long.
  EXPECT_TRUE(std::equal(again.begin() + 54, again.end(), bmp.begin() + 54));
}

TEST(DevicePicture, RefusesWhatIsNotADevicePictureAndSaysWhy) {
  struct Case {
    std::function<void(std::vector<std::uint8_t>&)> spoil;
    const char* says;
  };
  auto set32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> 8 * i);
  };
  auto set16 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  // Each case damages one thing in a good file and expects a part of the message that names it.
  // Palette entry 3 is 17 * 3 = 0x33 in each colour; BMP stores blue, green, red, so changing byte
  // 2 of the entry alters the red and the message reads #403333.
  const Case cases[] = {
      {[](auto& b) { b[0] = 0x89; }, "not a BMP file"},
      {[](auto& b) { b.resize(40); }, "too few for its headers"},
      {[&](auto& b) { set32(b, 14, 108); }, "108-byte information header"},
      {[&](auto& b) { set32(b, 18, 640); }, "640x240 pixels"},
      {[&](auto& b) { set32(b, 22, 200); }, "320x200 pixels"},
      {[&](auto& b) { set32(b, 22, static_cast<std::uint32_t>(-240)); }, "top-down"},
      {[&](auto& b) { set16(b, 26, 2); }, "2 colour planes"},
      {[&](auto& b) { set16(b, 28, 8); }, "8 bits per pixel"},
      {[&](auto& b) { set32(b, 30, 2); }, "compressed (method 2)"},
      {[&](auto& b) { set32(b, 46, 2); }, "a palette of 2 colours"},
      {[&](auto& b) { set32(b, 10, 122); }, "pixel data at offset 122"},
      {[](auto& b) { b.pop_back(); }, "truncated: 38517 bytes"},
      {[](auto& b) { b[54 + 4 * 3 + 2] = 0x40; }, "palette entry 3 is #403333, not the grey #333333"},
      {[](auto& b) {  // the palette upside down: 0 white to 15 black
         // Entry v becomes 255 - 17 * v, from 255 down to 0. No entry keeps its right value, and
         // the message is expected to name the first.
         for (int v = 0; v < 16; ++v)
           for (int c = 0; c < 3; ++c)
             b[54 + 4 * static_cast<std::size_t>(v) + static_cast<std::size_t>(c)] =
                 static_cast<std::uint8_t>(255 - 17 * v);
       },
       "palette entry 0 is #ffffff"},
  };
  const auto good = mkmedia::encode_bmp(pattern());
  for (const Case& c : cases) {
    // A fresh copy for each case, so that the damage of one does not carry over and hide the
    // reason expected of the next.
    auto b = good;
    c.spoil(b);
    try {
      // Returning without an exception is itself a failure, reported with the text that was
      // expected. An exception of another type is not caught below and fails the test too.
      mkmedia::decode_bmp(b);
      ADD_FAILURE() << "accepted; expected: " << c.says;
    } catch (const mkmedia::PictureError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  auto longer = good;
  longer.push_back(0);  // bytes after the picture are not the device's business
  EXPECT_EQ(mkmedia::decode_bmp(longer), pattern());
}

}  // namespace
