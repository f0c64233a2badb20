// The board's keys and buttons as the pages hold them: taps held for the minimum press.
#include "sim/web/held_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using sim::Picos;
using sim::web::HeldParts;

// Multiplies before it divides, so the whole milliseconds used here come out exact.
constexpr Picos ms(std::uint64_t n) { return sim::kSecond * n / 1000; }

// The events of one list must be in time order, since the board's clock only runs forward through
// them.
struct Event {
  std::uint64_t at_ms, page;
  int part;  // -1: the page goes away
  // Not read when `part` is negative: leaving lets go of whatever the page held.
  bool down;
};

// The parts' changes on the board, "MS:PART+" (down) or "MS:PART-" (up), as the board
// runs through the events: each between slices, the slices ending at every release.
std::string timeline(const std::vector<Event>& events) {
  HeldParts parts;
  std::string out;
  auto settle = [&](Picos now) {
    for (const HeldParts::Change& c : parts.settle(now))
      out += std::to_string(now / ms(1)) + ":" + std::to_string(c.part) + (c.down ? "+ " : "- ");
  };
  // Releases due by the time of an event are settled first, each at its own instant. For a tap at
  // 0 let go at 5, with the next event at 100, the release is written as 60 and not as 100.
  for (const Event& e : events) {
    while (parts.next_release() <= ms(e.at_ms)) settle(parts.next_release());
    if (e.part < 0)
      parts.leave(e.page);
    else
      parts.hold(e.page, e.part, e.down);
    // Settling after each event shows a press even when its release comes at the same instant:
    // down and up at 7 give "7:4+" here, and "67:4-" once the 60 ms are over.
    settle(ms(e.at_ms));
  }
  while (parts.next_release() != Picos::max()) settle(parts.next_release());
  if (!out.empty()) out.pop_back();
  return out;
}

// The minimum counts from when the part went down on the board, not from the latest press: a
// second tap at 30 to 35 still ends at 60, while a button tapped at 20 stays down until 80.
TEST(HeldParts, APartIsDownWhileHeldAndForTheMinimumPressAtLeast) {
  struct Case {
    const char* what;
    std::vector<Event> events;
    const char* changes;
  };
  const Case cases[] = {
      {"a tap", {{0, 1, 0, true}, {5, 1, 0, false}}, "0:0+ 60:0-"},
      {"a tap while time stands still", {{7, 1, 4, true}, {7, 1, 4, false}}, "7:4+ 67:4-"},
      {"a press as long as the minimum", {{0, 1, 0, true}, {60, 1, 0, false}}, "0:0+ 60:0-"},
      {"a longer press", {{0, 1, 0, true}, {100, 1, 0, false}}, "0:0+ 100:0-"},
      {"two pages on one key", {{0, 1, 9, true}, {10, 2, 9, true}, {20, 1, 9, false}, {90, 2, 9, false}}, "0:9+ 90:9-"},
      {"a second tap within the first's minimum",
       {{0, 1, 2, true}, {5, 1, 2, false}, {30, 2, 2, true}, {35, 2, 2, false}},
       "0:2+ 60:2-"},
      {"two taps apart",
       {{0, 1, 2, true}, {5, 1, 2, false}, {100, 1, 2, true}, {105, 1, 2, false}},
       "0:2+ 60:2- 100:2+ 160:2-"},
      {"a tap on a key and one on a button",
       {{0, 1, 3, true}, {1, 1, 3, false}, {20, 1, 17, true}, {21, 1, 17, false}},
       "0:3+ 20:17+ 60:3- 80:17-"},
      {"a page that goes away holding", {{0, 1, 15, true}, {100, 1, -1, false}}, "0:15+ 100:15-"},
      {"a page that goes away tapping", {{0, 1, 15, true}, {10, 1, -1, false}}, "0:15+ 60:15-"},
      {"a page that goes away leaves another's press",
       {{0, 1, 5, true}, {0, 2, 5, true}, {70, 1, -1, false}, {80, 2, 5, false}},
       "0:5+ 80:5-"},
      {"a release of what was not held", {{0, 1, 6, false}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(timeline(c.events), c.changes) << c.what;
}

TEST(HeldParts, AfterClearingNothingIsDownOrDue) {
  HeldParts parts;
  parts.hold(1, 0, true);
  parts.hold(2, 16, true);
  // Both parts must have been reported down, or the empty answer after clearing would prove
  // nothing.
  ASSERT_EQ(parts.settle(ms(0)).size(), 2u);
  parts.clear();
  // Clearing drops the presses without reporting them as released, so no "up" change comes for
  // parts 0 and 16.
  EXPECT_EQ(parts.settle(ms(1)), std::vector<HeldParts::Change>{});
  EXPECT_EQ(parts.next_release(), Picos::max());
  parts.hold(1, 0, true);  // down anew, from now
  EXPECT_EQ(parts.settle(ms(2)), (std::vector<HeldParts::Change>{{0, true}}));
}

}  // namespace
