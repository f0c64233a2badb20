// The history GDB goes backwards in, on the real image: going back to a point gives the
// very state the board had when it passed there forward (registers, memory, devices,
// time), inside a skipped waiting loop too, with the inputs made on the way made again;
// its bounds drop the oldest checkpoints.
#include "sim/board/history.h"

#include <gtest/gtest.h>

#include "sim/board/hardware.h"
#include "sim/core/memory.h"
#include "tests/support/firmware_board.h"

namespace {

using sim::History;
using sim::Picos;
using sim::Runner;
using test::FirmwareBoard;

constexpr Picos kSlice = sim::kSecond / 100;

// One checkpoint per interval exactly, whatever the host's speed.
History::Options every(Picos interval, Picos reach = sim::kSecond * 60, std::size_t memory = std::size_t{256} << 20) {
  History::Options o;
  o.reach = reach;
  o.memory_bytes = memory;
  o.interval = interval;
  o.host_share = 0;
  return o;
}

// What a point of the run leaves: every register of every mode, the memories, each
// part's state, the time.
struct State {
  std::vector<std::uint32_t> registers;
  std::uint64_t instructions;
  std::size_t memory_hash;
  std::vector<std::vector<std::uint8_t>> parts;
  Picos at;
  bool operator==(const State&) const = default;
};

State state_of(FirmwareBoard& board) {
  const sim::Cpu& cpu = board.debugger().cpu();
  State s;
  for (sim::Mode m : {sim::Mode::User, sim::Mode::Fiq, sim::Mode::Irq, sim::Mode::Supervisor, sim::Mode::Abort,
                      sim::Mode::Undefined}) {
    for (int n = 0; n < 15; ++n) s.registers.push_back(cpu.banked(m, n));
    if (m != sim::Mode::User) s.registers.push_back(cpu.spsr_of(m));
  }
  s.registers.push_back(cpu.pc());
  s.registers.push_back(cpu.cpsr());
  s.instructions = cpu.instructions();
  const sim::Memory& memory = std::as_const(board.hardware()).memory();
  std::string bytes(memory.sdram().begin(), memory.sdram().end());
  bytes.append(memory.sram().begin(), memory.sram().end());
  s.memory_hash = std::hash<std::string>{}(bytes);
  for (const sim::Stateful* p : board.hardware().stateful()) s.parts.push_back(p->save());
  s.at = board.hardware().picos();
  return s;
}

TEST(History, GoingBackGivesTheStateTheBoardHadThereForwardInsideSkippedLoopsToo) {
  FirmwareBoard board{FirmwareBoard::AtPowerOn{}};
  History history(board.debugger(), every(sim::kSecond / 4));
  Runner& runner = board.runner();
  struct Mark {
    const char* what;
    Picos at;
    Runner::Point point;
    State forward;
  };
  // Points a slice apart at different stages; the instruction counts are found on the way.
  std::vector<Mark> marks = {{"the start-up", sim::kSecond / 2, {}, {}},
                             {"the menu, waiting", sim::kSecond * 2, {}, {}},
                             {"the menu, later", sim::kSecond * 3 + sim::kSecond / 7, {}, {}},
                             {"after the key", sim::kSecond * 4 + sim::kSecond * 9 / 10, {}, {}}};
  bool pressed = false;
  std::size_t next = 0;
  std::uint64_t skipped_at_mark = 0;
  while (board.hardware().picos() < sim::kSecond * 5) {
    if (!pressed && board.hardware().picos() >= sim::kSecond * 4 + sim::kSecond * 3 / 10) {  // at the menu
      pressed = true;
      history.input("key", [&board] { board.debugger().press_key(0, sim::kSecond / 8); });
    }
    if (next < marks.size() && board.hardware().picos() >= marks[next].at) {
      // Into the middle of what the next slice runs: a point the skipper would have jumped over.
      const std::uint64_t before = board.debugger().cpu().instructions();
      const std::uint64_t skipped = board.debugger().cpu().skipped_instructions();
      auto probe = runner.snapshot();
      runner.run_until_instant([] { return false; }, board.hardware().picos() + kSlice);
      const std::uint64_t after = board.debugger().cpu().instructions();
      if (next == 1) skipped_at_mark = board.debugger().cpu().skipped_instructions() - skipped;
      runner.restore(*probe);
      ASSERT_TRUE(runner.run_to_point({before + (after - before) / 2 + 1, Picos{}, true}));
      marks[next].point = runner.point();
      marks[next].forward = state_of(board);
      ++next;
    }
    runner.run_until_instant([] { return false; }, board.hardware().picos() + kSlice);
    history.tick();
  }
  ASSERT_EQ(next, marks.size());
  EXPECT_GT(skipped_at_mark, 1000u) << "the menu's mark lies in a stretch the skipper carries at once";
  EXPECT_LT(history.bytes(), std::size_t{64} << 20);
  const std::size_t checkpoints = history.checkpoints();
  EXPECT_GE(checkpoints, 20u);

  // Latest first, then the earliest: going back and forth along the recorded run.
  for (std::size_t k : {3, 2, 0, 1, 3}) {
    SCOPED_TRACE(marks[k].what);
    const Runner::Point& p = marks[k].point;
    ASSERT_TRUE(history.replay(*history.checkpoint_before(p), p));
    EXPECT_TRUE(state_of(board) == marks[k].forward);
  }
  // The same with the board's waiting loops run pass by pass: the same state.
  FirmwareBoard plain{FirmwareBoard::AtPowerOn{}};
  plain.set_skipping(false);
  ASSERT_TRUE(plain.runner().run_to_point(marks[1].point));
  EXPECT_TRUE(state_of(plain) == marks[1].forward) << "skipping on or off, the same point";

  // Back to an instant: the board there, as it passed it.
  const Picos instant = marks[1].point.at + sim::kSecond / 3;
  ASSERT_TRUE(history.go_to_instant(instant));
  EXPECT_GE(board.hardware().picos(), instant);
  EXPECT_LT(board.hardware().picos(), instant + sim::kSecond / 10000);
  EXPECT_GT(history.checkpoints(), 4u);
  EXPECT_LT(history.checkpoints(), checkpoints);
  const Runner::Point there = runner.point();
  ASSERT_TRUE(history.go_to(history.begin()));
  ASSERT_TRUE(runner.run_to_point(there));

  // Going to a point forgets what came after it.
  ASSERT_TRUE(history.go_to(marks[2].point));
  EXPECT_TRUE(state_of(board) == marks[2].forward);
  EXPECT_LT(history.checkpoints(), checkpoints);
  EXPECT_FALSE(history.go_to(marks[3].point)) << "a point of the run that is no longer";
  ASSERT_TRUE(history.go_to({marks[3].point.instructions, Picos{}, true})) << "forward again: the run goes on";
  EXPECT_FALSE(state_of(board) == marks[3].forward) << "without the key pressed after the point gone back to";
}

TEST(History, KeepsNoMoreThanItsReachAndItsMemoryAllow) {
  struct Case {
    const char* what;
    History::Options options;
    double begins_after;  // seconds: the oldest checkpoint at or after (3 s in)
  };
  const Case cases[] = {
      {"a reach of 1 s", every(sim::kSecond / 4, sim::kSecond), 1.75},
      {"10.25 MB", every(sim::kSecond / 4, sim::kSecond * 60, std::size_t{41} << 18), 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FirmwareBoard board{FirmwareBoard::AtPowerOn{}};
    History history(board.debugger(), c.options);
    while (board.hardware().picos() < sim::kSecond * 3) {
      board.runner().run_until_instant([] { return false; }, board.hardware().picos() + kSlice);
      history.tick();
    }
    EXPECT_GE(history.begin().at.seconds(), c.begins_after);
    EXPECT_LE(history.bytes(), c.options.memory_bytes);
    EXPECT_TRUE(history.go_to(history.begin()));
  }
}

}  // namespace
