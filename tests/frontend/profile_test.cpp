// The profile of a hand-placed program whose calls, waits and interrupts are known: each
// stack's cycles against the board's cycles between the same points, taken on a twin
// board by watches and the exception observers; and the call stack's rules on made-up flows.
#include "sim/frontend/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "sim/board/hardware.h"
#include "sim/chip/interrupts.h"
#include "tests/support/program_board.h"
#include "tests/support/registers.h"

namespace {

using sim::frontend::CallStack;
using test::kEntry;
using test::kHandler;
using test::ProgramBoard;
using test::reg;

constexpr std::uint32_t kF = kEntry + 0x20, kG = kEntry + 0x30;

// program: calls f, which calls g, then g, then puts the chip in IDLE mode, again after each
// interrupt; g counts down 16384 passes. Timer 0 interrupts every 1.25 ms, inside the
// countdowns and IDLE mode.
const std::initializer_list<std::uint32_t> kCallsProgram = {
    0xe321f013,  // msr cpsr_c, #0x13: IRQ on
    0xeb000005,  // bl f
    0xeb000008,  // bl g
    0xe3a01776,  // mov r1, #0x01d80000: CLKCON at r1 + 4
    0xe5912004,  // ldr r2, [r1, #4]
    0xe3822004,  // orr r2, r2, #4: IDLE
    0xe5812004,  // 1: str r2, [r1, #4]
    0xeafffffd,  // b 1b
    0xe92d4000,  // f: stmfd sp!, {lr}
    0xeb000001,  // bl g
    0xe8bd8000,  // ldmfd sp!, {pc}
    0,
    0xe3a00901,  // g: mov r0, #0x4000
    0xe2500001,  // 1: subs r0, r0, #1
    0x1afffffd,  // bne 1b
    0xe12fff1e,  // bx lr
};
const std::uint32_t kTimerHandler[] = {
    // (the IRQ wakes the chip from IDLE mode)
    0xe92d0003,  // stmfd sp!, {r0, r1}
    0xe59f000c,  // ldr r0, =I_ISPC
    0xe3a01a02,  // mov r1, #0x2000: TIMER0
    0xe5801000,  // str r1, [r0]
    0xe8bd0003,  // ldmfd sp!, {r0, r1}
    0xe25ef004,  // subs pc, lr, #4
    0x01e00024,
};

struct CallsProgram {
  CallsProgram() : board(kCallsProgram) {
    board.write_bytes(kHandler, {reinterpret_cast<const std::uint8_t*>(kTimerHandler), sizeof kTimerHandler});
    board.handle("pISR_IRQ");
    board.bus().write(reg("INTCON"), 0x5, 4);
    board.bus().write(reg("INTMSK"), ~(sim::irq::kGlobal | 1u << sim::irq::TIMER0), 4);
    board.bus().write(reg("TCFG0"), 0, 4);
    board.bus().write(reg("TCFG1"), 0, 4);
    board.bus().write(reg("TCNTB0"), 5000, 4);
    board.bus().write(reg("TCON"), 0xa, 4);
    board.bus().write(reg("TCON"), 0x9, 4);
    image = board.image();
    image.symbols["f"] = {kF, 0x10, true};
    image.symbols["g"] = {kG, 0x10, true};
  }
  ProgramBoard board;
  sim::ElfImage image;
};

// Each stack's cycles by its line; and the cycles of every line that starts with `prefix`.
std::map<std::string, std::uint64_t> lines(const std::string& collapsed) {
  std::map<std::string, std::uint64_t> by;
  std::istringstream in(collapsed);
  for (std::string l; std::getline(in, l);) by[l.substr(0, l.rfind(' '))] += std::stoull(l.substr(l.rfind(' ') + 1));
  return by;
}
std::uint64_t under(const std::map<std::string, std::uint64_t>& by, const std::string& prefix) {
  std::uint64_t sum = 0;
  for (const auto& [stack, c] : by)
    if (stack == prefix || stack.starts_with(prefix + ";")) sum += c;
  return sum;
}

TEST(Profile, EachStackHasTheCyclesTheBoardSpentThereInterruptsAndWaitsIncluded) {
  const std::string path = ::testing::TempDir() + "profile_test.txt";
  constexpr double kSeconds = 0.1;
  CallsProgram profiled;
  const std::uint64_t start = profiled.board.now().count();
  sim::frontend::Profile profile(path, profiled.board, profiled.image);
  profiled.board.run_for_seconds(kSeconds);
  profile.finish();
  const auto by = lines(profile.collapsed());

  // The twin board, unprofiled: the instants each frame begins and ends, and each interrupt's span.
  CallsProgram twin;
  std::map<std::uint32_t, std::vector<std::uint64_t>> at;  // the cycle count before the instruction there
  for (std::uint32_t a : {kF, kG, kEntry + 0x08, kEntry + 0x0c, kEntry + 0x28})
    twin.board.cpu().add_watch(a, [&, a] { return at[a].push_back(twin.board.now().count()), false; });
  std::uint64_t interrupted = 0, entered = 0;
  int interrupts = 0;
  twin.board.debugger().on_exception([&](sim::Exception, std::uint32_t) { entered = twin.board.now().count(); });
  twin.board.cpu().on_exception_return([&](std::uint32_t, sim::Mode, std::uint32_t) {
    interrupted += twin.board.now().count() - entered;
    ++interrupts;
  });
  std::uint64_t idle = 0, idle_from = 0;
  twin.board.hardware().parts().clock_power.gate_line(sim::clk::Idle).on_change([&](bool on) {
    if (on)
      idle_from = twin.board.now().count();
    else
      idle += twin.board.now().count() - idle_from;
  });
  twin.board.run_for_seconds(kSeconds);
  if (twin.board.hardware().parts().clock_power.idle()) idle += twin.board.now().count() - idle_from;  // still
  ASSERT_EQ(twin.board.now(), profiled.board.now());
  ASSERT_EQ(twin.board.cpu().instructions(), profiled.board.cpu().instructions()) << "the profile changes nothing";
  ASSERT_GE(interrupts, 10);
  ASSERT_EQ(at[kG].size(), 2u) << profile.collapsed();

  const struct {
    const char* stack;
    std::uint64_t cycles;  // of the stack and every stack above it
  } kCases[] = {
      {"program", profiled.board.now().count() - start},
      {"program;f", at[kEntry + 0x08][0] - at[kF][0]},
      {"program;f;g", at[kEntry + 0x28][0] - at[kG][0]},
      {"program;g", at[kEntry + 0x0c][0] - at[kG][1]},
  };
  for (const auto& c : kCases) EXPECT_EQ(under(by, c.stack), c.cycles) << c.stack;
  std::uint64_t in_interrupts = 0;
  for (const auto& [stack, c] : by)
    if (stack.find("[IRQ]") != std::string::npos) in_interrupts += c;
  EXPECT_EQ(in_interrupts, interrupted);
  EXPECT_EQ(by.count("program;[idle]") ? by.at("program;[idle]") : 0, idle);
  EXPECT_GT(idle, 0u);
  for (const char* s : {"program;f;g;waiting in g", "program;g;waiting in g", "program;f;g;[IRQ]", "program;[IRQ]"})
    EXPECT_GT(by.count(s), 0u) << s << " in\n" << profile.collapsed();
  EXPECT_NE(profile.summary().find("most cycles in the function itself: waiting in g "), std::string::npos)
      << profile.summary();
  std::filesystem::remove(path);
}

// Made-up flows: what each does to the stack. Functions: a 0x100, b 0x200, c 0x300, d 0x400 (0x100 bytes each).
TEST(CallStack, FollowsCallsReturnsTailCallsLongjumpsAndExceptions) {
  using Flow = sim::cpu::Arm7tdmi::Flow;
  const auto functions = [](std::uint32_t a) -> std::optional<std::uint32_t> {
    if (a < 0x100 || a >= 0x500) return std::nullopt;
    return a & ~0xffu;
  };
  struct Step {
    Flow::Kind kind;
    std::uint32_t from, to, link;
    std::size_t depth;  // frames after it
    std::uint32_t top;  // the top frame's function
    bool irq = false;   // an IRQ is taken first
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } kCases[] = {
      {"call and return", {{Flow::Call, 0x110, 0x200, 0x114, 2, 0x200}, {Flow::Jump, 0x210, 0x114, 0x114, 1, 0x100}}},
      {"a tail call by BX replaces the top frame; its return goes to the caller's caller",
       {{Flow::Call, 0x110, 0x200, 0x114, 2, 0x200},
        {Flow::Jump, 0x220, 0x300, 0x114, 2, 0x300},
        {Flow::Jump, 0x310, 0x114, 0x114, 1, 0x100}}},
      {"a tail call by B is seen at the next call from elsewhere",
       {{Flow::Call, 0x110, 0x200, 0x114, 2, 0x200}, {Flow::Call, 0x320, 0x400, 0x324, 3, 0x400}}},
      {"an indirect call: MOV lr, pc; BX r3",
       {{Flow::Jump, 0x120, 0x300, 0x124, 2, 0x300}, {Flow::Jump, 0x310, 0x124, 0x124, 1, 0x100}}},
      {"a jump inside a function changes nothing", {{Flow::Jump, 0x120, 0x180, 0, 1, 0x100}}},
      {"a return to a deeper caller unwinds every frame above it",
       {{Flow::Call, 0x110, 0x200, 0x114, 2, 0x200},
        {Flow::Call, 0x210, 0x300, 0x214, 3, 0x300},
        {Flow::Call, 0x310, 0x400, 0x314, 4, 0x400},
        {Flow::Jump, 0x410, 0x114, 0x114, 1, 0x100}}},
      {"an exception return pops the handler's frame and its calls",
       {{Flow::Call, 0x110, 0x200, 0x114, 2, 0x200},
        {Flow::Call, 0x0f0, 0x300, 0x0f4, 4, 0x300, true},
        {Flow::ExceptionReturn, 0x310, 0x250, 0, 2, 0x200}}},
      {"a reset starts anew", {{Flow::Call, 0x110, 0x200, 0x114, 2, 0x200}, {Flow::Reset, 0x210, 0, 0, 1, 0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CallStack s(functions, 0x100, sim::Cycles{0}, 0);
    std::uint64_t t = 0;
    for (const Step& st : c.steps) {
      if (st.irq) {
        ++t;
        s.exception(sim::cpu::Exception::Irq, st.from, sim::Cycles{t}, t);
      }
      ++t;
      s.flow({st.kind, st.from, st.to, st.link, false, sim::Cycles{t}, t});
      EXPECT_EQ(s.depth() - 1, st.depth) << "after the flow from " << st.from;
      EXPECT_EQ(s.top().address, st.top) << "after the flow from " << st.from;
    }
    EXPECT_EQ(s.cycles().count(), t);
  }
}

TEST(CallStack, DeeperThanTheBoundGoesToOneFrameUntilAReturnReachesBelowIt) {
  using Flow = sim::cpu::Arm7tdmi::Flow;
  CallStack s([](std::uint32_t a) -> std::optional<std::uint32_t> { return a & ~0xffu; }, 0x100, sim::Cycles{0}, 0);
  for (std::uint64_t i = 0; i < 2 * CallStack::kMaxDepth; ++i)
    s.flow({Flow::Call, 0x110, 0x100, 0x114, false, sim::Cycles{i}, i});  // recursion without end
  EXPECT_EQ(s.depth() - 1, CallStack::kMaxDepth + 1);
  EXPECT_EQ(s.top().kind, CallStack::Kind::Deeper);
  s.flow({Flow::Jump, 0x120, 0x114, 0x114, false, sim::Cycles{1000}, 1000});
  EXPECT_EQ(s.depth() - 1, CallStack::kMaxDepth - 1);
  EXPECT_EQ(s.top().kind, CallStack::Kind::Function);
}

}  // namespace
