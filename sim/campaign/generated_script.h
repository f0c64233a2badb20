// The scripts a seed makes: random presses of the keypad and the push buttons in the
// soak's manner (now and then one too short for the keypad's scan, now and then a long
// hold, a bounce, a pause long enough for a screen to come), and for the fuzzing kind
// random text into UART0 between them. The same seed makes the same script on any
// machine (a 64-bit Mersenne Twister, integers only).
#pragma once
#include <cstdint>
#include <string>

namespace campaign {

struct GeneratedScript {
  std::string text;
  unsigned presses = 0, sends = 0;
};

// At most `presses` presses after the main menu is up, all over before `seconds` of
// emulated time, then an end; with `fuzz`, a send of 1 to 64 random bytes now and then.
GeneratedScript generate_script(std::uint64_t seed, unsigned presses, bool fuzz, double seconds);

}  // namespace campaign
