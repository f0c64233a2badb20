// The simulator's speed on the firmware image: emulated MHz, host MIPS and the
// real-time factor (emulated seconds per wall-clock second) while booting, while the
// CPU spins in a register-only loop, and in a loop that loads and stores memory on
// every pass.
#include <chrono>
#include <cstdio>
#include <functional>

#include "tests/support/firmware_board.h"

namespace {

constexpr std::uint32_t kScratch = 0x0c000000;

void report(const char* what, test::FirmwareBoard& board, const std::function<void()>& work) {
  const sim::Cycles c0 = board.now();
  const std::uint64_t i0 = board.cpu().instructions();
  const double s0 = board.seconds();
  const auto t0 = std::chrono::steady_clock::now();
  work();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double emulated = board.seconds() - s0;
  std::printf("%-34s %8.3f emulated s in %7.3f wall s: %7.1f emulated MHz, %7.1f MIPS, real-time factor %6.2f\n", what,
              emulated, wall, static_cast<double>((board.now() - c0).count()) / wall / 1e6,
              static_cast<double>(board.cpu().instructions() - i0) / wall / 1e6, emulated / wall);
}

void loop(test::FirmwareBoard& board, std::initializer_list<std::uint32_t> code, double seconds) {
  std::uint32_t a = kScratch;
  for (std::uint32_t w : code) {
    board.write32(a, w);
    a += 4;
  }
  board.start_call(kScratch, {0xffffffff});
  board.run_for_seconds(seconds);
}

}  // namespace

int main() {
  std::printf("cost model: the ARM7TDMI's N, S and I cycles on the memory controller's bank timing\n");
  {
    test::FirmwareBoard board{test::FirmwareBoard::AtPowerOn{}};
    report("boot to the console", board, [&] { board.run_to_console(); });
  }
  test::FirmwareBoard board;
  // 1: subs r0, r0, #1 ; bne 1b
  report("busy loop, registers only", board, [&] { loop(board, {0xe2500001, 0x1afffffd}, 5); });
  // str r0, [sp, #-4]! ; 1: ldr r0, [sp] ; subs r0, r0, #1 ; str r0, [sp] ; bne 1b
  report("busy loop, a load and a store", board, [&] {
    loop(board, {0xe52d0004, 0xe59d0000, 0xe2500001, 0xe58d0000, 0x1afffffb}, 5);
  });
  return 0;
}
