/*
 * Converts between PNG bytes and 8-bit grey pixels through libpng's simplified interface. read()
 * loads the file under a size limit and hands the bytes to decode(). write() encodes the whole
 * picture in memory before it touches the file, so a picture that cannot be encoded writes
 * nothing. Errors of the file helpers are rethrown as this namespace's Error.
 */
#include "lib/grey_png.h"

#include "lib/input_file.h"
#include "lib/whole_file.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

namespace greypng {

namespace {
constexpr std::size_t kMaxFileBytes = 256u << 20;

// libpng's refusal of a file as a sentence about it. Its simplified reader says "read
// beyond end of data" of a file cut anywhere after the signature, "Not enough image
// data" of one cut inside its rows.
constexpr const char* kCut = "the PNG ends before its last row (truncated?)";
std::string refusal(const char* message) {
  const std::string m = message;
  if (m.find("beyond end of data") != std::string::npos || m.find("Not enough image data") != std::string::npos)
    return kCut;
  return "a damaged PNG (libpng: " + m + ")";
}
}  // namespace

Image read(const std::string& path) {
  try {
    return decode(inputfile::read(path, kMaxFileBytes), path);
  } catch (const inputfile::Error& e) {
    throw Error(e.what());
  }
}

Image decode(const std::vector<std::uint8_t>& bytes, const std::string& source) {
  if (bytes.empty()) throw Error(source + ": an empty file, not a PNG");
  // Comparing as many signature bytes as there are tells a cut PNG from another kind of file: four
  // matching bytes are reported as truncated, four others as not a PNG.
  const std::size_t signature = std::min<std::size_t>(bytes.size(), 8);
  if (png_sig_cmp(bytes.data(), 0, signature) != 0) throw Error(source + ": not a PNG file");
  if (signature < 8) throw Error(source + ": " + kCut);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    throw Error(source + ": " + refusal(png.message));
  // Checked from the header before any pixels are allocated, with the product taken in 64 bits so
  // that large sides cannot wrap it.
  if (static_cast<std::uint64_t>(png.width) * png.height > kMaxPixels) {
    png_image_free(&png);
    throw Error(source + ": " + std::to_string(png.width) + "x" + std::to_string(png.height) +
                " pixels, more than the " + std::to_string(kMaxPixels) + " a picture may have");
  }
  png.format = PNG_FORMAT_GRAY;
  Image out;
  out.width = static_cast<int>(png.width);
  out.height = static_cast<int>(png.height);
  out.grey.resize(PNG_IMAGE_SIZE(png));
  // The background that transparent pixels are blended over, since the grey output has no alpha.
  const png_color white{255, 255, 255};
  if (!png_image_finish_read(&png, &white, out.grey.data(), 0, nullptr)) {
    const std::string message = png.message;
    png_image_free(&png);
    throw Error(source + ": " + refusal(message.c_str()));
  }
  return out;
}

std::string encode(const Image& image) {
  // libpng is given just a pointer, so the buffer must hold exactly width times height bytes or it
  // would read past the end.
  if (image.width <= 0 || image.height <= 0 ||
      image.grey.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    throw Error("no picture to write");
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // With no buffer this call only works out the size; the second call writes the bytes and sets
  // size to what it used.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.grey.data(), 0, nullptr)) throw Error(png.message);
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.grey.data(), 0, nullptr)) throw Error(png.message);
  bytes.resize(size);
  return bytes;
}

void write(const std::string& path, const Image& image) {
  std::string bytes;
  try {
    bytes = encode(image);
  } catch (const Error& e) {
    // encode() does not know the path, so it is added here.
    throw Error(path + ": " + e.what());
  }
  try {
    wholefile::write(path, bytes);
  } catch (const std::runtime_error& e) {
    throw Error(e.what());
  }
}

}  // namespace greypng
