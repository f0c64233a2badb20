// Greyscale pictures in PNG files: any PNG read as 8-bit grey, and 8-bit grey written.
// The simulator's screenshots and frames and the media tool's pictures go through here.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace greypng {

// 8-bit grey, 0 black to 255 white, row by row from the top.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> grey;
  std::uint8_t at(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x]; }
};

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads any PNG (grey, palette or colour, 1 to 16 bits, with or without alpha) as 8-bit
// grey: colours by their luminance, transparent parts over white. Throws Error with a
// one-line message that names the file and what is wrong with it.
Image read(const std::string& path);

// An 8-bit greyscale PNG's bytes. Throws Error when there is no picture.
std::string encode(const Image& image);
// Writes an 8-bit greyscale PNG. Throws Error naming the file.
void write(const std::string& path, const Image& image);

}  // namespace greypng
