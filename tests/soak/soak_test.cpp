// A short soak in the suite: a few seeds, each through every screen more than once.
#include <gtest/gtest.h>

#include "tests/soak/soak.h"
#include "tests/support/replayed_board.h"

namespace {

class ShortSoak : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(ShortSoak, EveryScreenTakesRandomPressesAndTheMenuComesBack) {
  soak::Soak s(GetParam());
  // Every screen once (an episode each, in turn), and at least 40 presses.
  while (s.figures().episodes < 5 || s.figures().events < 40)
    if (const auto failed = s.episode()) FAIL() << *failed;
  const soak::Figures& f = s.figures();
  EXPECT_GT(f.power_cycles, 0u);
  EXPECT_GT(f.tracks_played, 0);
  EXPECT_GT(f.galleries, 0);
  EXPECT_GT(f.recorders, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ShortSoak, ::testing::Values(1, 2, 3, 4));

// The episodes before the first power-off (the menu, a track, the gallery, the recorder),
// their presses bouncing and overlapping, recorded and replayed.
TEST(SoakReplayed, EpisodesRecordedAndReplayedLeaveTheSameBoard) {
  soak::Soak s(5);
  const std::string log = test::temporary_log("soak");
  s.record(log, test::kTestLogHeader);
  for (int i = 0; i < 4; ++i)
    if (const auto failed = s.episode()) FAIL() << *failed;
  s.finish_recording();
  EXPECT_GT(s.figures().events, 10u);
  test::expect_replayed_the_same(s.board(), log, false);
}

}  // namespace
