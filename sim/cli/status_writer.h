// The board's visible state at the end of a run, as JSON.
#pragma once
#include <string>

#include "sim/core/board.h"

namespace sim::cli {

std::string status_json(const BoardStatus& s);
void write_status(const std::string& path, const BoardStatus& s);  // throws std::runtime_error

}  // namespace sim::cli
