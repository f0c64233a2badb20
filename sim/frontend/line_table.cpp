/*
 * Builds lookup tables from code addresses to source lines and functions. Loading reads the DWARF
 * rows, keeps those inside the image's loaded segments, numbers their files and lines, and
 * flattens them into sorted spans that do not overlap. Function symbols come last because each
 * looks up its first line in those spans. Both lookups are binary searches that rely on the order
 * set up here.
 */
#include "sim/frontend/line_table.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

#include "sim/frontend/demangled.h"
#include "sim/machine/elf_image.h"

namespace sim::frontend {

namespace {

// A row's stretch of code: [begin, end) of (file, line).
struct RawSpan {
  std::uint32_t begin, end;
  std::string file;
  int line;
};

// The stretches of every line table row: a row runs to the next row of its sequence.
std::vector<RawSpan> read_rows(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw LineTableError(path + ": cannot open the image");
  Dwarf* dw = dwarf_begin(fd, DWARF_C_READ);
  if (!dw) {
    ::close(fd);
    throw LineTableError(path + ": no DWARF debugging information (build the image with -g)");
  }
  std::vector<RawSpan> rows;
  Dwarf_CU* cu = nullptr;
  Dwarf_Die cudie;
  std::uint8_t unit_type;
  while (dwarf_get_units(dw, cu, &cu, nullptr, &unit_type, &cudie, nullptr) == 0) {
    Dwarf_Lines* lines;
    std::size_t n;
    if (dwarf_getsrclines(&cudie, &lines, &n) != 0) continue;
    // A file named relative to the compilation's directory is named from there, as
    // addr2line names it.
    Dwarf_Attribute attribute;
    const char* dir = dwarf_formstring(dwarf_attr(&cudie, DW_AT_comp_dir, &attribute));
    // The last row has no successor to give its end, so the loop stops one short of it.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      Dwarf_Line* row = dwarf_onesrcline(lines, i);
      Dwarf_Line* next = dwarf_onesrcline(lines, i + 1);
      bool end_sequence = false;
      Dwarf_Addr at, to;
      int line = 0;
      // An end-of-sequence row only supplies the end address of the row before it; the addresses
      // from there to the next sequence belong to no row.
      if (dwarf_lineendsequence(row, &end_sequence) != 0 || end_sequence) continue;
      if (dwarf_lineaddr(row, &at) != 0 || dwarf_lineaddr(next, &to) != 0 || dwarf_lineno(row, &line) != 0) continue;
      const char* file = dwarf_linesrc(row, nullptr, nullptr);
      // Of several rows at one address, those with an empty stretch drop out here and the one that
      // reaches a higher address stays.
      if (!file || line <= 0 || to <= at || to > 0xffffffffu) continue;
      // The name is copied into a string because libdw's own strings go away with dwarf_end.
      rows.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(to),
                      file[0] != '/' && dir ? std::string(dir) + "/" + file : std::string(file), line});
    }
  }
  // dwarf_end leaves the descriptor open, as dwarf_begin was handed it by the caller, so it is
  // closed separately.
  dwarf_end(dw);
  ::close(fd);
  return rows;
}

}  // namespace

LineTable LineTable::load(const std::string& path) {
  ElfImage image;
  try {
    image = load_elf(path);
  } catch (const ElfError& e) {
    throw LineTableError(e.what());
  }
  std::vector<RawSpan> rows = read_rows(path);
  // Code the linker discarded (a copy of an inline function another file kept) keeps
  // its rows at address 0: only rows within the image's loaded bytes count.
  std::erase_if(rows, [&](const RawSpan& r) {
    return std::none_of(image.segments.begin(), image.segments.end(), [&](const ElfSegment& s) {
      return s.loaded && r.begin >= s.address && r.end <= s.address + s.bytes.size();
    });
  });
  if (rows.empty()) throw LineTableError(path + ": no DWARF line table for its code (build the image with -g)");

  LineTable t;
  // Names go in first and are numbered afterwards in the map's order, so files_ comes out sorted
  // and each name has one index.
  std::map<std::string, std::uint32_t> files;
  for (const RawSpan& r : rows) files.emplace(r.file, 0);
  for (auto& [name, index] : files) {
    index = static_cast<std::uint32_t>(t.files_.size());
    t.files_.push_back(name);
  }
  // Keyed by file index, then line number, which gives lines_ its documented order.
  std::map<std::pair<std::uint32_t, int>, std::uint32_t> lines;
  for (const RawSpan& r : rows) lines.emplace(std::pair{files.at(r.file), r.line}, 0);
  for (auto& [key, index] : lines) {
    index = static_cast<std::uint32_t>(t.lines_.size());
    t.lines_.push_back({key.first, key.second, {}});
  }

  std::sort(rows.begin(), rows.end(), [](const RawSpan& a, const RawSpan& b) { return a.begin < b.begin; });
  for (const RawSpan& r : rows) {
    const std::uint32_t line = lines.at({files.at(r.file), r.line});
    std::uint32_t begin = r.begin;
    // After a span [0x100, 0x110), a row [0x108, 0x120) is cut to [0x110, 0x120), and a row ending
    // at 0x10c has nothing left and is skipped below.
    if (!t.spans_.empty() && begin < t.spans_.back().end)
      begin = t.spans_.back().end;  // overlaps: the first row keeps it
    if (begin >= r.end) continue;
    // Adjoining stretches of the same line become one span.
    if (!t.spans_.empty() && t.spans_.back().end == begin && t.spans_.back().line == line)
      t.spans_.back().end = r.end;
    else
      t.spans_.push_back({begin, r.end, line});
  }
  for (const Span& s : t.spans_) {
    std::vector<Range>& ranges = t.lines_[s.line].ranges;
    if (!ranges.empty() && ranges.back().end == s.begin)
      ranges.back().end = s.end;
    else
      ranges.push_back({s.begin, s.end});
  }

  for (const auto& [name, symbol] : image.symbols) {
    if (!symbol.function || !symbol.size) continue;
    const std::uint32_t begin = symbol.value & ~1u;  // a Thumb function's address has bit 0 set
    // Needs spans_ and lines_ complete; null here means no line covers the function's first
    // instruction.
    const Line* first = t.find(begin);
    t.functions_.push_back(
        {name, demangled(name), first ? first->file : kNoFile, first ? first->line : 0, {begin, begin + symbol.size}});
  }
  // The name breaks ties, so symbols sharing an address have a fixed order.
  std::sort(t.functions_.begin(), t.functions_.end(), [](const Function& a, const Function& b) {
    return std::tie(a.range.begin, a.name) < std::tie(b.range.begin, b.name);
  });
  return t;
}

const LineTable::Line* LineTable::find(std::uint32_t address) const {
  // Finds the first span starting after the address, then steps back to the only one that can hold
  // it. With spans [0x100, 0x110) and [0x120, 0x130), 0x114 steps back to the first and gives
  // null, being past its end.
  auto it = std::upper_bound(spans_.begin(), spans_.end(), address,
                             [](std::uint32_t a, const Span& s) { return a < s.begin; });
  if (it == spans_.begin()) return nullptr;
  --it;
  return address < it->end ? &lines_[it->line] : nullptr;
}

const LineTable::Function* LineTable::function_at(std::uint32_t address) const {
  auto it = std::upper_bound(functions_.begin(), functions_.end(), address,
                             [](std::uint32_t a, const Function& f) { return a < f.range.begin; });
  if (it == functions_.begin()) return nullptr;
  // Only the last function starting at or before the address is tested; among symbols sharing a
  // start, that is the one whose name sorts last.
  --it;
  return address < it->range.end ? &*it : nullptr;
}

}  // namespace sim::frontend
