#include "sim/campaign/generated_script.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace campaign {

namespace {

class Dice {
 public:
  explicit Dice(std::uint64_t seed) : rng_(seed) {}
  unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }
  // Whole milliseconds from lo to hi.
  unsigned ms(unsigned lo, unsigned hi) { return lo + pick(hi - lo + 1); }

 private:
  std::mt19937_64 rng_;
};

}  // namespace

GeneratedScript generate_script(std::uint64_t seed, unsigned presses, bool fuzz, double seconds) {
  Dice dice(seed);
  GeneratedScript out;
  out.text = "# " + std::to_string(presses) + (fuzz ? " fuzzed" : " random") + " presses from seed " +
             std::to_string(seed) + "\n";
  // The menu's last line: before it the keypad handler is not installed. The presses
  // are at instants from power-on, the first after the menu is up (at 4.2 s with the
  // default content), the last over a second before the limit.
  out.text += "wait screen-text \"12.- Apagar\" within 8s\n";
  const double first_ms = 5000, last_ms = (seconds - 1) * 1000;
  double at_ms = first_ms;
  unsigned previous_hold = 0;
  char line[160];
  while (out.presses < presses) {
    const unsigned length = dice.pick(20);
    const unsigned hold = length == 0   ? dice.ms(5, 25)  // shorter than the keypad's 30 ms scan delay
                          : length < 15 ? dice.ms(40, 250)
                          : length < 19 ? dice.ms(300, 1200)
                                        : dice.ms(1500, 4000);
    const unsigned gap = dice.pick(10) == 0 ? dice.ms(2000, 5000) : dice.ms(1, 300);
    const bool key = dice.pick(4) != 0;
    const unsigned number = key ? dice.pick(16) : dice.pick(2);
    std::string bounce;
    if (dice.pick(4) == 0)
      bounce = " bounce " + std::to_string(2 + dice.pick(7)) + " over " + std::to_string(dice.ms(2, 15)) + "ms";
    std::string send;
    if (fuzz && dice.pick(3) == 0) {
      send = "send \"";
      for (unsigned i = 1 + dice.pick(64); i > 0; --i) {
        std::snprintf(line, sizeof line, "\\x%02x", dice.pick(256));
        send += line;
      }
      send += "\"\n";
    }
    // Each press after the one before is over, its handler's 100 ms after the release,
    // and the gap.
    const double at = out.presses ? at_ms + previous_hold + 100 + gap : first_ms;
    if (at + hold + 15 > last_ms) break;
    at_ms = at;
    const std::string part =
        key ? "key " + std::to_string(number) : std::string(number ? "button right" : "button left");
    out.text += "at " + std::to_string(static_cast<unsigned long>(at)) + "ms press " + part + " for " +
                std::to_string(hold) + "ms";
    out.text += bounce + "\n" + send;
    if (!send.empty()) ++out.sends;
    previous_hold = hold + 15;
    ++out.presses;
  }
  out.text += "at " + std::to_string(static_cast<unsigned long>(std::max(at_ms + previous_hold + 200, first_ms))) +
              "ms expect no uart \"ERROR FATAL\"\nend\n";
  return out;
}

}  // namespace campaign
