// The board's visible state at the end of a run, as JSON.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "sim/board/s3cev40.h"

namespace sim::cli {

// `screen_text`: the lines of text on the panel (see screen_text.h), shown with the
// display as "text" when given.
using ScreenText = std::optional<std::vector<std::string>>;
std::string status_json(const BoardStatus& s, const ScreenText& screen_text = std::nullopt);
// Throws std::runtime_error.
void write_status(const std::string& path, const BoardStatus& s, const ScreenText& screen_text = std::nullopt);

}  // namespace sim::cli
