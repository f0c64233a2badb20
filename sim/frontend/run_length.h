// --for SECONDS: how long a run lasts in emulated time, as picoseconds. A number of
// seconds above 0, at most kMaxRunSeconds (about 208 days; the picoseconds of much more
// would not fit in the clock's 64 bits).
#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "sim/core/types.h"

namespace sim::frontend {

inline constexpr double kMaxRunSeconds = 18'000'000;

// The picoseconds, or why the text is not a run length (a sentence, without the option).
std::variant<Picos, std::string> parse_run_length(const std::string& text);

}  // namespace sim::frontend
