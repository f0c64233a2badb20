// The media device as a person meets it, in emulated time: from power-on to the main
// menu on screen, from a key's release to the track list fully drawn, and from the
// release of a track's key to its first value on the codec's lines; then the
// simulator's real-time factor over the demo `make run` plays (scripts/demo.script:
// power-on, the list, every track, the gallery, a recording and its playback, power-off),
// whose screenshots land beside this program in demo/.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#include "sim/frontend/panel_hooks.h"
#include "sim/frontend/script_runner.h"
#include "tests/support/device_board.h"

namespace {

using test::DeviceBoard;

double wall_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void figure(const char* what, double seconds) { std::printf("%-52s %9.1f ms\n", what, seconds * 1e3); }

int demo(const std::filesystem::path& dir, bool skipping) {
  std::ifstream f(DEMO_SCRIPT);
  std::stringstream text;
  text << f.rdbuf();
  auto parsed = sim::frontend::parse_script(text.str());
  if (auto* e = std::get_if<sim::frontend::ScriptError>(&parsed)) {
    std::fprintf(stderr, "%s:%d: %s\n", DEMO_SCRIPT, e->line, e->message.c_str());
    return 1;
  }
  std::filesystem::create_directories(dir);
  DeviceBoard board{DeviceBoard::AtPowerOn{}};
  board.set_skipping(skipping);
  sim::frontend::ScriptRunner runner(board, std::move(std::get<sim::frontend::Script>(parsed)), DEMO_SCRIPT,
                                     dir.string(), board.uart(), sim::frontend::panel_hooks(board.lcd_panel()));
  const auto t0 = std::chrono::steady_clock::now();
  const std::uint64_t instructions = board.cpu().instructions();
  while (!runner.finished()) {
    board.run_until_instant([&] { return runner.ready(); }, runner.next_instant());
    runner.service();
  }
  const double wall = wall_since(t0);
  if (runner.failure()) {
    std::fprintf(stderr, "%s\n", runner.failure()->c_str());
    return 1;
  }
  const double ran = static_cast<double>(board.cpu().instructions() - instructions);
  std::printf("demo (%s), waiting loops %s: %.3f emulated s in %.3f wall s, %.1f MIPS: real-time factor %.2f\n",
              std::filesystem::path(DEMO_SCRIPT).filename().c_str(), skipping ? "skipped" : "run pass by pass",
              board.seconds(), wall, ran / wall / 1e6, board.seconds() / wall);
  if (skipping)
    std::printf("  %.1f %% of its %.0f million instructions were skipped passes\n",
                100.0 * static_cast<double>(board.cpu().skipped_instructions()) / ran, ran / 1e6);
  std::printf("  its screenshots: %s\n", dir.c_str());
  return 0;
}

}  // namespace

int main(int, char** argv) {
  {
    DeviceBoard board{DeviceBoard::AtPowerOn{}};
    const auto t0 = std::chrono::steady_clock::now();
    board.start_to_menu();
    const double wall = wall_since(t0);
    figure("power-on to the main menu on screen", board.screen_since_picos().seconds());
    std::printf("  (its %.3f emulated s ran in %.3f wall s: real-time factor %.2f)\n", board.seconds(), wall,
                board.seconds() / wall);
  }
  {
    DeviceBoard board;
    const sim::Picos released = board.picos() + test::to_picos(0.15);
    board.press_key(0, 0.15);
    board.settle();
    figure("key 0 released to the track list fully drawn", (board.screen_since_picos() - released).seconds());

    board.capture_iis();
    const sim::Picos selected = board.picos() + test::to_picos(0.15);
    board.press_key(7, 0.15);
    const auto& frames = board.iis_frames();
    const auto first = [&]() -> const sim::IisFrame* {
      for (const sim::IisFrame& f : frames)
        if (f.data[0]) return &f;
      return nullptr;
    };
    if (!board.run_until([&] { return first() != nullptr; }, 1)) {
      std::fprintf(stderr, "item 8 sent nothing within a second\n");
      return 1;
    }
    figure("key 7 released to item 8's first value on the codec",
           (board.clock().picos_at(first()->end) - selected).seconds());
  }
  const std::filesystem::path here = std::filesystem::path(argv[0]).parent_path();
  if (const int failed = demo(here / "demo-no-skip", false)) return failed;
  return demo(here / "demo", true);
}
