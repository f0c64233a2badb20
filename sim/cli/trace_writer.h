// Writes every device register access as a tab-separated line: emulated cycle, R or
// W, width in bits, address, register name (or -), value.
#pragma once
#include <cstdio>
#include <string>

#include "sim/core/bus.h"

namespace sim::cli {

class TraceWriter {
 public:
  explicit TraceWriter(const std::string& path);  // throws std::runtime_error
  ~TraceWriter();
  void write(const TraceRecord& r);

 private:
  std::FILE* f_;
};

std::string format_trace_line(const TraceRecord& r);

}  // namespace sim::cli
