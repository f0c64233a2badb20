// Looks for a text in an output that keeps growing (UART0's), going over only what
// arrived since the last look.
#pragma once
#include <optional>
#include <string>

namespace sim::frontend {

class TextWatch {
 public:
  explicit TextWatch(std::string text, std::size_t from = 0) : text_(std::move(text)), next_(from) {}
  const std::string& text() const { return text_; }
  // Where the text starts in `output`, once it is there.
  std::optional<std::size_t> find(const std::string& output) {
    if (output.size() < next_ + text_.size()) return std::nullopt;
    const std::size_t at = output.find(text_, next_);
    if (at != std::string::npos) return at;
    next_ = output.size() - text_.size() + 1;
    return std::nullopt;
  }

 private:
  std::string text_;
  std::size_t next_;  // no match starts before this
};

}  // namespace sim::frontend
