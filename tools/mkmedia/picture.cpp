/*
 * Converts between the device's 4-bit picture values and the single BMP layout accepted here, and
 * widens those values to 8-bit grey for an image. encode_bmp appends the header fields in file
 * order and decode_bmp looks for the same fields at fixed offsets, so a change to one needs the
 * matching change in the other. decode_bmp throws at the first mismatch and reaches the pixels
 * only once header, size and palette have passed.
 */
#include "tools/mkmedia/picture.h"

#include <cstdio>
#include <string>

#include "tools/mkmedia/little_endian.h"

namespace mkmedia {

namespace {
constexpr std::uint32_t kFileHeader = 14, kInfoHeader = 40, kColours = 16;

// No bounds check here: the caller makes sure that at + 1 is inside b.
std::uint32_t get16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }
std::string colour(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", r & 0xff, g & 0xff, b & 0xff);
  return text;
}
}  // namespace

std::vector<std::uint8_t> encode_bmp(const Picture& picture) {
  std::vector<std::uint8_t> out;
  out.reserve(kFileSize);
  out.push_back('B');
  out.push_back('M');
  put32(out, kFileSize);
  put32(out, 0);  // reserved
  put32(out, kHeaderSize);
  put32(out, kInfoHeader);
  put32(out, kWidth);
  put32(out, kHeight);  // positive: bottom-up
  put16(out, 1);        // planes
  put16(out, 4);        // bits per pixel
  put32(out, 0);        // uncompressed
  put32(out, kPixelBytes);
  put32(out, 2835);  // 72 dots per inch, both ways
  put32(out, 2835);
  put32(out, kColours);
  put32(out, kColours);
  for (std::uint32_t v = 0; v < kColours; ++v) {
    const auto grey = static_cast<std::uint8_t>(17 * v);
    out.insert(out.end(), {grey, grey, grey, 0});
  }
  // Going from the last row up gives the bottom-up order. Values 3 and 12 pack to 0x3c; the mask
  // on the right pixel keeps its higher bits out of the left one's nibble.
  for (int y = kHeight - 1; y >= 0; --y)
    for (int x = 0; x < kWidth; x += 2)
      out.push_back(static_cast<std::uint8_t>((picture.at(x, y) & 15) << 4 | (picture.at(x + 1, y) & 15)));
  return out;
}

Picture decode_bmp(std::span<const std::uint8_t> b) {
  if (b.size() < 2 || b[0] != 'B' || b[1] != 'M') throw PictureError("not a BMP file (it does not start with BM)");
  // These 54 bytes cover every field read before the full size check, the last being the colour
  // count at 46 to 49.
  if (b.size() < kFileHeader + kInfoHeader)
    throw PictureError("truncated BMP: " + std::to_string(b.size()) + " bytes, too few for its headers");
  const std::uint32_t info = get32(b, 14);
  if (info != kInfoHeader)
    throw PictureError("a BMP with a " + std::to_string(info) +
                       "-byte information header; a device picture has the 40-byte one");
  // The signed reading turns a stored 0xffffff10 into -240, so a top-down file gets its own
  // message instead of a size mismatch.
  const auto width = static_cast<std::int32_t>(get32(b, 18)), height = static_cast<std::int32_t>(get32(b, 22));
  if (height < 0) throw PictureError("rows stored top-down (negative height); a device picture is stored bottom-up");
  if (width != kWidth || height != kHeight)
    throw PictureError(std::to_string(width) + "x" + std::to_string(height) + " pixels; a device picture is 320x240");
  if (const std::uint32_t planes = get16(b, 26); planes != 1)
    throw PictureError(std::to_string(planes) + " colour planes; a BMP has 1");
  if (const std::uint32_t bits = get16(b, 28); bits != 4)
    throw PictureError(std::to_string(bits) + " bits per pixel; a device picture has 4");
  if (const std::uint32_t compression = get32(b, 30); compression != 0)
    throw PictureError("compressed (method " + std::to_string(compression) + "); a device picture is uncompressed");
  // Zero in this field means the full palette for the depth, 16 at 4 bits.
  if (const std::uint32_t used = get32(b, 46); used != 0 && used != kColours)
    throw PictureError("a palette of " + std::to_string(used) + " colours; a device picture has 16");
  if (const std::uint32_t offset = get32(b, 10); offset != kHeaderSize)
    throw PictureError("pixel data at offset " + std::to_string(offset) + "; a device picture has it at 118");
  // Must precede the palette and pixel loops, which index up to byte 38517 unchecked. Longer files
  // pass, their extra bytes ignored.
  if (b.size() < kFileSize)
    throw PictureError("truncated: " + std::to_string(b.size()) + " bytes; a device picture has 38518");
  for (std::uint32_t v = 0; v < kColours; ++v) {
    const std::size_t e = kFileHeader + kInfoHeader + 4 * v;
    const std::uint32_t grey = 17 * v;
    // Entries are stored blue, green, red, hence the reversed order in the message; the fourth
    // byte is not compared.
    if (b[e] != grey || b[e + 1] != grey || b[e + 2] != grey)
      throw PictureError("palette entry " + std::to_string(v) + " is " + colour(b[e + 2], b[e + 1], b[e]) +
                         ", not the grey " + colour(grey, grey, grey) +
                         " a device picture has there (the device shows value " + std::to_string(v) + " as that grey)");
  }
  Picture p;
  const std::uint8_t* data = b.data() + kHeaderSize;
  for (int r = 0; r < kHeight; ++r)
    for (int x = 0; x < kWidth; ++x) {
      const std::uint8_t byte = data[r * (kWidth / 2) + x / 2];
      // File row 0 lands on y = 239. Pixel x = 5 comes from byte 2 of its row and, being odd,
      // takes the low nibble.
      p.at(x, kHeight - 1 - r) = x % 2 ? byte & 15 : byte >> 4;
    }
  return p;
}

greypng::Image to_image(const Picture& picture) {
  greypng::Image image{kWidth, kHeight, {}};
  image.grey.reserve(picture.value.size());
  for (std::uint8_t v : picture.value) image.grey.push_back(static_cast<std::uint8_t>(17 * (v & 15)));
  return image;
}

}  // namespace mkmedia
