// soak: the device under seeded random presses (tests/soak/soak.h) until it has made
// EVENTS presses over at least MINUTES emulated minutes; prints the figures, or the
// report of the first check that failed (exit 1).
//
//   soak [--seed S] [--events N] [--minutes M]
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/soak/soak.h"

// Exit status 2 means a bad command line, 1 a failed check with its report on stderr, 0 a finished
// soak.
int main(int argc, char** argv) {
  std::uint64_t seed = 1, events = 10000;
  double minutes = 30;
  // Options come in pairs, so the index steps by two; a last option without a value gets "" and is
  // refused below.
  for (int i = 1; i < argc; i += 2) {
    const std::string o = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    char* end = nullptr;
    errno = 0;
    if (o == "--seed")
      seed = std::strtoull(value, &end, 10);
    else if (o == "--events")
      events = std::strtoull(value, &end, 10);
    else if (o == "--minutes")
      minutes = std::strtod(value, &end);
    else {
      std::fprintf(stderr, "soak: unknown option %s (--seed S --events N --minutes M)\n", o.c_str());
      return 2;
    }
    // A value must be consumed whole: empty text, trailing characters and a range error are
    // refused. The minus sign is tested separately because strtoull accepts it and wraps, turning
    // "-1" into 18446744073709551615. Negating the range test on minutes also refuses NaN, which
    // fails every comparison.
    if (!*value || *end || errno || value[0] == '-' || !(minutes >= 0 && minutes < 1e6)) {
      std::fprintf(stderr, "soak: %s takes a number, not \"%s\"\n", o.c_str(), value);
      return 2;
    }
  }
  // Taken before the soak is constructed, so its set-up counts in the host time and lowers the
  // speed ratio.
  const auto start = std::chrono::steady_clock::now();
  soak::Soak s(seed);
  // Both targets must be met, and they are tested only between episodes, so the totals may
  // overshoot: 10000 presses after 20 minutes still go on to 30.
  while (s.figures().events < events || s.emulated_seconds() < minutes * 60)
    if (const auto failed = s.episode()) {
      std::fputs(failed->c_str(), stderr);
      return 1;
    }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const soak::Figures& f = s.figures();
  const double emulated = s.emulated_seconds();
  std::printf(
      "seed %llu: %llu presses in %llu episodes over %.1f emulated minutes (%.0f s of the host's, %.1fx real "
      "time); %llu power cycles, %d tracks played, %d gallery walks, %d recorder visits, %d recordings, "
      "%d keypad failure lines, %d lists left while drawn; every check held after every episode\n",
      static_cast<unsigned long long>(seed), static_cast<unsigned long long>(f.events),
      static_cast<unsigned long long>(f.episodes), emulated / 60, wall, emulated / wall,
      static_cast<unsigned long long>(f.power_cycles), f.tracks_played, f.galleries, f.recorders, f.recordings,
      f.keypad_failures, f.list_left_while_drawn);
  // The same for scripts/run-soak to add up.
  std::printf("figures\t%llu\t%llu\t%.3f\t%.3f\t%llu\t%d\t%d\t%d\t%d\t%d\t%d\n",
              static_cast<unsigned long long>(f.events), static_cast<unsigned long long>(f.episodes), emulated, wall,
              static_cast<unsigned long long>(f.power_cycles), f.tracks_played, f.galleries, f.recorders, f.recordings,
              f.keypad_failures, f.list_left_while_drawn);
  return 0;
}
