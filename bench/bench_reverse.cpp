// What going backwards costs: the demo (scripts/demo.script) run as the GDB server runs
// a resumed board, in 10 ms slices, plain and keeping a history; the slowdown at the main
// menu (its first 5 s) and while the first track plays, the memory the history holds per
// emulated second; then, with 1, 10 and 60 s of history behind, how long a reverse step
// and a reverse continue that finds nothing before the history's beginning take. Also
// the same figures for checkpoints 0.1 s and 1 s apart.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "sim/frontend/panel_hooks.h"
#include "sim/frontend/script_runner.h"
#include "sim/gdb/board_target.h"
#include "tests/support/device_board.h"

namespace {

using Steady = std::chrono::steady_clock;
using sim::gdb::BoardTarget;
using sim::gdb::Resume;

double wall_since(Steady::time_point t0) { return std::chrono::duration<double>(Steady::now() - t0).count(); }

struct Run {
  double menu_wall = 0, track_wall = 0;  // the menu's first 5 s, 6.5 s to 10.5 s (track 0 plays)
  double history_mb = 0, history_seconds = 0;
  std::size_t checkpoints = 0;
  double step_ms = 0, step_worst_ms = 0, continue_ms = 0;
  double checkpoint_ms = 0, state_ms = 0;
};

sim::frontend::Script demo_script() {
  std::ifstream f(DEMO_SCRIPT);
  std::stringstream text;
  text << f.rdbuf();
  return std::get<sim::frontend::Script>(sim::frontend::parse_script(text.str()));
}

// The demo up to `seconds` emulated, with a history when `options` say so.
Run run(double seconds, const std::optional<sim::History::Options>& options) {
  test::DeviceBoard board{test::DeviceBoard::AtPowerOn{}};
  BoardTarget target(board.debugger());
  if (options) target.keep_history(*options);
  sim::frontend::ScriptRunner script(board, demo_script(), DEMO_SCRIPT, "/tmp", board.uart(),
                                     sim::frontend::panel_hooks(board.lcd_panel()));
  Run r;
  target.resume({Resume::Continue});
  const sim::Picos end = sim::Picos(static_cast<std::uint64_t>(seconds * 1e12));
  while (!script.finished() && board.debugger().picos() < end) {
    const double at = board.seconds();
    const auto t0 = Steady::now();
    const sim::Picos until = std::min({board.debugger().picos() + sim::kSecond / 100, script.next_instant(), end});
    target.run(until, [&] { return script.ready(); });
    const double wall = wall_since(t0);
    if (at < 5) r.menu_wall += wall;
    if (at >= 6.5 && at < 10.5) r.track_wall += wall;
    script.service();
  }
  if (!options) return r;
  sim::History& history = *target.history();
  r.history_mb = static_cast<double>(history.bytes()) / (1 << 20);
  r.history_seconds = board.seconds() - history.begin().at.seconds();
  r.checkpoints = history.checkpoints();
  {
    const auto t0 = Steady::now();
    for (int k = 0; k < 20; ++k) history.checkpoint();
    r.checkpoint_ms = wall_since(t0) * 1e3 / 20;
    const auto t1 = Steady::now();
    for (int k = 0; k < 20; ++k) (void)board.runner().snapshot(false);
    r.state_ms = wall_since(t1) * 1e3 / 20;
  }
  constexpr int kSteps = 8;
  for (int k = 0; k < kSteps; ++k) {
    const auto t0 = Steady::now();
    target.resume({Resume::ReverseStep});
    target.run(sim::Picos::max(), [] { return false; });
    const double ms = wall_since(t0) * 1e3;
    r.step_ms += ms / kSteps;
    r.step_worst_ms = std::max(r.step_worst_ms, ms);
  }
  const auto t0 = Steady::now();
  target.resume({Resume::ReverseContinue});
  target.run(sim::Picos::max(), [] { return false; });
  r.continue_ms = wall_since(t0) * 1e3;
  return r;
}

sim::History::Options history(double reach, double interval, bool share_bound) {
  sim::History::Options o;
  o.reach = sim::Picos(static_cast<std::uint64_t>(reach * 1e12));
  o.memory_bytes = std::size_t{4} << 30;
  o.interval = sim::Picos(static_cast<std::uint64_t>(interval * 1e12));
  if (!share_bound) o.host_share = 0;
  return o;
}

// The fastest of seven runs, phase by phase (the host's noise only ever slows one down).
Run fastest(double seconds, const std::optional<sim::History::Options>& options) {
  Run best = run(seconds, options);
  for (int k = 0; k < 6; ++k) {
    const Run r = run(seconds, options);
    best.menu_wall = std::min(best.menu_wall, r.menu_wall);
    best.track_wall = std::min(best.track_wall, r.track_wall);
  }
  return best;
}

}  // namespace

int main() {
  const Run plain = fastest(12, std::nullopt);
  std::printf(
      "the demo in 10 ms slices as the GDB server runs it: the menu's first 5 s in %.3f wall s, "
      "track 0 (6.5 s to 10.5 s) in %.3f wall s\n",
      plain.menu_wall, plain.track_wall);
  struct Config {
    const char* what;
    double interval;
    bool share_bound;
  } const configs[] = {
      {"the default: every 0.25 s at least, and 2.5 % of the host's time at most (up to 4 s apart)", 0.25, true},
      {"every 0.25 s exactly", 0.25, false},
      {"every 0.1 s exactly", 0.1, false},
      {"every 1 s exactly", 1.0, false},
  };
  for (const Config& c : configs) {
    std::printf("\ncheckpoints %s\n", c.what);
    const Run slow = fastest(12, history(60, c.interval, c.share_bound));
    std::printf(
        "  slowdown with the history: %+.1f %% at the menu, %+.1f %% during the track; "
        "a checkpoint takes %.2f ms (%.3f ms of it the machine but its memories)\n",
        100 * (slow.menu_wall / plain.menu_wall - 1), 100 * (slow.track_wall / plain.track_wall - 1),
        slow.checkpoint_ms, slow.state_ms);
    for (double reach : {1.0, 10.0, 60.0}) {
      if (!c.share_bound && reach != 60) continue;
      const Run r = run(reach + 5.5, history(reach, c.interval, c.share_bound));
      std::printf(
          "  %4.0f s behind (%5.2f s held, %3zu checkpoints, %6.1f MB, %5.2f MB per emulated s): "
          "reverse-stepi %6.1f ms (worst %6.1f), reverse-continue to the beginning %7.1f ms\n",
          reach, r.history_seconds, r.checkpoints, r.history_mb, r.history_mb / r.history_seconds, r.step_ms,
          r.step_worst_ms, r.continue_ms);
    }
  }
  return 0;
}
