/*
 * Counts reports by key, drops the excess and sends the rest, timed if a time source is set, to
 * the sink or standard error.
 */
#include "sim/core/diagnostics.h"

#include <cinttypes>

namespace sim {

std::string hex32(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08" PRIx32, v);
  return buf;
}

void Diagnostics::report(const std::string& key, const std::string& message) {
  const int n = ++seen_[key];
  ++total_;
  // With a limit of 8, reports 1 to 8 go out as they are, the ninth carries the notice, and later
  // ones only raise the counts.
  if (n > kRepeatLimit + 1) return;
  std::string line;
  if (seconds_) {
    char t[32];
    std::snprintf(t, sizeof t, "[%.6f s] ", seconds_());
    line = t;
  }
  line += n <= kRepeatLimit ? message : message + " (repeated; further reports of this are dropped)";
  if (sink_)
    sink_(line);
  else
    std::fprintf(stderr, "s3cev40-sim: %s\n", line.c_str());
}

}  // namespace sim
