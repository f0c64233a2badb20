#include "sim/machine/disjoint_spans.h"

#include <iterator>

#include "sim/core/diagnostics.h"

namespace sim {

std::string span_text(std::uint64_t begin, std::uint64_t size) {
  return hex32(static_cast<std::uint32_t>(begin)) + ".." + hex32(static_cast<std::uint32_t>(begin + size - 1));
}

// The spans held never overlap, so their ends rise with their beginnings: of those that
// begin before the new one ends, only the last can reach into it.
const std::string* DisjointSpans::add(std::uint64_t begin, std::uint64_t size, std::string name) {
  if (size == 0) return nullptr;
  const std::uint64_t end = begin + size;
  const auto after = by_begin_.lower_bound(end);
  if (after != by_begin_.begin()) {
    const auto before = std::prev(after);
    if (before->second.end > begin) return &before->second.name;
  }
  by_begin_.emplace_hint(after, begin, Held{end, std::move(name)});
  return nullptr;
}

}  // namespace sim
