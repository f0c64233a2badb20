#include "sim/core/scheduler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Three events that write their names in the order they fire.
class ThreeEvents : public ::testing::Test {
 protected:
  sim::Clock clock{64'000'000};
  sim::Scheduler sched{clock};
  std::string order;
  const sim::Scheduler::EventId a = sched.add("a", [this] { order += 'a'; });
  const sim::Scheduler::EventId b = sched.add("b", [this] { order += 'b'; });
  const sim::Scheduler::EventId c = sched.add("c", [this] { order += 'c'; });
};

TEST_F(ThreeEvents, FireEarliestFirstAndEqualTimesInSchedulingOrder) {
  sched.schedule(c, sim::Cycles{100});
  sched.schedule(b, sim::Cycles{50});
  sched.schedule(a, sim::Cycles{100});  // same instant as c, scheduled after it
  EXPECT_EQ(sched.next_deadline(), sim::Cycles{50});
  sched.advance_to(sim::Cycles{99});
  EXPECT_EQ(sched.fire_due(), 1);
  sched.advance_to(sim::Cycles{200});
  EXPECT_EQ(sched.fire_due(), 2);
  EXPECT_EQ(order, "bca");
  EXPECT_EQ(sched.next_deadline(), sim::kNever);
}

// The next deadline is kept as events move and are cancelled: moving the earliest later,
// cancelling it while another shares its instant, moving another one later or earlier.
TEST_F(ThreeEvents, TheNextDeadlineFollowsEveryMoveAndCancel) {
  struct Case {
    sim::Scheduler::EventId id;
    std::uint64_t when;  // 0: cancel
    std::uint64_t next;  // the next deadline after it
  };
  const Case cases[] = {
      {a, 100, 100}, {b, 100, 100}, {c, 300, 100},
      {a, 0, 100},    // cancelled; b still holds the instant
      {b, 200, 200},  // the earliest moves later
      {c, 400, 200},  // another moves later
      {a, 150, 150},  // one comes before
      {a, 0, 200},   {b, 0, 400},   {c, 0, sim::kNever.count()},
  };
  for (const Case& k : cases) {
    if (k.when)
      sched.schedule(k.id, sim::Cycles{k.when});
    else
      sched.cancel(k.id);
    EXPECT_EQ(sched.next_deadline(), sim::Cycles{k.next}) << "after event " << k.id << " at " << k.when;
  }
  // Three at one instant fire in the order they were scheduled, each leaving the next.
  sched.schedule(c, sim::Cycles{500});
  sched.schedule(a, sim::Cycles{500});
  sched.schedule(b, sim::Cycles{600});
  sched.schedule(b, sim::Cycles{500});
  sched.advance_to(sim::Cycles{500});
  EXPECT_EQ(sched.fire_due(), 3);
  EXPECT_EQ(order, "cab");
  EXPECT_EQ(sched.next_deadline(), sim::kNever);
}

TEST(Scheduler, AnEventScheduledFromACallbackAtTheSameInstantStillFires) {
  sim::Clock clock(8'000'000);
  sim::Scheduler sched(clock);
  int ticks = 0;
  // Declared before the callback, which needs its own id to reschedule itself.
  sim::Scheduler::EventId tick = 0;
  tick = sched.add("tick", [&] {
    // event_time() is when the event was due, not the current time: the ticks fall at 10, 20 and
    // 30, all within one fire_due at 1000.
    if (++ticks < 3) sched.schedule(tick, sched.event_time() + sim::Cycles{10});
  });
  sched.schedule(tick, sim::Cycles{10});
  sched.advance_to(sim::Cycles{1000});  // the CPU overshot: the events keep their own phase
  sched.fire_due();
  EXPECT_EQ(ticks, 3);
}

TEST(Scheduler, InstantsInPicosecondsSurviveAClockChange) {
  sim::Clock clock(8'000'000);
  sim::Scheduler sched(clock);
  bool fired = false;
  const auto e = sched.add("script step", [&] { fired = true; });
  sched.schedule_at_picos(e, 2 * sim::kSecond);
  EXPECT_EQ(sched.when(e), sim::Cycles{16'000'000});
  sched.advance_to(sim::Cycles{8'000});  // 1 ms at 8 MHz, then the PLL goes to 64 MHz
  clock.set_hz(64'000'000, sched.now());
  // Called after the clock has its new rate. 1 ms has passed, so 1.999 s remain at 64 MHz: 8000 +
  // 127936000 cycles.
  sched.on_frequency_change();
  EXPECT_EQ(sched.when(e), sim::Cycles{8'000 + 64'000'000ull * 1999 / 1000});
  EXPECT_DOUBLE_EQ(clock.seconds_at(sched.when(e)), 2.0);
  EXPECT_FALSE(fired);
}

TEST(Scheduler, SaveAndRestoreBringBackPendingEvents) {
  sim::Clock clock(64'000'000);
  sim::Scheduler sched(clock);
  int fired = 0;
  const auto e = sched.add("e", [&] { ++fired; });
  sched.schedule(e, sim::Cycles{500});
  const auto saved = sched.save();
  sched.advance_to(sim::Cycles{600});
  sched.fire_due();
  sched.restore(saved);
  EXPECT_TRUE(sched.pending(e));
  EXPECT_EQ(sched.now(), sim::Cycles{0});
  sched.advance_to(sim::Cycles{500});
  sched.fire_due();
  // Once before the restore and once after; the snapshot does not cover the callback's own
  // variables.
  EXPECT_EQ(fired, 2);
}

// Cycles to picoseconds and back, exact at any frequency and however far from the last
// change: against the plain 128-bit arithmetic, for frequencies whose cycle is a whole
// number of picoseconds, one that is not, and one sharing no factor with a second.
TEST(Clock, ConvertsExactlyAtEveryFrequency) {
  using u128 = unsigned __int128;
  constexpr std::uint64_t kP = sim::kPicosPerSecond;
  for (const std::uint32_t hz : {8'000'000u, 64'000'000u, 66'000'000u, 60'000'000u, 4'294'967'291u, 1'000'003u}) {
    sim::Clock clock(8'000'000);
    const sim::Cycles epoch{12'345};
    clock.set_hz(hz, epoch);
    const sim::Picos epoch_picos = clock.picos_at(epoch);
    for (const std::uint64_t n : {0ull, 1ull, 2ull, 999ull, 18'446'744ull, 123'456'789'012ull, 9'999'999'999'999ull}) {
      SCOPED_TRACE(std::to_string(hz) + " Hz, " + std::to_string(n) + " cycles on");
      const sim::Picos at = clock.picos_at(epoch + sim::Cycles{n});
      EXPECT_EQ((at - epoch_picos).count(), static_cast<std::uint64_t>(u128{n} * kP / hz));
      const sim::Picos p = epoch_picos + sim::Picos(n * 7919);
      EXPECT_EQ(clock.cycle_at_picos(p).count() - epoch.count(),
                static_cast<std::uint64_t>((u128{n * 7919} * hz + kP - 1) / kP));
      EXPECT_EQ(clock.cycle_at_picos(at), epoch + sim::Cycles{n});
    }
  }
}

}  // namespace
