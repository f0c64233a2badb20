/*
 * Joins the processor's execution counts with the image's line table and writes the result as LCOV
 * text. Coverage switches counting on for its own lifetime and fetches the counts when asked;
 * lcov_tracefile then groups functions and lines by source file and writes one record for each
 * file found on this machine. The processor must outlive the Coverage object, whose destructor
 * switches counting off.
 */
#include "sim/frontend/coverage.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <vector>

#include "lib/whole_file.h"
#include "sim/cpu/arm7tdmi.h"

namespace sim::frontend {

std::string lcov_tracefile(const LineTable& table, const ExecutionCounts& counts, const std::string& test_name) {
  // Ordered by address, so that busiest can start at a range's first counted instruction and stop
  // at its end, which is exclusive. Instructions that ran 1, 10 and 1 times give 10, not 12.
  const std::map<std::uint32_t, std::uint64_t> by_address(counts.begin(), counts.end());
  auto busiest = [&](const LineTable::Line& line) {
    std::uint64_t most = 0;
    for (const LineTable::Range& r : line.ranges)
      for (auto it = by_address.lower_bound(r.begin); it != by_address.end() && it->first < r.end; ++it)
        most = std::max(most, it->second);
    return most;
  };
  // Indexed by the table's file number; the pointers lead into `table`, which is not changed here.
  std::vector<std::vector<const LineTable::Function*>> functions(table.files().size());
  for (const LineTable::Function& f : table.functions())
    if (f.file != LineTable::kNoFile) functions[f.file].push_back(&f);
  std::vector<std::vector<const LineTable::Line*>> lines(table.files().size());
  for (const LineTable::Line& l : table.lines()) lines[l.file].push_back(&l);

  std::string name = test_name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
  std::string out = "TN:" + name + "\n";
  for (std::uint32_t file = 0; file < table.files().size(); ++file) {
    const std::string& path = table.files()[file];
    // The error code keeps a path that cannot be examined from throwing: its file is left out.
    std::error_code ignored;
    if (!std::filesystem::path(path).is_absolute() || !std::filesystem::is_regular_file(path, ignored)) continue;
    out += "SF:" + path + "\n";
    // A stable sort keeps functions that start on the same line in the table's order.
    std::stable_sort(functions[file].begin(), functions[file].end(),
                     [](const LineTable::Function* a, const LineTable::Function* b) { return a->line < b->line; });
    for (const LineTable::Function* f : functions[file]) out += "FN:" + std::to_string(f->line) + "," + f->name + "\n";
    int hit = 0;
    for (const LineTable::Function* f : functions[file]) {
      const auto it = counts.find(f->range.begin);
      // A function whose first instruction has no count is still listed, with 0 calls.
      const std::uint64_t calls = it == counts.end() ? 0 : it->second;
      hit += calls != 0;
      out += "FNDA:" + std::to_string(calls) + "," + f->name + "\n";
    }
    out += "FNF:" + std::to_string(functions[file].size()) + "\nFNH:" + std::to_string(hit) + "\n";
    hit = 0;
    for (const LineTable::Line* l : lines[file]) {
      const std::uint64_t n = busiest(*l);
      hit += n != 0;
      out += "DA:" + std::to_string(l->line) + "," + std::to_string(n) + "\n";
    }
    out += "LF:" + std::to_string(lines[file].size()) + "\nLH:" + std::to_string(hit) + "\nend_of_record\n";
  }
  return out;
}

Coverage::Coverage(Debugger& board, const std::string& elf_path)
    : cpu_(board.cpu()), table_(LineTable::load(elf_path)) {
  // Counting starts only after the line table has loaded, so an image that fails to load leaves
  // the processor as it was.
  cpu_.count_executions(true);
}

Coverage::~Coverage() { cpu_.count_executions(false); }

const ExecutionCounts& Coverage::counts() {
  cpu_.take_execution_counts(counts_);
  return counts_;
}

void Coverage::write(const std::string& path) {
  // The stem drops directory and extension: "out/boot-test.info" gives "boot-test", written as
  // TN:boot_test.
  wholefile::write(path, lcov_tracefile(table_, counts(), std::filesystem::path(path).stem().string()));
}

}  // namespace sim::frontend
