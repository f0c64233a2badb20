// Emulated time paced to the wall clock, for a board that runs in real time (in a
// terminal, for a page).
#pragma once
#include <chrono>

namespace sim::frontend {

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

}  // namespace sim::frontend
