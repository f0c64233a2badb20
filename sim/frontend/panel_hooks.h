// A script's display steps on the board's LCD panel: whether it is on, a comparison with
// a PNG (keeping the actual picture beside it when they differ), a screenshot, and the
// text on it; and the check, when the script is loaded, of the PNGs it compares with.
#pragma once
#include <optional>
#include <string>

#include "sim/board/lcd_panel.h"
#include "sim/frontend/script_runner.h"

namespace sim::frontend {

// Hooks that read `panel` whenever a step asks (it must outlive them).
DisplayHooks panel_hooks(const LcdPanel& panel);

// The PNGs the script's `expect screen` and `wait screen` steps name (from `directory`
// unless absolute): each must be readable and a 320x240 picture in the panel's sixteen
// greys, one the panel can show. A PNG a screenshot step above writes is left to the run.
// Nothing when they are; otherwise the first step whose file is not, and why.
std::optional<ScriptError> check_screen_files(const Script& script, const std::string& directory);

}  // namespace sim::frontend
