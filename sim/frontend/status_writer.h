// The board's visible state as JSON: the --status file, written as the run goes and at its
// end, and the page's messages.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "sim/board/status.h"

namespace sim::frontend {

// `s` as a JSON string, quoted and escaped.
std::string json_string(const std::string& s);
// `screen_text`: the lines of text on the panel (see screen_text.h), shown with the
// display as "text" when given.
using ScreenText = std::optional<std::vector<std::string>>;
// `final`, when given, is shown after the seconds: whether the run has ended. `bundle`,
// when given, is the failure bundle the run left (failure_bundle.h).
std::string status_json(const BoardStatus& s, const ScreenText& screen_text = std::nullopt,
                        std::optional<bool> final = std::nullopt, const std::optional<std::string>& bundle = {});
// Writes the file whole (lib/whole_file.h). Throws std::runtime_error naming it.
void write_status(const std::string& path, const BoardStatus& s, const ScreenText& screen_text, bool final,
                  const std::optional<std::string>& bundle = {});

}  // namespace sim::frontend
