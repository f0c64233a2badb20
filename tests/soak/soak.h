// The soak: the whole media device worked by seeded random presses of its keys and push
// buttons, episode after episode, over every screen: the main menu, the track list and
// a track playing, the gallery, the recorder and a recording, power-off and the logo of
// the next power-on. Presses are short or held for seconds, clean or bouncing, alone or
// overlapping.
//
// An episode goes to one screen, makes a few random presses there, then takes the way
// home (the key or the button that leaves each screen, or a wait for a track or a
// recording to end) and runs every check: no catching handler ran, the main menu is
// back, the flags hold legal values, and the store check saw no store outside the
// image's data, its buffers, the stacks and the frame buffer. A check that fails ends the soak with the
// seed, the episode and its presses written as a script for --script.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim/frontend/input_journal.h"
#include "tests/support/device_board.h"

namespace soak {

struct Figures {
  std::uint64_t events = 0, episodes = 0, power_cycles = 0;
  double emulated_seconds = 0;
  int tracks_played = 0, recordings = 0, galleries = 0, recorders = 0, keypad_failures = 0;
  int list_left_while_drawn = 0;  // key 15 while the list was drawn: one more key brought the menu
};

// Looks at the board after an episode: nothing when it holds, otherwise what is wrong.
struct Check {
  const char* name;
  std::function<std::optional<std::string>(test::DeviceBoard& board, bool powered_off)> failed;
};

class Soak {
 public:
  explicit Soak(std::uint64_t seed);

  // One episode; nothing when every check held, otherwise the report.
  std::optional<std::string> episode();
  const Figures& figures() const { return figures_; }
  double emulated_seconds() const { return figures_.emulated_seconds + board_.seconds() - since_; }

  // The checks made after every episode; a test or a tool may add its own.
  std::vector<Check>& checks() { return checks_; }

  // From now on the presses are written to an input log (sim/frontend/input_log.h) at
  // `path`, up to the first power cycle (a restore of the power-on snapshot, which is no
  // input a log holds); finish_recording() writes the releases still ahead.
  void record(const std::string& path, const sim::frontend::InputLogHeader& header) { journal_.record(path, header); }
  void finish_recording() { journal_.stop_recording(); }
  test::DeviceBoard& board() { return board_; }

 private:
  enum class Screen { Menu, Track, Gallery, Recorder, PowerOff };
  struct Press {
    bool key;            // a keypad key, or a push button
    int number;          // the key, or the button (0 left, 1 right)
    double after, hold;  // emulated seconds: from the press before, and held
    sim::Bounce bounce;
  };

  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
  double between(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(rng_() >> 11) * 0x1p-53; }
  Press random_press();
  void press(const Press& p);
  void journal_press(bool key, int number, sim::Picos at, sim::Picos hold, sim::Bounce bounce);
  void press_key(int key) { press({true, key, 0, 0.15, {}}); }
  void press_button(int button) { press({false, button, 0, 0.15, {}}); }
  void power_cycle();
  std::optional<std::string> way_home(bool& powered_off);
  bool player_waits_for_a_list_left();
  std::string where_it_is();  // the function running, the digit and the flags, for a report

  std::mt19937_64 rng_;
  std::uint64_t seed_;
  test::DeviceBoard board_;
  sim::frontend::InputJournal journal_{board_};  // every press goes through it
  std::shared_ptr<const sim::Board::Snapshot> power_on_;
  std::uint64_t menu_hash_ = 0;
  std::vector<Check> checks_;
  Figures figures_;
  double since_ = 0;                // board seconds when the figures' time was last added up
  std::vector<std::string> steps_;  // the episode's presses, as script lines
};

}  // namespace soak
