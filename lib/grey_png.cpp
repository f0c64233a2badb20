/*
 * Reads and writes 8-bit grey PNG pictures through libpng's simplified API. read checks the
 * signature, then has libpng convert the pixels to grey; encode compresses to memory, and write
 * stores that result in a file. Failures are thrown as Error.
 */
#include "lib/grey_png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace greypng {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open(const std::string& path, const char* mode) {
  File f(std::fopen(path.c_str(), mode));
  if (!f) throw Error(path + ": " + std::strerror(errno));
  return f;
}
}  // namespace

Image read(const std::string& path) {
  File f = open(path, "rb");
  png_byte signature[8];
  if (std::fread(signature, 1, sizeof signature, f.get()) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0)
    throw Error(path + ": not a PNG file");
  // libpng expects to read the signature again from the start.
  std::rewind(f.get());

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&png, f.get())) throw Error(path + ": " + png.message);
  // Must be set before PNG_IMAGE_SIZE, which takes the bytes per pixel from it: 320x240 in grey
  // needs 76800 bytes.
  png.format = PNG_FORMAT_GRAY;
  Image out;
  out.width = static_cast<int>(png.width);
  out.height = static_cast<int>(png.height);
  out.grey.resize(PNG_IMAGE_SIZE(png));
  // The output has no alpha channel, so transparent pixels are blended onto this white.
  const png_color white{255, 255, 255};
  if (!png_image_finish_read(&png, &white, out.grey.data(), 0, nullptr)) {
    const std::string message = png.message;
    png_image_free(&png);
    throw Error(path + ": " + message);
  }
  return out;
}

std::string encode(const Image& image) {
  // libpng reads width x height bytes whatever the vector holds, so a 3x2 picture must have
  // exactly 6.
  if (image.width <= 0 || image.height <= 0 ||
      image.grey.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    throw Error("no picture to write");
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // With no buffer this pass only computes the size; the second call fills a string that long.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.grey.data(), 0, nullptr)) throw Error(png.message);
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.grey.data(), 0, nullptr)) throw Error(png.message);
  bytes.resize(size);
  return bytes;
}

void write(const std::string& path, const Image& image) {
  std::string bytes;
  try {
    // Encoding comes before opening, because "wb" empties an existing file and a refused picture
    // should not cost it.
    bytes = encode(image);
  } catch (const Error& e) {
    throw Error(path + ": " + e.what());
  }
  File f = open(path, "wb");
  // Flushing here brings out a late write error, such as a full disk; FileCloser ignores what
  // fclose returns.
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0 ||
      std::ferror(f.get()))
    throw Error(path + ": write failed");
}

}  // namespace greypng
