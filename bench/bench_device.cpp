// The media device as a person meets it, in emulated time: from power-on to the main
// menu on screen, from a key's release to the track list fully drawn, and from the
// release of a track's key to its first value on the codec's lines; then the
// simulator's real-time factor from power-on to the menu, and over the demo as
// `make run` plays it without a terminal: the command s3cev40-sim with the store check
// on, the default media and scripts/demo.script (power-on, the list, every track, the
// gallery, a recording and its playback, power-off), with the waiting loops skipped and
// run pass by pass; and what keeping the board for a failure bundle once an emulated
// second costs the demo (best of three with it and with --no-bundle); what --profile costs
// it (best of three) and the profile's size an emulated minute; what --coverage costs the
// demo, skipping and not, and the share of the firmware's lines it reaches. Each demo's
// outputs land beside this program in demo/ and demo-no-skip/.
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
  double with = 1e9, without = 1e9;
  for (int i = 0; i < 3; ++i) {
    double wall = 0;
    if (const int failed = demo(here / "demo-bundle", {}, &wall)) return failed;
    with = std::min(with, wall);
    if (const int failed = demo(here / "demo-bundle", {"--no-bundle"}, &wall)) return failed;
    without = std::min(without, wall);
  }
  std::printf(
      "failure bundle: the demo in %.3f wall s keeping the board once an emulated second, %.3f s without "
      "(--no-bundle): %+.1f %%\n",
      with, without, (with / without - 1) * 100);
  const std::filesystem::path profiled = here / "demo-profile";
  const std::string profile = (here / "demo-profile.txt").string();  // beside the outputs, which each run clears
  double plain = 1e9, with_profile = 1e9;
  for (int i = 0; i < 3; ++i) {
    double wall = 0;
    if (const int failed = demo(profiled, {"--profile", profile}, &wall)) return failed;
    with_profile = std::min(with_profile, wall);
    if (const int failed = demo(profiled, {}, &wall)) return failed;
    plain = std::min(plain, wall);
  }
  std::ifstream status(profiled / "status.json");
  std::stringstream text;
  text << status.rdbuf();
  const double minutes = status_number(text.str(), "seconds") / 60;
  std::printf(
      "--profile: the demo in %.3f wall s profiled, %.3f s without: %.2f x; the profile %.1f KB an emulated "
      "minute\n",
      with_profile, plain, with_profile / plain,
      static_cast<double>(std::filesystem::file_size(profile)) / 1024 / minutes);

  const std::string info = (here / "demo.info").string();
  for (const bool skipping : {true, false}) {
    std::vector<std::string> plain;
    if (!skipping) plain.push_back("--no-skip");
    std::vector<std::string> counted = plain;
    counted.insert(counted.end(), {"--coverage", info});
    double on = 1e9, off = 1e9;
    for (int i = 0; i < (skipping ? 3 : 1); ++i) {
      double wall = 0;
      if (const int failed = demo(here / "demo-coverage", counted, &wall)) return failed;
      on = std::min(on, wall);
      if (const int failed = demo(here / "demo-coverage", plain, &wall)) return failed;
      off = std::min(off, wall);
    }
    std::printf("coverage: the demo%s in %.3f wall s with --coverage, %.3f s without: %.2f x\n",
                skipping ? "" : " (--no-skip)", on, off, on / off);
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
