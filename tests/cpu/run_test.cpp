// Running the core: whole instructions up to the deadline, a stop requested or a
// deadline moved by the bus during an access, an interrupt line raised during a run,
// watches and break points, and how long an interrupt waits for the instruction it
// arrives in.
#include "tests/cpu/core_fixture.h"

namespace cputest {
namespace {

using namespace arm;

// NOP (1 cycle), LDM of four words (1S + 4 data + 1I = 6), then NOPs: every access costs 1.
class RunTest : public CoreTest {
 protected:
  RunTest() {
    arm({kNop, ldm(IA, 1, 0xf), kNop, kNop, kNop, kNop});
    set_mode(Mode::Supervisor);
    cpu.set_reg(1, kData);
  }
  void run_to(Cycles d) {
    deadline = d;
    cpu.run();
  }
};

TEST_F(RunTest, RunsWholeInstructionsUntilTheCounterReachesTheDeadline) {
  struct Case {
    std::uint64_t deadline;
    std::uint64_t instructions;
    std::uint64_t now;  // the LDM is never split: a deadline inside it is passed
  };
  for (const Case c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{2, 2, 7}, Case{7, 2, 7}, Case{8, 3, 8}, Case{10, 5, 10}}) {
    cpu.set_pc(kCode);
    now = Cycles{0};
    const std::uint64_t before = cpu.instructions();
    run_to(Cycles{c.deadline});
    SCOPED_TRACE(c.deadline);
    EXPECT_EQ(cpu.instructions() - before, c.instructions);
    EXPECT_EQ(now, Cycles{c.now});
  }
}

TEST_F(RunTest, RunningAgainContinuesAndAPassedDeadlineRunsNothing) {
  run_to(Cycles{2});
  EXPECT_EQ(cpu.pc(), kCode + 8);
  run_to(Cycles{2});
  EXPECT_EQ(cpu.pc(), kCode + 8);
  EXPECT_EQ(now, Cycles{7});
  run_to(Cycles{9});
  EXPECT_EQ(cpu.pc(), kCode + 16);
  EXPECT_EQ(now, Cycles{9});
}

TEST_F(RunTest, StepIgnoresTheDeadline) {
  deadline = Cycles{0};
  EXPECT_EQ(step(2), Cycles{7});
  EXPECT_EQ(cpu.pc(), kCode + 8);
}

// What a device does when the core's first instruction stores to it, and where the
// run then ends.
enum class Action { Nothing, RequestStop, DeadlineToNow, DeadlineLater, CounterAdvanced, MaskedIrqRaised };
struct DeviceActionCase {
  const char* name;
  Action action;
  std::uint64_t instructions;  // executed by the run
  std::uint64_t now;           // after it
};
void PrintTo(const DeviceActionCase& c, std::ostream* os) { *os << c.name; }

class DeviceActionTest : public CoreTest, public ::testing::WithParamInterface<DeviceActionCase> {
 protected:
  void act(Action a) {
    switch (a) {
      case Action::Nothing: break;
      case Action::RequestStop: cpu.request_stop(); break;
      case Action::DeadlineToNow: deadline = now; break;
      case Action::DeadlineLater: deadline = Cycles{10}; break;
      case Action::CounterAdvanced: now += Cycles{2}; break;
      case Action::MaskedIrqRaised: cpu.set_interrupt_lines(true, false); break;
    }
  }
};

// The store costs 1N of code and the device's 4; each NOP 1. The deadline is 8.
TEST_P(DeviceActionTest, EndsTheRunWhereItShould) {
  const DeviceActionCase& c = GetParam();
  arm({str(0, 2), kNop, kNop, kNop, kNop, kNop, kNop, kNop});
  set_mode(Mode::Supervisor, kCpsrI);
  cpu.set_reg(2, kDevice);
  bus.device_cost = 4;
  bus.on_device_write = [&](std::uint32_t, std::uint32_t) { act(c.action); };
  deadline = Cycles{8};
  cpu.run();
  EXPECT_EQ(cpu.instructions(), c.instructions);
  EXPECT_EQ(now, Cycles{c.now});
  EXPECT_EQ(cpu.mode(), Mode::Supervisor);
}

const DeviceActionCase kDeviceActions[] = {
    {"nothing", Action::Nothing, 4, 8},
    {"request_stop", Action::RequestStop, 1, 5},
    {"deadline_moved_to_now", Action::DeadlineToNow, 1, 5},
    {"deadline_moved_later", Action::DeadlineLater, 6, 10},
    {"counter_advanced", Action::CounterAdvanced, 2, 8},
    {"masked_irq_line_raised", Action::MaskedIrqRaised, 1, 5},
};
INSTANTIATE_TEST_SUITE_P(Actions, DeviceActionTest, ::testing::ValuesIn(kDeviceActions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, AWatchStopsBeforeItsInstructionAndResumingRunsItOnce) {
  std::vector<bool> answers = {true, false};
  int calls = 0;
  cpu.add_watch(kCode + 8, [&] { return answers[static_cast<std::size_t>(calls++)]; });
  run_to(Cycles{100});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cpu.pc(), kCode + 8);
  EXPECT_EQ(now, Cycles{7});
  run_to(Cycles{9});
  EXPECT_EQ(calls, 1);  // not again for the instruction it stopped before
  EXPECT_EQ(cpu.pc(), kCode + 16);
  cpu.set_pc(kCode + 8);  // reached anew: the watch runs, and lets the core go on
  run_to(Cycles{10});
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(cpu.pc(), kCode + 12);
}

// at_break() tells whether the break point set last was reached.
TEST_F(RunTest, ABreakPointStopsOnce) {
  cpu.break_at(kCode + 4);
  run_to(Cycles{100});
  EXPECT_TRUE(cpu.at_break());
  EXPECT_EQ(cpu.pc(), kCode + 4);
  EXPECT_EQ(now, Cycles{1});
  cpu.set_pc(kCode);
  run_to(Cycles{8});  // through the LDM at kCode + 4 this time
  EXPECT_EQ(cpu.pc(), kCode + 8);
}

// An interrupt whose line rises during an instruction (here at the instruction's first
// device access) waits for the instruction to end; the entry then takes 2S + 1N, and
// the handler starts. Page 0 costs N 7, S 2; each device access 11.
struct LatencyCase {
  const char* name;
  bool thumb;
  std::uint32_t insn;
  bool fiq;
  std::uint64_t handler_starts;  // the counter as the handler's first instruction begins
};
void PrintTo(const LatencyCase& c, std::ostream* os) { *os << c.name; }

class LatencyTest : public CoreTest, public ::testing::WithParamInterface<LatencyCase> {};

constexpr std::uint32_t kAfterLdm = kCode + 0x100;  // where the LDM's loaded PC goes

TEST_P(LatencyTest, TheHandlerStartsAfterTheInstructionAndTheEntry) {
  const LatencyCase& c = GetParam();
  use_distinct_timing();
  bus.device_cost = 11;
  bus.device_words[kDevice + 60] = kAfterLdm;
  if (c.thumb)
    thumb({static_cast<std::uint16_t>(c.insn)});
  else
    arm({c.insn});
  put_arm(kAfterLdm, {kNop});
  set_mode(Mode::Supervisor, c.thumb ? kCpsrT : 0);
  cpu.set_reg(2, kDevice);
  cpu.set_reg(13, kDevice + 0x100);
  const auto rise = [&](std::uint32_t, std::uint32_t) { cpu.set_interrupt_lines(!c.fiq, c.fiq); };
  bus.on_device_read = rise;
  bus.on_device_write = rise;
  Cycles started;
  cpu.add_watch(vector_address(c.fiq ? Exception::Fiq : Exception::Irq), [&] {
    started = now;
    return true;
  });
  deadline = Cycles{10000};
  for (int runs = 0; runs < 3 && started == Cycles{}; ++runs) cpu.run();
  EXPECT_EQ(started, Cycles{c.handler_starts});
}

const LatencyCase kLatencies[] = {
    // 1N + 1 device access; then 2 + 7 + 2.
    {"irq_in_str", false, str(0, 2), false, 7 + 11 + 11},
    {"fiq_in_str", false, str(0, 2), true, 7 + 11 + 11},
    // 1N + 16 device accesses.
    {"irq_in_stm_of_sixteen", false, stm(IA, 2, 0xffff), false, 7 + 16 * 11 + 11},
    // The longest: 1S + 16 device accesses + 1I + the refill at the loaded PC (7 + 2).
    {"fiq_in_ldm_of_sixteen_with_the_pc", false, ldm(IA, 2, 0xffff), true, 2 + 16 * 11 + 1 + 9 + 11},
    {"irq_in_thumb_push_of_nine", true, thumb::push(0xff, true), false, 7 + 9 * 11 + 11},
};
INSTANTIATE_TEST_SUITE_P(Latency, LatencyTest, ::testing::ValuesIn(kLatencies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cputest
