// Audio on the firmware image: the emulated cycles iis_playwav's polled loop spends on
// each frame, busy-waiting left out, against the budget of one frame (4096 cycles at
// 64 MHz); and the simulator's real-time factor (emulated seconds per wall-clock
// second) while the firmware plays by polling and by DMA.
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

#include "tests/support/firmware_board.h"
#include "tests/support/registers.h"

namespace {

constexpr std::uint32_t kBuffer = 0x0c000000;
constexpr std::uint32_t IIS_DMA = 1, IIS_POLLING = 2;

void fill(test::FirmwareBoard& board, std::uint32_t bytes) {
  std::vector<std::uint8_t> tone(bytes);
  for (std::uint32_t i = 0; i < bytes; ++i) tone[i] = static_cast<std::uint8_t>(i * 37);
  board.write_bytes(kBuffer, tone);
}

double wall(const std::function<void()>& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void real_time(const char* what, test::FirmwareBoard& board, const std::function<void()>& work) {
  const double s0 = board.seconds();
  const double w = wall(work);
  const double emulated = board.seconds() - s0;
  std::printf("%-40s %6.3f emulated s in %6.3f wall s: real-time factor %6.2f\n", what, emulated, w, emulated / w);
}

}  // namespace

int main() {
  constexpr std::uint32_t kFrames = 20000, kBytes = 4 * kFrames;
  {
    // The polled loop, traced: every read of IISCON that finds the transmit FIFO busy
    // is one pass of a busy-wait; what is left of the time is the loop's own work.
    test::FirmwareBoard board;
    board.call("uda1341ts_init");
    board.call("iis_init", {IIS_POLLING});
    fill(board, kBytes);
    std::uint64_t busy_reads = 0;
    std::map<sim::Cycles, std::uint64_t> pass_lengths;
    sim::Cycles last_busy;
    const std::uint32_t iiscon = test::reg("IISCON");
    board.set_trace([&](const sim::TraceRecord& r) {
      if (r.write || r.address != iiscon || !(r.value & 0x80)) return;
      if (busy_reads++) ++pass_lengths[r.cycle - last_busy];
      last_busy = r.cycle;
    });
    const sim::Cycles c0 = board.now();
    board.call("iis_playwav", {kBuffer, kBytes, 0}, 10);
    const sim::Cycles total = board.now() - c0;
    board.set_trace(nullptr);
    // The commonest distance between two busy reads is one pass of the wait loop.
    sim::Cycles pass;
    std::uint64_t most = 0;
    for (auto [length, n] : pass_lengths)
      if (n > most) most = n, pass = length;
    const double per_frame = static_cast<double>(total.count()) / kFrames;
    const double work = static_cast<double>((total - busy_reads * pass).count()) / kFrames;
    std::printf(
        "polled play of %u frames: %.1f cycles a frame in all (the FIFO paces it), "
        "a busy-wait pass %llu cycles\n",
        kFrames, per_frame, static_cast<unsigned long long>(pass.count()));
    std::printf(
        "polled loop's own work: %.1f cycles a frame of a budget of 4096 (%.1f %%); "
        "it waits out the other %.0f\n",
        work, 100 * work / 4096, 4096 - work);
  }
  {
    test::FirmwareBoard board;
    board.call("uda1341ts_init");
    board.call("iis_init", {IIS_POLLING});
    fill(board, 320000);
    real_time("polled play, 320000 bytes", board, [&] { board.call("iis_playwav", {kBuffer, 320000, 0}, 10); });
  }
  {
    test::FirmwareBoard board;
    board.call("uda1341ts_init");
    board.call("iis_init", {IIS_DMA});
    fill(board, 320000);
    const std::uint32_t flag = board.symbol("flag");
    real_time("DMA play, 320000 bytes, main idling", board, [&] {
      board.call("iis_playwav", {kBuffer, 320000, 0});
      board.run_until([&] { return board.read8(flag) == 0; }, 10);
    });
  }
  return 0;
}
