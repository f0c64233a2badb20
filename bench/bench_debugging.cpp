// What debugging costs the simulator: the device at its main menu, waiting for a key,
// for 5 emulated seconds as it runs plain and with each thing a debugger or a trace
// attaches: a breakpoint that is never reached, a watchpoint on flagTeclado (whose page
// holds the code too), the exception and return observers of --trace-exceptions and the
// instruction observer of --trace-insns. Prints the real-time factor, the host MIPS and
// the share of instructions the waiting loops skipped.
#include <chrono>
#include <cstdio>
#include <functional>

#include "tests/support/device_board.h"

namespace {

void report(const char* what, const std::function<void(test::DeviceBoard&)>& attach) {
  test::DeviceBoard board;
  attach(board);
  const std::uint64_t i0 = board.cpu().instructions(), skipped0 = board.cpu().skipped_instructions();
  const double s0 = board.seconds();
  const auto t0 = std::chrono::steady_clock::now();
  board.run_for_seconds(5);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const auto executed = static_cast<double>(board.cpu().instructions() - i0);
  const auto skipped = static_cast<double>(board.cpu().skipped_instructions() - skipped0);
  std::printf("%-40s real-time factor %8.2f, %7.1f MIPS, %5.1f%% of the instructions skipped\n", what,
              (board.seconds() - s0) / wall, executed / wall / 1e6, executed > 0 ? 100 * skipped / executed : 0.0);
}

}  // namespace

int main() {
  std::printf("the device at its main menu, 5 emulated seconds\n");
  report("plain", [](test::DeviceBoard&) {});
  report("a breakpoint never reached",
         [](test::DeviceBoard& b) { b.cpu().add_watch(b.symbol("reproducirMusica"), [] { return true; }); });
  report("a watchpoint on flagTeclado",
         [](test::DeviceBoard& b) { b.cpu().add_data_watch(b.symbol("flagTeclado"), 1, sim::Cpu::DataWatch::Write); });
  report("a watchpoint in a page without code",
         [](test::DeviceBoard& b) { b.cpu().add_data_watch(0x0c700000, 4, sim::Cpu::DataWatch::Access); });
  std::uint64_t seen = 0;
  report("exception and return observers", [&](test::DeviceBoard& b) {
    b.cpu().on_exception_return([&](std::uint32_t, sim::Mode, std::uint32_t) { ++seen; });
  });
  report("an instruction observer",
         [&](test::DeviceBoard& b) { b.cpu().on_instruction([&](std::uint32_t, std::uint32_t, bool) { ++seen; }); });
  return seen == 0xffffffffffffffff;  // keeps the observers' work
}
