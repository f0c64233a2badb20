/*
 * Wraps one panel in four callbacks that hold it by reference and ask it afresh at each call, so a
 * step sees the panel as it is at that moment.
 */
#include "sim/cli/panel_hooks.h"

#include "sim/cli/panel_pictures.h"
#include "sim/cli/screen_text.h"

namespace sim::cli {

DisplayHooks panel_hooks(const LcdPanel& panel) {
  return {[&panel] { return panel.on(); },
          [&panel](const std::string& png) { return check_panel_png(png, panel.picture()); },
          [&panel](const std::string& png) -> std::optional<std::string> {
            // A failed write comes back as a message instead of ending the script step with an
            // exception.
            try {
              write_panel_png(png, panel.picture());
              return std::nullopt;
            } catch (const std::exception& e) {
              return e.what();
            }
          },
          [&panel] { return screen_text(panel.picture()); }};
}

}  // namespace sim::cli
