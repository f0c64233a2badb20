/*
 * Formats register accesses as text lines and puts those the filter keeps into a file opened when
 * the writer is built and closed when it is destroyed. write() drops an unwanted access before any
 * formatting, then resolves the symbol and hands both to format_trace_line().
 */
#include "sim/frontend/trace_writer.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <stdexcept>

#include "sim/core/register_view.h"

namespace sim::frontend {

std::string format_trace_line(const TraceRecord& r, const std::string& symbol) {
  char line[192];
  const int n = std::snprintf(line, sizeof line, "%" PRIu64 "\t%c\t%u\t0x%08" PRIx32 "\t%s\t0x%08" PRIx32 "\t",
                              r.cycle.count(), r.write ? 'W' : 'R', r.width_bits, r.address, r.name, r.value);
  // The processor's access: the instruction and its function; a DMA channel's: its name.
  if (r.channel)
    std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "-\t%s", r.channel);
  else
    std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "0x%08" PRIx32 "\t%s", r.pc, symbol.c_str());
  std::string out = line;
  const Register* reg = r.device ? r.device->find(r.address - r.device->base()) : nullptr;
  // An access may start inside a register: one at the register's offset plus 1 is passed with bit
  // position 8.
  const std::string fields =
      reg ? fields_text(*reg, r.value, 8 * (r.address - r.device->base() - reg->offset), r.width_bits) : "";
  out += '\t';
  out += fields.empty() ? "-" : fields;
  return out;
}

std::FILE* open_output(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error(path + ": " + std::strerror(errno));
  return f;
}

TraceWriter::TraceWriter(const std::string& path, const ElfImage& image, TraceFilter filter)
    : f_(open_output(path)), symbols_(image), filter_(std::move(filter)) {}

TraceWriter::~TraceWriter() { std::fclose(f_); }

void TraceWriter::write(const TraceRecord& r) {
  if (!filter_.keeps(r)) return;
  // A DMA channel's access is labelled by the channel, so the symbol lookup is skipped for it.
  std::fputs(format_trace_line(r, r.channel ? std::string() : symbols_.at(r.pc)).c_str(), f_);
  std::fputc('\n', f_);
}

}  // namespace sim::frontend
