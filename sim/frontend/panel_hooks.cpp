/*
 * Connects a script's display steps to the LCD panel and checks the PNG files they name before the
 * run. The hooks fetch the panel's picture anew at each call, while the check works from the
 * script and the files alone.
 */
#include "sim/frontend/panel_hooks.h"

#include <filesystem>
#include <set>

#include "sim/frontend/panel_pictures.h"
#include "sim/frontend/screen_text.h"

namespace sim::frontend {

DisplayHooks panel_hooks(const LcdPanel& panel) {
  // The two comparisons differ on purpose: the first explains a mismatch and saves the actual
  // picture, the second only answers yes or no and writes nothing. For the second, an unreadable
  // PNG simply counts as no match.
  return {[&panel] { return panel.on(); },
          [&panel](const std::string& png) { return check_panel_png(png, panel.picture()); },
          [&panel](const std::string& png) { return !compare_panel_png(png, panel.picture()); },
          [&panel](const std::string& png) -> std::optional<std::string> {
            try {
              write_panel_png(png, panel.picture());
              return std::nullopt;
            } catch (const std::exception& e) {
              return e.what();
            }
          },
          [&panel] { return screen_text(panel.picture()); }};
}

namespace {

namespace fs = std::filesystem;

// Why the PNG at `path` is no picture the panel can show; nothing when it is one.
std::optional<std::string> not_a_panel_picture(const std::string& path) {
  // A grey is valid when its distance from 255 is a multiple of 17: 238 is 17 away and passes, 240
  // is 15 away and is refused.
  greypng::Image png;
  try {
    png = read_panel_png(path);
  } catch (const greypng::Error& e) {
    return e.what();
  }
  // Level n is grey 255 - 17n (panel_image).
  for (std::size_t i = 0; i < png.grey.size(); ++i)
    if ((255 - png.grey[i]) % 17 != 0)
      return path + " has grey " + std::to_string(png.grey[i]) + " at (" + std::to_string(i % LcdPanel::kWidth) + ", " +
             std::to_string(i / LcdPanel::kWidth) +
             "), which the panel cannot show: its sixteen greys are 255, 238, 221 ... 17, 0";
  return std::nullopt;
}

}  // namespace

std::optional<ScriptError> check_screen_files(const Script& script, const std::string& directory) {
  // Normalised as text, so that a/../x.png and x.png count as the same file even when it does not
  // exist yet.
  const auto file = [&](const std::string& name) { return fs::path(script_path(directory, name)).lexically_normal(); };
  std::set<fs::path> shots;  // written by the screenshot steps above: compared as the run finds them
  for (const Step& st : script.steps) {
    const std::string* png = nullptr;
    // Filled in step order, so a screenshot excuses only the comparisons after it; one before it
    // still needs the file on disk.
    if (const auto* shot = std::get_if<step::Screenshot>(&st.action)) shots.insert(file(shot->png));
    if (const auto* e = std::get_if<step::ExpectScreen>(&st.action)) png = &e->png;
    if (const auto* w = std::get_if<step::WaitScreen>(&st.action)) png = &w->png;
    if (!png || shots.contains(file(*png))) continue;
    if (const auto why = not_a_panel_picture(script_path(directory, *png)))
      return ScriptError{st.line, st.text + ": " + *why};
  }
  return std::nullopt;
}

}  // namespace sim::frontend
