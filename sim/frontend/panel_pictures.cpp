/*
 * Converts panel pictures to grey PNGs and compares them with PNGs on disk. Writing and comparing
 * both go through panel_image, so a saved picture and an expected one use the same greys.
 * check_panel_png adds a saved copy to a failed comparison, and FramesWriter names a series of
 * pictures by emulated time.
 */
#include "sim/frontend/panel_pictures.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace sim::frontend {

greypng::Image panel_image(const LcdPanel::Picture& picture) {
  greypng::Image image{LcdPanel::kWidth, LcdPanel::kHeight, {}};
  image.grey.reserve(picture.size());
  // Only the low four bits count, which keeps the result within 0 to 255: level 3 gives 255 - 51 =
  // 204.
  for (std::uint8_t level : picture) image.grey.push_back(static_cast<std::uint8_t>(255 - 17 * (level & 15)));
  return image;
}

void write_panel_png(const std::string& path, const LcdPanel::Picture& picture) {
  greypng::write(path, panel_image(picture));
}

greypng::Image read_panel_png(const std::string& path) {
  greypng::Image png = greypng::read(path);
  if (png.width != LcdPanel::kWidth || png.height != LcdPanel::kHeight)
    throw greypng::Error(path + " is " + std::to_string(png.width) + "x" + std::to_string(png.height) +
                         ", the panel 320x240");
  return png;
}

std::optional<std::string> compare_panel_png(const std::string& path, const LcdPanel::Picture& picture) {
  greypng::Image png;
  try {
    png = read_panel_png(path);
  } catch (const greypng::Error& e) {
    return e.what();
  }
  const greypng::Image shown = panel_image(picture);
  long differ = 0;
  std::size_t first = 0;
  // The counter is still 0 only at the first mismatch, so first is set once while the rest are
  // merely counted.
  for (std::size_t i = 0; i < shown.grey.size(); ++i)
    if (shown.grey[i] != png.grey[i] && differ++ == 0) first = i;
  if (!differ) return std::nullopt;
  // Pixels are stored row by row: with a width of 320, index 645 is x 5, y 2.
  const int x = static_cast<int>(first % LcdPanel::kWidth), y = static_cast<int>(first / LcdPanel::kWidth);
  return "the panel differs from " + path + " in " + std::to_string(differ) + " pixel" + (differ > 1 ? "s" : "") +
         ", the first at (" + std::to_string(x) + ", " + std::to_string(y) + "): level " +
         std::to_string(picture[first]) + " (grey " + std::to_string(shown.grey[first]) + ") where the PNG has grey " +
         std::to_string(png.grey[first]);
}

std::string actual_png_path(const std::string& expected) {
  // x.png becomes x.actual.png and a name without the ending just gains it. The size test keeps a
  // file called only .png from losing its whole name.
  const bool png = expected.size() > 4 && expected.compare(expected.size() - 4, 4, ".png") == 0;
  return (png ? expected.substr(0, expected.size() - 4) : expected) + ".actual.png";
}

std::optional<std::string> check_panel_png(const std::string& path, const LcdPanel::Picture& picture) {
  // Also holds a reason when the PNG is missing or of another size, so the actual picture is saved
  // in those cases too.
  auto differs = compare_panel_png(path, picture);
  if (!differs) return differs;
  const std::string actual = actual_png_path(path);
  try {
    write_panel_png(actual, picture);
    return *differs + "; what the panel shows is in " + actual;
  } catch (const greypng::Error& e) {
    // A failed save is added to the message instead of thrown, so the difference itself is still
    // reported.
    return *differs + "; what the panel shows could not be kept: " + e.what();
  }
}

FramesWriter::FramesWriter(std::string dir) : dir_(std::move(dir)) {
  // With an error code these queries report failure by returning false, leaving the exception
  // below as the one the caller sees.
  std::error_code ec;
  if (!std::filesystem::is_directory(dir_, ec))
    throw std::runtime_error(dir_ + ": " +
                             (std::filesystem::exists(dir_, ec) ? "not a directory" : "no such directory"));
}

std::string FramesWriter::file_name(double seconds, int repeat) {
  // Rounded to whole nanoseconds before splitting, so a carry reaches the seconds: 1.9999999999
  // becomes frame-0002.000000000.png.
  const auto nanos = static_cast<unsigned long long>(std::llround(seconds * 1e9));
  char name[80];
  if (repeat > 1)
    std::snprintf(name, sizeof name, "frame-%04llu.%09llu_%d.png", nanos / 1000000000, nanos % 1000000000, repeat);
  else
    std::snprintf(name, sizeof name, "frame-%04llu.%09llu.png", nanos / 1000000000, nanos % 1000000000);
  return name;
}

void FramesWriter::write(double seconds, const LcdPanel::Picture& picture) {
  const std::string instant = file_name(seconds);
  // Instants are equal when their names are, that is, to the nanosecond. Only the previous name is
  // remembered, so pictures must arrive in time order or a repeated instant would overwrite a
  // file.
  repeat_ = instant == last_ ? repeat_ + 1 : 1;
  last_ = instant;
  write_panel_png((std::filesystem::path(dir_) / file_name(seconds, repeat_)).string(), picture);
  // Not reached when the write throws, so only finished files are counted.
  ++written_;
}

}  // namespace sim::frontend
