// A script's display steps on the board's LCD panel: whether it is on, a comparison with
// a PNG (keeping the actual picture beside it when they differ), a screenshot, and the
// text on it.
#pragma once
#include "sim/board/lcd_panel.h"
#include "sim/cli/script_runner.h"

namespace sim::cli {

// Hooks that read `panel` whenever a step asks (it must outlive them).
DisplayHooks panel_hooks(const LcdPanel& panel);

}  // namespace sim::cli
