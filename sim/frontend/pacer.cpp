/*
 * Ties an emulated start time to the steady clock and sleeps until later emulated times fall due.
 */
#include "sim/frontend/pacer.h"

#include <thread>

namespace sim::frontend {

Pacer::Pacer(double emulated_start) : wall_start_(std::chrono::steady_clock::now()), emulated_start_(emulated_start) {}

void Pacer::wait_for(double emulated_seconds) {
  // Counted from the fixed start, so oversleeping does not add up; a time already past returns at
  // once.
  const auto due = wall_start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(emulated_seconds - emulated_start_));
  std::this_thread::sleep_until(due);
}

}  // namespace sim::frontend
