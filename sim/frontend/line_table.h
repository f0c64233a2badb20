// The firmware's source lines and functions by code address, read from an ELF file: its
// DWARF line table (through elfutils' libdw) and its function symbols.
//
//   const LineTable table = LineTable::load("build/firmware/proyecto.elf");
//   if (const LineTable::Line* l = table.find(pc)) std::printf("%s:%d\n", table.file(*l).c_str(), l->line);
//
// A line is one (file, line) pair of the table with the address ranges its instructions
// occupy: a line of C++ often owns several (a loop's test before and after its body, an
// inlined function's body at each call). Addresses the table gives line 0 (code the
// compiler made up) belong to no line.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim::frontend {

struct LineTableError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class LineTable {
 public:
  struct Range {
    std::uint32_t begin, end;  // [begin, end)
  };
  struct Line {
    std::uint32_t file;         // index into files()
    int line;                   // 1-based
    std::vector<Range> ranges;  // in address order, none touching the next
  };
  struct Function {
    std::string name;    // the symbol's (mangled) name
    std::string pretty;  // demangled ("menu::draw(int)"), or the name
    std::uint32_t file;  // of its first instruction's line (index into files()), or kNoFile
    int line;            // that line (0: no line holds its first instruction)
    Range range;         // its code
  };

  static constexpr std::uint32_t kNoFile = ~0u;

  // Reads `path`; throws LineTableError naming the file and what is wrong (missing, not
  // ELF, no DWARF line table: an image built without -g).
  static LineTable load(const std::string& path);

  // The line whose instructions hold `address`, or null.
  const Line* find(std::uint32_t address) const;
  // The function whose code holds `address`, or null.
  const Function* function_at(std::uint32_t address) const;
  const std::string& file(const Line& l) const { return files_[l.file]; }
  const std::string& file(const Function& f) const { return f.file == kNoFile ? none_ : files_[f.file]; }

  // Every source file the table names, as the compiler saw it (absolute paths where the
  // compilation directory is known).
  const std::vector<std::string>& files() const { return files_; }
  // Every line, by file (in files() order) then line number.
  const std::vector<Line>& lines() const { return lines_; }
  void for_each_line(const std::function<void(const Line&)>& f) const {
    for (const Line& l : lines_) f(l);
  }
  // Every function with code, in address order.
  const std::vector<Function>& functions() const { return functions_; }

 private:
  struct Span {
    std::uint32_t begin, end, line;  // [begin, end) of lines_[line]
  };
  std::vector<std::string> files_;
  std::string none_;
  std::vector<Line> lines_;
  std::vector<Span> spans_;  // in address order
  std::vector<Function> functions_;
};

}  // namespace sim::frontend
