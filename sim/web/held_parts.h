// Which of the board's parts the pages have down: the keypad's 16 keys (parts 0..15, by
// scan code) and the two push buttons (16 the left, 17 the right).
//
// A part is down while any page holds it, and for at least kMinimumPress of emulated time
// from when it went down: a tap on the page (a click, a touch) lasts a few milliseconds,
// shorter than the keypad's debounce, and would be lost; a finger's press lasts longer.
// Times are the board's emulated instants, so a tap is as long whatever the speed.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "sim/core/types.h"

namespace sim::web {

class HeldParts {
 public:
  static constexpr int kParts = 18;
  static constexpr int kLeftButton = 16, kRightButton = 17;
  static constexpr Picos kMinimumPress = kSecond * 60 / 1000;

  struct Change {
    int part;
    bool down;
    bool operator==(const Change&) const = default;
  };

  void hold(std::uint64_t page, int part, bool down);
  void leave(std::uint64_t page);  // lets go of all that the page held
  // Brings the parts to what they are at `now`: the ones that went down or up.
  std::vector<Change> settle(Picos now);
  // When a part held no longer goes up, if nothing changes before (Picos::max(): none).
  Picos next_release() const;
  // Every part up at once, held by no page (the board's power-on let go of them).
  void clear();

 private:
  bool held(int part) const;

  std::map<std::uint64_t, std::uint32_t> held_;  // by page: bit p, part p held
  std::uint32_t down_ = 0;                       // bit p, part p down on the board
  std::array<Picos, kParts> down_at_{};          // when each part went down, while it is down
};

}  // namespace sim::web
