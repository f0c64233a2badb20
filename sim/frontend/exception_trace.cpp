/*
 * Writes a tab-separated line for each exception entry and return the processor reports. Both
 * hooks registered by the constructor capture this object and end in line(), which adds the
 * board's time and the symbols at both addresses.
 */
#include "sim/frontend/exception_trace.h"

#include <cinttypes>

#include "sim/frontend/trace_writer.h"

namespace sim::frontend {

ExceptionTrace::ExceptionTrace(const std::string& path, Debugger& board, const ElfImage& image)
    : f_(open_output(path)), board_(board), symbols_(image) {
  board.on_exception([this](Exception e, std::uint32_t at) {
    // Register 14 is the link register, which holds the return address on exception entry.
    line("enter", exception_name(e), at, board_.cpu().mode(), board_.cpu().reg(14));
  });
  board.cpu().on_exception_return([this](std::uint32_t pc, Mode from, std::uint32_t to) {
    line("return", mode_name(from), pc, board_.cpu().mode(), to);
  });
}

ExceptionTrace::~ExceptionTrace() {
  // Cleared before the file closes, as this hook writes to it.
  board_.cpu().on_exception_return(nullptr);
  std::fclose(f_);
}

void ExceptionTrace::line(const char* event, const char* what, std::uint32_t pc, Mode mode, std::uint32_t to) {
  std::fprintf(f_, "%" PRIu64 "\t%s\t%s\t0x%08" PRIx32 "\t%s\t%s\t0x%08" PRIx32 "\t%s\n", board_.now().count(), event,
               what, pc, symbols_.at(pc).c_str(), mode_name(mode), to, symbols_.at(to).c_str());
}

}  // namespace sim::frontend
