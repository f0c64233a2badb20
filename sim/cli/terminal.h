// The host terminal of an interactive run: keys typed go to the board character by
// character (no local echo: the firmware echoes), Ctrl-C ends the run, and emulated
// time is paced to the wall clock.
#pragma once
#include <chrono>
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

// Keeps emulated time from running ahead of the wall clock.
class Pacer {
 public:
  explicit Pacer(double emulated_start);
  // Sleeps until the wall clock has caught up with `emulated_seconds`.
  void wait_for(double emulated_seconds);

 private:
  std::chrono::steady_clock::time_point wall_start_;
  double emulated_start_;
};

}  // namespace sim::cli
