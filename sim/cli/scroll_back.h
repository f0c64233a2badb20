// What went into the terminal's scrolling region (UART0's text and the simulator's
// notices among it), kept as it was written so that the region can be drawn again when
// the terminal is laid out anew: the last kMaxLines lines, at most kMaxBytes in all.
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace sim::cli {

class ScrollBack {
 public:
  static constexpr std::size_t kMaxLines = 5000, kMaxBytes = 1 << 20;

  void add(std::string_view text);
  // The last `rows` lines (each ends on its own row at least), the one still being
  // written last and without a line end, as they were written: written from the start
  // of an empty region of `rows` rows, they fill it as it was filled.
  std::string tail(int rows) const;

 private:
  std::deque<std::string> lines_;  // ended, without their '\n'
  std::string open_;               // the line still being written
  std::size_t bytes_ = 0;          // in lines_
};

}  // namespace sim::cli
