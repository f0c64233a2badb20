// The host terminal of an interactive run: keys typed go to the board character by
// character (no local echo: the firmware echoes) and Ctrl-C ends the run.
#pragma once
#include <optional>
#include <string>

namespace sim::cli {

class Terminal {
 public:
  // Puts standard input into character mode when it is a terminal.
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  static bool interactive();  // standard input and output are terminals
  // Standard input is a terminal, in character mode: typed keys can stand for the board's.
  bool typing() const { return raw_; }
  // The characters that arrived on standard input since the last call (typed, or
  // from a pipe or file); never blocks.
  std::string typed();
  // True once the user asked to quit (Ctrl-C).
  static bool quit_requested();

 private:
  bool raw_ = false;
  bool input_ended_ = false;
};

}  // namespace sim::cli
