/*
 * Formats register accesses as tab-separated lines and writes them to a file held open for the
 * writer's lifetime.
 */
#include "sim/cli/trace_writer.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <stdexcept>

namespace sim::cli {

std::string format_trace_line(const TraceRecord& r) {
  char line[128];
  std::snprintf(line, sizeof line, "%" PRIu64 "\t%c\t%u\t0x%08" PRIx32 "\t%s\t0x%08" PRIx32, r.cycle,
                r.write ? 'W' : 'R', r.width_bits, r.address, r.name, r.value);
  return line;
}

TraceWriter::TraceWriter(const std::string& path) : f_(std::fopen(path.c_str(), "w")) {
  // Throwing here means the destructor never runs, so fclose() is not given a null pointer.
  if (!f_) throw std::runtime_error(path + ": " + std::strerror(errno));
}

TraceWriter::~TraceWriter() { std::fclose(f_); }

void TraceWriter::write(const TraceRecord& r) {
  // The formatted line has no line end of its own.
  std::fputs(format_trace_line(r).c_str(), f_);
  std::fputc('\n', f_);
}

}  // namespace sim::cli
