// A terminal for the tests of what the simulator draws: it reads what a program sends
// (text, line ends, backspaces, UTF-8, and the few xterm controls the simulator uses:
// cursor position, save and restore, erase in display and in line, scroll region;
// colours and the cursor's visibility are read and ignored) and keeps the characters
// on its screen, so that a test can look at the screen as a user would.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace test {

class VirtualTerminal {
 public:
  VirtualTerminal(int cols, int rows) { resize(cols, rows); }

  // A terminal that loses what it showed when it changes size (the hardest case for the program).
  void resize(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    cells_.assign(static_cast<std::size_t>(rows), std::vector<std::string>(static_cast<std::size_t>(cols), " "));
    top_ = row_ = col_ = 0;
    bottom_ = rows - 1;
    wrap_ = false;
  }

  void feed(std::string_view bytes) {
    for (char ch : bytes) take(static_cast<unsigned char>(ch));
  }

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // One row of the screen, its trailing spaces left out.
  std::string row(int r) const {
    std::string s;
    for (const std::string& c : cells_[static_cast<std::size_t>(r)]) s += c;
    return s.erase(s.find_last_not_of(' ') + 1);
  }
  std::string screen() const {
    std::string s;
    for (int r = 0; r < rows_; ++r) s += row(r) + "\n";
    return s;
  }
  // The first row holding `text`, -1 if none does.
  int find(const std::string& text) const {
    for (int r = 0; r < rows_; ++r)
      if (row(r).find(text) != std::string::npos) return r;
    return -1;
  }
  int cursor_row() const { return row_; }

 private:
  void take(unsigned char c) {
    if (state_ == Escape) {
      state_ = c == '[' ? Csi : Text;
      if (c == '7') saved_ = {row_, col_};
      if (c == '8') std::tie(row_, col_) = saved_;
      params_.clear();
      return;
    }
    if (state_ == Csi) {
      if (c >= 0x40 && c <= 0x7e) {
        state_ = Text;
        control(static_cast<char>(c));
      } else {
        params_ += static_cast<char>(c);
      }
      return;
    }
    if (!utf8_.empty() || c >= 0x80) {
      utf8_ += static_cast<char>(c);
      const unsigned lead = static_cast<unsigned char>(utf8_[0]);
      const std::size_t n = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
      if (utf8_.size() == n) {
        print(utf8_);
        utf8_.clear();
      }
      return;
    }
    switch (c) {
      case 0x1b: state_ = Escape; break;
      case '\r': col_ = 0, wrap_ = false; break;
      case '\n': col_ = 0, wrap_ = false, line_feed(); break;  // as a terminal's output does (onlcr)
      case '\b': col_ = std::max(col_ - 1, 0), wrap_ = false; break;
      default:
        if (c >= 0x20) print(std::string(1, static_cast<char>(c)));
    }
  }

  void print(const std::string& glyph) {
    if (wrap_) {
      col_ = 0;
      line_feed();
      wrap_ = false;
    }
    cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = glyph;
    if (col_ + 1 < cols_)
      ++col_;
    else
      wrap_ = true;
  }

  void line_feed() {
    if (row_ == bottom_) {
      cells_.erase(cells_.begin() + top_);
      cells_.insert(cells_.begin() + bottom_, std::vector<std::string>(static_cast<std::size_t>(cols_), " "));
    } else if (row_ + 1 < rows_) {
      ++row_;
    }
  }

  int param(std::size_t i, int otherwise) const {
    std::vector<int> values;
    std::string p = params_;
    if (!p.empty() && p[0] == '?') p.erase(0, 1);
    for (std::size_t from = 0; from <= p.size();) {
      const std::size_t semi = std::min(p.find(';', from), p.size());
      values.push_back(semi > from ? std::stoi(p.substr(from, semi - from)) : 0);
      from = semi + 1;
    }
    return i < values.size() && values[i] ? values[i] : otherwise;
  }

  void blank(int r, int from, int to) {
    for (int c = from; c < to; ++c) cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = " ";
  }

  void control(char final) {
    wrap_ = false;
    switch (final) {
      case 'H':
        row_ = std::clamp(param(0, 1) - 1, 0, rows_ - 1);
        col_ = std::clamp(param(1, 1) - 1, 0, cols_ - 1);
        break;
      case 'J':
        if (param(0, 0) == 2)
          for (int r = 0; r < rows_; ++r) blank(r, 0, cols_);
        break;
      case 'K':
        if (param(0, 0) == 2)
          blank(row_, 0, cols_);
        else
          blank(row_, col_, cols_);
        break;
      case 'r':
        top_ = std::clamp(param(0, 1) - 1, 0, rows_ - 1);
        bottom_ = std::clamp(param(1, rows_) - 1, top_, rows_ - 1);
        row_ = col_ = 0;
        break;
      default: break;  // colours, the cursor's visibility
    }
  }

  enum State { Text, Escape, Csi };
  State state_ = Text;
  std::string params_, utf8_;
  int cols_ = 0, rows_ = 0, top_ = 0, bottom_ = 0, row_ = 0, col_ = 0;
  bool wrap_ = false;
  std::pair<int, int> saved_{0, 0};
  std::vector<std::vector<std::string>> cells_;
};

}  // namespace test
