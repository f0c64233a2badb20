/*
 * Checks a run length given as text and converts it to whole picoseconds, or says in a sentence
 * why it is refused.
 */
#include "sim/frontend/run_length.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace sim::frontend {

std::variant<Picos, std::string> parse_run_length(const std::string& text) {
  const std::string quoted = "'" + text + "'";
  char* end = nullptr;
  errno = 0;
  const double seconds = text.empty() ? NAN : std::strtod(text.c_str(), &end);
  // The empty test comes first because end is still null then. strtod skips leading blanks, so "
  // 5" needs its own refusal.
  if (text.empty() || *end != '\0' || std::isnan(seconds) || std::isspace(static_cast<unsigned char>(text[0])))
    return quoted + " is not a number of seconds";
  if (seconds <= 0) return quoted + " is not a length of time: give a number of seconds above 0";
  if (std::isinf(seconds) || seconds > kMaxRunSeconds)
    return quoted + " is more than the 18000000 seconds (208 days) the emulated clock can count";
  const auto picos = static_cast<std::uint64_t>(std::llround(seconds * kPicosPerSecondAsDouble));
  // 4e-13 rounds to 0 picoseconds and is refused; 6e-13 rounds to 1.
  if (picos == 0) return quoted + " is shorter than a picosecond, the emulated clock's step";
  return Picos(picos);
}

}  // namespace sim::frontend
