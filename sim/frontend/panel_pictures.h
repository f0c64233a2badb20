// The LCD panel as PNG files: the screenshot at the end of a run and a file for each
// change of what the panel shows. 320×240, 8-bit grey, level 0 white (255) to 15 black
// (0) in even steps: grey = 255 − 17 × level.
#pragma once
#include <optional>
#include <string>

#include "lib/grey_png.h"
#include "sim/board/lcd_panel.h"

namespace sim::frontend {

greypng::Image panel_image(const LcdPanel::Picture& picture);
// Writes the file whole (lib/whole_file.h). Throws greypng::Error naming the file.
void write_panel_png(const std::string& path, const LcdPanel::Picture& picture);
// The PNG at `path`, a picture of the panel's size. Throws greypng::Error naming the file
// when it cannot be read or is of another size.
greypng::Image read_panel_png(const std::string& path);
// Nothing when the PNG at `path` shows exactly the picture; otherwise what differs (its
// size, or how many pixels and the first of them), or why the file could not be read.
std::optional<std::string> compare_panel_png(const std::string& path, const LcdPanel::Picture& picture);
// The same, and when the picture differs it is also written beside the PNG, as
// NAME.actual.png for NAME.png, and the message names that file too.
std::optional<std::string> check_panel_png(const std::string& path, const LcdPanel::Picture& picture);
std::string actual_png_path(const std::string& expected);

// Writes DIR/frame-SSSS.NNNNNNNNN.png for each picture shown, named with the emulated
// seconds at which it appeared (to the nanosecond, zero-padded so that the names sort by
// time; a second picture at the same instant gets "_2", and so on).
class FramesWriter {
 public:
  explicit FramesWriter(std::string dir);                        // DIR must exist; throws std::runtime_error
  void write(double seconds, const LcdPanel::Picture& picture);  // throws greypng::Error
  static std::string file_name(double seconds, int repeat = 1);
  int written() const { return written_; }

 private:
  std::string dir_;
  int written_ = 0;
  std::string last_;
  int repeat_ = 1;
};

}  // namespace sim::frontend
