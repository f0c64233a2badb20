// --coverage FILE.info: the firmware's source lines and functions a run executed, as an
// LCOV tracefile (the format lcov and genhtml read: `lcov -a` adds runs up, `genhtml`
// draws the report), from the image's line table (line_table.h) and the processor's
// execution counts (Arm7tdmi::count_executions).
//
// A line counts as often as the most executed of its instructions ran: a line whose
// instructions each ran once counts 1, a loop within one line counts its passes (the
// passes of a waiting loop the processor skipped included), and a line whose code lies
// in several stretches (a loop's test before and after its body, an inlined call)
// counts its busiest one. A function counts as often as its first instruction ran: its
// calls. The tracefile names the source files of the table that are on this machine
// (the toolchain's own libraries, built elsewhere, are not).
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "sim/board/debugger.h"
#include "sim/frontend/line_table.h"

namespace sim::frontend {

// Executions by instruction address.
using ExecutionCounts = std::unordered_map<std::uint32_t, std::uint64_t>;

// The tracefile's text; `test_name` is its TN (letters, digits and _; others become _).
std::string lcov_tracefile(const LineTable& table, const ExecutionCounts& counts, const std::string& test_name);

class Coverage {
 public:
  // Counts from now on what the board's processor executes, against the line table of
  // the image at `elf_path` (throws LineTableError naming it).
  Coverage(Debugger& board, const std::string& elf_path);
  ~Coverage();
  Coverage(const Coverage&) = delete;
  Coverage& operator=(const Coverage&) = delete;

  const LineTable& table() const { return table_; }
  // The executions so far.
  const ExecutionCounts& counts();
  // Writes the tracefile whole, its test name the file's own name (throws
  // std::runtime_error naming the file).
  void write(const std::string& path);

 private:
  Cpu& cpu_;
  LineTable table_;
  ExecutionCounts counts_;
};

}  // namespace sim::frontend
