// The calibrated busy-wait loop against timer 3 on the real image: the loop_s that
// timers_init measures, how far the software delays are from emulated time, and the
// simulator's real-time factor (emulated seconds per wall-clock second) while the
// firmware busy-waits: in the calibrated loop, polling timer 3, polling the keypad line.
#include <chrono>
#include <cstdio>

#include "tests/support/firmware_board.h"

namespace {

struct Measure {
  double emulated, wall;
};

Measure call(test::FirmwareBoard& board, const char* function, std::uint32_t arg) {
  const double s0 = board.seconds();
  const auto t0 = std::chrono::steady_clock::now();
  board.call(function, {arg}, 120);
  return {board.seconds() - s0, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()};
}

void report(const char* what, double asked, const Measure& m) {
  std::printf("%-36s %10.7f emulated s, %+10.1f us (%+8.4f %%) from %g s; %6.3f wall s: real-time factor %5.2f\n", what,
              m.emulated, 1e6 * (m.emulated - asked), 100 * (m.emulated - asked) / asked, asked, m.wall,
              m.emulated / m.wall);
}

}  // namespace

int main() {
  test::FirmwareBoard board;
  const Measure init = call(board, "keypad_init", 0);
  const std::uint32_t loop_s = board.read32(board.symbol("loop_s")), loop_ms = board.read32(board.symbol("loop_ms"));
  std::printf("cost model: the ARM7TDMI's N, S and I cycles on the memory controller's bank timing\n");
  std::printf("calibration (keypad_init): loop_s %u, loop_ms %u, in %.6f emulated s\n", loop_s, loop_ms, init.emulated);
  report("sw_delay_s(3)", 3, call(board, "sw_delay_s", 3));
  report("sw_delay_ms(1000)", 1, call(board, "sw_delay_ms", 1000));
  report("timer3_delay_s(3), polling TCNTO3", 3, call(board, "timer3_delay_s", 3));
  report("keypad_timeout_getchar(2), no key", 2, call(board, "keypad_timeout_getchar", 2));
  return 0;
}
