// Writes every device register access as a tab-separated line: emulated cycle, R or
// W, width in bits, address, register name (or -), value, the accessing instruction's
// address and its function and offset (or -), and the value by field as the register's
// table names them (sim/core/register_view.h; - for a register without fields), for
// the accesses the filter keeps.
#pragma once
#include <cstdio>
#include <string>

#include "sim/frontend/symbol_names.h"
#include "sim/frontend/trace_filter.h"
#include "sim/core/bus.h"

namespace sim::frontend {

class TraceWriter {
 public:
  TraceWriter(const std::string& path, const ElfImage& image, TraceFilter filter);  // throws std::runtime_error
  ~TraceWriter();
  void write(const TraceRecord& r);
  void flush() { std::fflush(f_); }

 private:
  std::FILE* f_;
  SymbolNames symbols_;
  TraceFilter filter_;
};

std::string format_trace_line(const TraceRecord& r, const std::string& symbol);

// A file the simulator writes as it runs, opened at once so that a path that cannot be
// written fails before the run (throws std::runtime_error naming it). Its lines are
// buffered: the run flushes it once a host second and closes it at the end.
std::FILE* open_output(const std::string& path);

}  // namespace sim::frontend
