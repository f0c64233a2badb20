// Keys typed on the host's terminal, pressed on the board (the map is in key_map.h). A
// terminal tells when a key is typed but never when it is let go, so each typed key is a
// press of kPress; keys typed faster than the firmware takes them (it waits 100 ms
// after every release) wait their turn, kSpacing apart. Where typing goes, and a
// hint at the first key that is not a board key, go to `notices`.
#pragma once
#include <deque>
#include <functional>
#include <string>

#include "sim/cli/key_map.h"
#include "sim/board/s3cev40.h"
#include "sim/frontend/input_journal.h"

namespace sim::cli {

class Keyboard {
 public:
  static constexpr Picos kPress{150'000'000'000ULL};    // 150 ms
  static constexpr Picos kSpacing{300'000'000'000ULL};  // from one press to the next
  static constexpr std::size_t kWaiting = 16;           // presses kept waiting at most
  static constexpr Picos kNothing = Picos::max();

  using Notices = std::function<void(const std::string&)>;
  // The keys typed reach the board through `journal`.
  Keyboard(frontend::InputJournal& journal, Notices notices)
      : journal_(journal), board_(journal.board()), notices_(std::move(notices)) {}

  void typed(std::string_view bytes);
  // Starts the waiting press whose turn has come.
  void service();
  // Where typing goes now.
  Typing typing() const { return typing_; }
  // When the next waiting press is due (kNothing when none waits).
  Picos next_instant() const { return waiting_.empty() ? kNothing : free_at_; }

 private:
  frontend::InputJournal& journal_;
  Board& board_;
  Notices notices_;
  Typing typing_ = Typing::ToKeys;
  std::string partial_;  // the start of an escape sequence
  std::deque<TypedKey> waiting_;
  Picos free_at_;
  bool hinted_ = false;
};

}  // namespace sim::cli
