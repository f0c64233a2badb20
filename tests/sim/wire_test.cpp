#include "sim/core/wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A level reaches its listeners once per change, in the order they were connected; a
// drive to the level it holds, and a quiet hold, reach nobody until notify().
TEST(Wire, ListenersHearEachChangeOnceInTheOrderTheyWereConnected) {
  sim::Wire w;
  std::string heard;
  w.on_change([&](bool v) { heard += v ? "a1 " : "a0 "; });
  w.on_change([&](bool v) { heard += v ? "b1 " : "b0 "; });
  struct Step {
    const char* what;
    bool level;
    bool quiet;
    const char* heard;
  };
  const Step steps[] = {
      {"low to low", false, false, ""},
      {"low to high", true, false, "a1 b1 "},
      {"high to high", true, false, ""},
      {"held low, quietly", false, true, ""},
      {"low to low after the quiet hold", false, false, ""},
      {"low to high again", true, false, "a1 b1 "},
  };
  for (const Step& s : steps) {
    heard.clear();
    if (s.quiet)
      w.hold(s.level);
    else
      w.set(s.level);
    EXPECT_EQ(heard, s.heard) << s.what;
    EXPECT_EQ(w.level(), s.level) << s.what;
  }
}

// A driver that settles two wires before either is heard: each listener sees both levels new.
TEST(Wire, HoldThenNotifyLetsSeveralWiresSettleBeforeAnyIsHeard) {
  sim::Wire a, b;
  std::vector<std::pair<bool, bool>> seen;
  auto look = [&](bool) { seen.push_back({a.level(), b.level()}); };
  a.on_change(look);
  b.on_change(look);
  const bool a_changed = a.hold(true), b_changed = b.hold(true);
  EXPECT_TRUE(a_changed);
  EXPECT_TRUE(b_changed);
  EXPECT_FALSE(a.hold(true)) << "no change the second time";
  a.notify();
  b.notify();
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, true}, {true, true}}));
}

// An input reads its open level until connected, then the wire's, and hears the wire's
// changes; one wire per input.
TEST(Input, ReadsItsOpenLevelUntilConnectedThenFollowsTheWire) {
  std::vector<bool> heard;
  sim::Input in(true, [&](bool v) { heard.push_back(v); });
  EXPECT_TRUE(in.level()) << "open";
  EXPECT_FALSE(in.connected());
  sim::Wire w, other;
  in.connect(w);
  EXPECT_FALSE(in.level()) << "the wire's level, low";
  w.set(true);
  w.set(false);
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
  EXPECT_THROW(in.connect(other), std::logic_error);
  other.set(true);
  EXPECT_FALSE(in.level()) << "still on the first wire";
  EXPECT_EQ(heard.size(), 2u);
}

TEST(Pulse, EachFireReachesEveryListenerAndHoldsNothing) {
  sim::Pulse p;
  EXPECT_FALSE(p.connected());
  p.fire();  // nobody listens: nothing happens
  int first = 0, second = 0;
  p.on_pulse([&] { ++first; });
  p.on_pulse([&] { ++second; });
  EXPECT_TRUE(p.connected());
  for (int i = 0; i < 3; ++i) p.fire();
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 3);
}

TEST(Stream, EveryValueReachesTheListenersEvenWhenItRepeats) {
  sim::Stream<int> s;
  std::vector<int> got;
  s.on_value([&](const int& v) { got.push_back(v); });
  for (int v : {1, 1, 2, 1}) s.send(v);
  EXPECT_EQ(got, (std::vector<int>{1, 1, 2, 1}));
}

}  // namespace
