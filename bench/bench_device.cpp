// The media device as a person meets it, in emulated time: from power-on to the main
// menu on screen, from a key's release to the track list fully drawn, and from the
// release of a track's key to its first value on the codec's lines; then the
// simulator's real-time factor from power-on to the menu, and over the demo as
// `make run` plays it without a terminal: the command s3cev40-sim with the store check
// on, the default media and scripts/demo.script (power-on, the list, every track, the
// gallery, a recording and its playback, power-off), with the waiting loops skipped and
// run pass by pass; and what keeping the board for a failure bundle once an emulated
// second costs the demo (best of three with it and with --no-bundle); what --vcd costs it,
// without the IIS lines and with them, and the size of its file; what its timeline
// (--trace-events) costs it and how large it grows; what --profile costs it (best of
// three) and the profile's size an emulated minute; what --coverage costs the demo,
// skipping and not, and the share of the firmware's lines it reaches. Each demo's outputs
// land beside this program in demo/ and demo-no-skip/.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/device_board.h"

extern char** environ;

namespace {

using test::DeviceBoard;

double wall_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void figure(const char* what, double seconds) { std::printf("%-52s %9.1f ms\n", what, seconds * 1e3); }

// The number after "name": in the status file's text, or -1.
double status_number(const std::string& status, const std::string& name) {
  const std::size_t at = status.find("\"" + name + "\": ");
  return at == std::string::npos ? -1 : std::strtod(status.c_str() + at + name.size() + 4, nullptr);
}

// The demo as scripts/run-device runs it, its outputs (and what it prints) in `dir`; `extra`
// comes first on the command line; its wall time in `took` when given.
int demo(const std::filesystem::path& dir, const std::vector<std::string>& extra, double* took = nullptr) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(DEMO_SCRIPT, dir / "demo.script");
  std::vector<std::string> args{SIMULATOR};
  args.insert(args.end(), extra.begin(), extra.end());
  for (const char* a : {"--check-stores", "--media", MEDIA_DIR}) args.emplace_back(a);
  for (const char* a :
       {"--script", "demo.script", "--uart", "uart.txt", "--audio-out", "audio.wav", "--status", "status.json"})
    args.push_back(a[0] == '-' ? std::string(a) : (dir / a).string());
  args.emplace_back(FIRMWARE_ELF);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t out;
  posix_spawn_file_actions_init(&out);
  const std::string stdout_path = (dir / "stdout.txt").string();
  posix_spawn_file_actions_addopen(&out, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&out, 1, 2);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = 0;
  const int spawned = posix_spawn(&pid, argv[0], &out, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&out);
  if (spawned != 0 || waitpid(pid, &status, 0) != pid) {
    std::fprintf(stderr, "bench_device: cannot run %s\n", SIMULATOR);
    return 1;
  }
  const double wall = wall_since(t0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_device: the demo failed (exit status %d); its output is in %s\n",
                 WIFEXITED(status) ? WEXITSTATUS(status) : -1, stdout_path.c_str());
    return 1;
  }
  std::ifstream f(dir / "status.json");
  std::stringstream text;
  text << f.rdbuf();
  const double seconds = status_number(text.str(), "seconds");
  if (took) {
    *took = wall;
    return 0;
  }
  const double instructions = status_number(text.str(), "instructions");
  std::printf(
      "demo as make run plays it (--check-stores%s%s): %.3f emulated s in %.3f wall s, %.1f MIPS: %.1f x real time\n",
      extra.empty() ? "" : " ", extra.empty() ? "" : extra.front().c_str(), seconds, wall, instructions / wall / 1e6,
      seconds / wall);
  std::printf("  its outputs: %s\n", dir.c_str());
  return 0;
}

// The best wall times of `rounds` demos in `dir` with the arguments `with` and with
// `without`, run in turn so that a busy host weighs on both alike; false when a demo failed.
struct BestOf {
  double with = 1e9, without = 1e9;
};
bool best_of(const std::filesystem::path& dir, const std::vector<std::string>& with,
             const std::vector<std::string>& without, int rounds, BestOf& best) {
  for (int i = 0; i < rounds; ++i) {
    double wall = 0;
    if (demo(dir, with, &wall) != 0) return false;
    best.with = std::min(best.with, wall);
    if (demo(dir, without, &wall) != 0) return false;
    best.without = std::min(best.without, wall);
  }
  return true;
}

// The emulated seconds of the last demo run in `dir`.
double emulated_seconds(const std::filesystem::path& dir) {
  std::ifstream f(dir / "status.json");
  std::stringstream text;
  text << f.rdbuf();
  return status_number(text.str(), "seconds");
}

}  // namespace

int main(int, char** argv) {
  {
    // The best of three: the factor of a run this short suffers most from a busy host.
    double best = 0, emulated = 0;
    sim::Picos on_screen{};
    for (int i = 0; i < 3; ++i) {
      DeviceBoard board{DeviceBoard::AtPowerOn{}};
      const auto t0 = std::chrono::steady_clock::now();
      board.start_to_menu();
      const double wall = wall_since(t0);
      if (board.seconds() / wall > best) best = board.seconds() / wall;
      emulated = board.seconds();
      on_screen = board.screen_since_picos();
    }
    figure("power-on to the main menu on screen", on_screen.seconds());
    std::printf("  (its %.3f emulated s, the best of 3 runs: %.1f x real time)\n", emulated, best);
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
  if (const int failed = demo(here / "demo", {})) return failed;
  if (const int failed = demo(here / "demo-no-skip", {"--no-skip"})) return failed;
  BestOf bundle;
  if (!best_of(here / "demo-bundle", {}, {"--no-bundle"}, 3, bundle)) return 1;
  std::printf(
      "failure bundle: the demo in %.3f wall s keeping the board once an emulated second, %.3f s without "
      "(--no-bundle): %+.1f %%\n",
      bundle.with, bundle.without, (bundle.with / bundle.without - 1) * 100);
  // --vcd: what listening to the board's wires costs the demo, and how fast the file grows.
  for (const char* signals : {"default", "all"}) {
    const std::string vcd = (here / "demo.vcd").string();
    double wall = 0;
    if (const int failed =
            demo(here / "demo-vcd", {"--vcd", vcd, "--vcd-signals", signals, "--vcd-max-mb", "65536"}, &wall))
      return failed;
    const double seconds = emulated_seconds(here / "demo-vcd");
    const double bytes = static_cast<double>(std::filesystem::file_size(vcd));
    std::printf(
        "--vcd --vcd-signals %-7s the demo in %.3f wall s: %.2f x its time without; %.1f MB per emulated "
        "second, %.0f MB per emulated minute\n",
        signals, wall, wall / bundle.with, bytes / seconds / 1e6, bytes / seconds * 60 / 1e6);
    std::filesystem::remove(vcd);
  }
  const std::filesystem::path timeline = here / "demo-trace-events.json";
  BestOf traced;
  if (!best_of(here / "demo-trace", {"--trace-events=" + timeline.string()}, {}, 3, traced)) return 1;
  std::printf(
      "--trace-events: the demo in %.3f wall s traced, %.3f s without: %+.1f %%; %.0f KB per emulated minute\n",
      traced.with, traced.without, (traced.with / traced.without - 1) * 100,
      static_cast<double>(std::filesystem::file_size(timeline)) / 1024 / (emulated_seconds(here / "demo-trace") / 60));
  const std::string profile = (here / "demo-profile.txt").string();  // beside the outputs, which each run clears
  BestOf profiled;
  if (!best_of(here / "demo-profile", {"--profile", profile}, {}, 3, profiled)) return 1;
  std::printf(
      "--profile: the demo in %.3f wall s profiled, %.3f s without: %.2f x; the profile %.1f KB an emulated "
      "minute\n",
      profiled.with, profiled.without, profiled.with / profiled.without,
      static_cast<double>(std::filesystem::file_size(profile)) / 1024 / (emulated_seconds(here / "demo-profile") / 60));

  const std::string info = (here / "demo.info").string();
  for (const bool skipping : {true, false}) {
    std::vector<std::string> plain;
    if (!skipping) plain.push_back("--no-skip");
    std::vector<std::string> with = plain;
    with.insert(with.end(), {"--coverage", info});
    BestOf counted;
    if (!best_of(here / "demo-coverage", with, plain, skipping ? 3 : 1, counted)) return 1;
    std::printf("coverage: the demo%s in %.3f wall s with --coverage, %.3f s without: %.2f x\n",
                skipping ? "" : " (--no-skip)", counted.with, counted.without, counted.with / counted.without);
  }
  std::ifstream tracefile(info);
  long found = 0, hit = 0;
  for (std::string line; std::getline(tracefile, line);) {
    if (line.starts_with("LF:")) found += std::stol(line.substr(3));
    if (line.starts_with("LH:")) hit += std::stol(line.substr(3));
  }
  std::printf("coverage: the demo runs %ld of the firmware's %ld lines (%.1f %%)\n", hit, found,
              found ? 100.0 * static_cast<double>(hit) / static_cast<double>(found) : 0.0);
  return 0;
}
