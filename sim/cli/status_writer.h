// The board's visible state at the end of a run, as JSON.
#pragma once
#include <string>
#include <vector>

#include "sim/core/board.h"

namespace sim::cli {

// `screen_text`: the lines of text on the panel (see screen_text.h), shown with the display.
std::string status_json(const BoardStatus& s, const std::vector<std::string>& screen_text = {});
// Throws std::runtime_error.
void write_status(const std::string& path, const BoardStatus& s, const std::vector<std::string>& screen_text = {});

}  // namespace sim::cli
