/*
 * Splits incoming text at line ends into a bounded queue of finished lines plus one open line,
 * from which the end can be replayed.
 */
#include "sim/cli/scroll_back.h"

#include <algorithm>

namespace sim::cli {

void ScrollBack::add(std::string_view text) {
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
    open_.append(text.substr(0, end));
    bytes_ += open_.size();
    lines_.push_back(std::move(open_));
    open_.clear();
  }
  open_.append(text);
  // A line without an end for ever keeps only its last half megabyte.
  if (open_.size() > kMaxBytes / 2) open_.erase(0, open_.size() - kMaxBytes / 2);
  // bytes_ leaves out the open line, so it is added here; capped at half the limit, it always
  // leaves room for finished lines.
  while (!lines_.empty() && (lines_.size() > kMaxLines || bytes_ + open_.size() > kMaxBytes)) {
    bytes_ -= lines_.front().size();
    lines_.pop_front();
  }
}

std::string ScrollBack::tail(int rows) const {
  // One row is kept for the open line: 10 rows give at most nine finished lines.
  const std::size_t n = std::min(lines_.size(), static_cast<std::size_t>(std::max(rows - 1, 0)));
  std::string out;
  for (auto it = lines_.end() - static_cast<std::ptrdiff_t>(n); it != lines_.end(); ++it) out.append(*it).append("\n");
  return out + open_;
}

}  // namespace sim::cli
