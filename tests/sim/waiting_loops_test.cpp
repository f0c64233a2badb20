// The processor's skipping of waiting loops, on hand-placed programs of each idiom the
// firmware waits with: the same program on two boards, one running every pass and one
// skipping, must agree cycle for cycle at every checkpoint while a timer interrupts the
// waits; the loops that cannot be skipped are run pass by pass.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "sim/board/push_buttons.h"
#include "sim/chip/interrupts.h"
#include "tests/support/program_board.h"
#include "tests/support/registers.h"

namespace {

using test::kBranchToSelf;
using test::kEntry;
using test::kHandler;
using test::ProgramBoard;
using test::reg;

constexpr std::uint32_t kFlag = 0x0c100180, kInterrupts = 0x0c100184;

// IRQ: counts itself at kInterrupts, raises the flag at kFlag, acknowledges TIMER0.
const std::vector<std::uint32_t> kTimerHandler = {
    0xe92d0003,  // stmfd sp!, {r0, r1}
    0xe59f0024,  // ldr r0, =kFlag
    0xe5901004,  // ldr r1, [r0, #4]
    0xe2811001,  // add r1, r1, #1
    0xe5801004,  // str r1, [r0, #4]
    0xe3a01001,  // mov r1, #1
    0xe5801000,  // str r1, [r0]
    0xe59f0010,  // ldr r0, =I_ISPC
    0xe3a01a02,  // mov r1, #0x2000: TIMER0
    0xe5801000,  // str r1, [r0]
    0xe8bd0003,  // ldmfd sp!, {r0, r1}
    0xe25ef004,  // subs pc, lr, #4
    kFlag,      0x01e00024,
};

struct Idiom {
  const char* name;
  std::initializer_list<std::uint32_t> code;  // entered in supervisor mode, IRQ enabled
  bool skipped;                               // whether the skipping board may skip passes
  std::function<void(ProgramBoard&)> around = [](ProgramBoard&) {};
};

const Idiom kIdioms[] = {
    {"a flag in RAM that the interrupt raises",
     {0xe321f013,  // msr cpsr_c, #0x13
      0xe59f0018,  // ldr r0, =kFlag
      0xe5901000,  // 1: ldr r1, [r0]
      0xe3510000,  // cmp r1, #0
      0x0afffffc,  // beq 1b
      0xe3a01000,  // mov r1, #0
      0xe5801000,  // str r1, [r0]
      0xe2899001,  // add r9, r9, #1
      0xeafffff8,  // b 1b
      kFlag},
     true},
    {"a count down in a register",
     {0xe321f013,   // msr cpsr_c, #0x13
      0xe3a02b02,   // 2: mov r2, #0x800
      0xe2522001,   // 1: subs r2, r2, #1
      0x1afffffd,   // bne 1b
      0xe2899001,   // add r9, r9, #1
      0xeafffffa},  // b 2b
     true},
    {"a count up to a bound in another register",
     {0xe321f013,   // msr cpsr_c, #0x13
      0xe3a03b02,   // mov r3, #0x800
      0xe3a02000,   // 2: mov r2, #0
      0xe2822001,   // 1: add r2, r2, #1
      0xe1520003,   // cmp r2, r3
      0x1afffffc,   // bne 1b
      0xe2899001,   // add r9, r9, #1
      0xeafffff9},  // b 2b
     true},
    {"a count down in memory, as unoptimised code keeps a local",
     {0xe321f013,   // msr cpsr_c, #0x13
      0xe24dd008,   // sub sp, sp, #8
      0xe3a03b01,   // 2: mov r3, #0x400
      0xe58d3004,   // str r3, [sp, #4]
      0xe59d3004,   // 1: ldr r3, [sp, #4]
      0xe2433001,   // sub r3, r3, #1
      0xe58d3004,   // str r3, [sp, #4]
      0xe59d3004,   // ldr r3, [sp, #4]
      0xe3530000,   // cmp r3, #0
      0x1afffff9,   // bne 1b
      0xe2899001,   // add r9, r9, #1
      0xeafffff5},  // b 2b
     true},
    {"UART0's transmitter polled until its buffer is empty",
     {0xe321f013,   // msr cpsr_c, #0x13
      0xe3a0061d,   // mov r0, #0x01d00000
      0xe3a01003,   // mov r1, #3
      0xe5801000,   // str r1, [r0]: ULCON0 8 bits
      0xe3a01005,   // mov r1, #5
      0xe5801004,   // str r1, [r0, #4]: UCON0 polled
      0xe3a01022,   // mov r1, #34
      0xe5801028,   // str r1, [r0, #0x28]: UBRDIV0
      0xe3a01055,   // 2: mov r1, #0x55
      0xe5c01020,   // strb r1, [r0, #0x20]: UTXH0
      0xe5901010,   // 1: ldr r1, [r0, #0x10]: UTRSTAT0
      0xe3110002,   // tst r1, #2
      0x0afffffc,   // beq 1b
      0xe2899001,   // add r9, r9, #1
      0xeafffff8},  // b 2b
     true},
    {"a push button's pin polled until pressed, then until released",
     {0xe321f013,  // msr cpsr_c, #0x13
      0xe59f001c,  // ldr r0, =PDATG
      0xe5901000,  // 1: ldr r1, [r0]
      0xe3110040,  // tst r1, #0x40: PG6, the left button
      0x1afffffc,  // bne 1b
      0xe2899001,  // add r9, r9, #1
      0xe5901000,  // 2: ldr r1, [r0]
      0xe3110040,  // tst r1, #0x40
      0x0afffffc,  // beq 2b
      0xeafffff7,  // b 1b
      0x01d20044},
     true,
     [](ProgramBoard& b) {
       b.push_buttons().press(sim::Button::Left, b.picos() + sim::Picos(3'300'000'000), sim::Picos(2'000'000'000));
       b.push_buttons().press(sim::Button::Left, b.picos() + sim::Picos(11'700'000'000), sim::Picos(4'100'000'000));
     }},
    {"the idle loop",
     {0xe321f013,  // msr cpsr_c, #0x13
      kBranchToSelf},
     true},
    {"a loop that stores every pass",
     {0xe321f013,  // msr cpsr_c, #0x13
      0xe59f0014,  // ldr r0, =kFlag
      0xe5805008,  // 1: str r5, [r0, #8]
      0xe5901000,  // ldr r1, [r0]
      0xe3510000,  // cmp r1, #0
      0x0afffffb,  // beq 1b
      0xe2899001,  // add r9, r9, #1
      0xeafffff9,  // b 1b
      kFlag},
     false},
    {"a loop that pops UART0's receive FIFO every pass",
     {0xe321f013,  // msr cpsr_c, #0x13
      0xe3a0061d,  // mov r0, #0x01d00000
      0xe59f4014,  // ldr r4, =kFlag
      0xe5d01024,  // 1: ldrb r1, [r0, #0x24]: URXH0
      0xe5942000,  // ldr r2, [r4]
      0xe3520000,  // cmp r2, #0
      0x0afffffb,  // beq 1b
      0xe2899001,  // add r9, r9, #1
      0xeafffff9,  // b 1b
      kFlag},
     false},
    {"two polls of UART0's transmitter in turn, a byte sent after each, as the audio output alternates channels",
     {0xe321f013,   // msr cpsr_c, #0x13
      0xe3a0061d,   // mov r0, #0x01d00000
      0xe3a01003,   // mov r1, #3
      0xe5801000,   // str r1, [r0]: ULCON0 8 bits
      0xe3a01005,   // mov r1, #5
      0xe5801004,   // str r1, [r0, #4]: UCON0 polled
      0xe3a01022,   // mov r1, #34
      0xe5801028,   // str r1, [r0, #0x28]: UBRDIV0
      0xe2844001,   // 2: add r4, r4, #1: the byte, a register the polls do not use
      0xe5901010,   // 1: ldr r1, [r0, #0x10]: UTRSTAT0
      0xe3110002,   // tst r1, #2
      0x0afffffc,   // beq 1b
      0xe5c04020,   // strb r4, [r0, #0x20]: UTXH0
      0xe5901010,   // 3: ldr r1, [r0, #0x10]
      0xe3110002,   // tst r1, #2
      0x0afffffc,   // beq 3b
      0xe5c04020,   // strb r4, [r0, #0x20]
      0xe2899001,   // add r9, r9, #1
      0xeafffff4},  // b 2b
     true},
    {"one polling routine called on UART0's transmitter, then on the flag in RAM the interrupt raises",
     {0xe321f013,  // msr cpsr_c, #0x13
      0xe3a0461d,  // mov r4, #0x01d00000
      0xe3a01003,  // mov r1, #3
      0xe5841000,  // str r1, [r4]: ULCON0 8 bits
      0xe3a01005,  // mov r1, #5
      0xe5841004,  // str r1, [r4, #4]: UCON0 polled
      0xe3a01022,  // mov r1, #34
      0xe5841028,  // str r1, [r4, #0x28]: UBRDIV0
      0xe59f5030,  // ldr r5, =kFlag
      0xe5c41020,  // 2: strb r1, [r4, #0x20]: UTXH0
      0xe2840010,  // add r0, r4, #0x10: UTRSTAT0
      0xeb000005,  // bl 3f
      0xe1a00005,  // mov r0, r5
      0xeb000003,  // bl 3f
      0xe3a01000,  // mov r1, #0
      0xe5851000,  // str r1, [r5]
      0xe2899001,  // add r9, r9, #1
      0xeafffff6,  // b 2b
      0xe5901000,  // 3: ldr r1, [r0]
      0xe3110003,  // tst r1, #3
      0x0afffffc,  // beq 3b
      0xe12fff1e,  // bx lr
      kFlag},
     true},
    {"a loop that steps a register by three every pass",
     {0xe321f013,  // msr cpsr_c, #0x13
      0xe59f0014,  // ldr r0, =kFlag
      0xe2855003,  // 1: add r5, r5, #3
      0xe5901000,  // ldr r1, [r0]
      0xe3510000,  // cmp r1, #0
      0x0afffffb,  // beq 1b
      0xe2899001,  // add r9, r9, #1
      0xeafffff9,  // b 1b
      kFlag},
     false},
};

// A program on a board whose timer 0 interrupts about every 1.3 ms.
struct Program {
  Program(const Idiom& idiom, bool skipping) : board(idiom.code) {
    board.set_skipping(skipping);
    board.write_bytes(kHandler,
                      {reinterpret_cast<const std::uint8_t*>(kTimerHandler.data()), kTimerHandler.size() * 4});
    board.handle("pISR_IRQ");
    board.bus().write(reg("INTCON"), 0x5, 4);  // non-vectored, IRQ line on
    board.bus().write(reg("INTMSK"), ~(sim::irq::kGlobal | 1u << sim::irq::TIMER0), 4);
    board.bus().write(reg("TCFG0"), 0, 4);
    board.bus().write(reg("TCFG1"), 0, 4);
    board.bus().write(reg("TCNTB0"), 5000, 4);  // 1.25 ms at the 4 MHz the timer counts at after reset
    board.bus().write(reg("TCON"), 0xa, 4);     // load the count, reload at the end
    board.bus().write(reg("TCON"), 0x9, 4);     // start
    idiom.around(board);
  }
  ProgramBoard board;
};

// Everything a program can tell apart: time, instructions, every register of every mode, its RAM.
std::string difference(Program& a, Program& b) {
  auto& x = a.board.cpu();
  auto& y = b.board.cpu();
  if (a.board.now() != b.board.now())
    return "cycles " + std::to_string(a.board.now().count()) + " vs " + std::to_string(b.board.now().count());
  if (x.instructions() != y.instructions())
    return "instructions " + std::to_string(x.instructions()) + " vs " + std::to_string(y.instructions());
  if (x.cpsr() != y.cpsr()) return "cpsr";
  for (sim::Mode m : {sim::Mode::User, sim::Mode::Fiq, sim::Mode::Irq, sim::Mode::Supervisor, sim::Mode::Abort,
                      sim::Mode::Undefined}) {
    for (int r = 0; r < 16; ++r)
      if (x.banked(m, r) != y.banked(m, r))
        return "r" + std::to_string(r) + " of mode " + std::to_string(static_cast<int>(m));
    if (m != sim::Mode::User && x.spsr_of(m) != y.spsr_of(m))
      return "spsr of mode " + std::to_string(static_cast<int>(m));
  }
  for (std::uint32_t addr = kEntry; addr < kEntry + 0x200; addr += 4)
    if (a.board.read32(addr) != b.board.read32(addr)) return "the word at " + sim::hex32(addr);
  for (std::uint32_t addr = a.board.cpu().banked(sim::Mode::Supervisor, 13) - 64; addr < sim::monitor::kStacksEnd;
       addr += 4)
    if (a.board.read32(addr) != b.board.read32(addr)) return "the stack word at " + sim::hex32(addr);
  return "";
}

TEST(WaitingLoops, SkippedOrNotEachIdiomRunsTheSameCycleForCycleThroughInterrupts) {
  for (const Idiom& idiom : kIdioms) {
    SCOPED_TRACE(idiom.name);
    Program every(idiom, false), skipping(idiom, true);
    for (int checkpoint = 0; checkpoint < 24; ++checkpoint) {
      every.board.run_for_seconds(0.00093);
      skipping.board.run_for_seconds(0.00093);
      const std::string d = difference(every, skipping);
      ASSERT_EQ(d, "") << "at checkpoint " << checkpoint;
    }
    EXPECT_GT(every.board.read32(kInterrupts), 10u) << "the timer interrupted the wait";
    EXPECT_EQ(every.board.cpu().skipped_instructions(), 0u);
    if (idiom.skipped)
      EXPECT_GT(skipping.board.cpu().skipped_instructions(), every.board.cpu().instructions() / 2)
          << "most of the waiting was skipped";
    else
      EXPECT_EQ(skipping.board.cpu().skipped_instructions(), 0u);
  }
}

TEST(WaitingLoops, ARunToAnInstructionCountStopsInsideTheLoopAsPassByPass) {
  // The counts fall anywhere in the passes the skipping board would carry at once.
  for (const Idiom& idiom : kIdioms) {
    if (!idiom.skipped) continue;
    SCOPED_TRACE(idiom.name);
    Program every(idiom, false), skipping(idiom, true);
    for (std::uint64_t n = 1009; n < 60000; n += 7919) {
      ASSERT_TRUE(every.board.runner().run_to_point({n, sim::Picos{}, true})) << n;
      ASSERT_TRUE(skipping.board.runner().run_to_point({n, sim::Picos{}, true})) << n;
      EXPECT_EQ(skipping.board.cpu().instructions(), n);
      ASSERT_EQ(difference(every, skipping), "") << "at " << n << " instructions";
    }
    EXPECT_GT(skipping.board.cpu().skipped_instructions(), 0u);
  }
}

TEST(WaitingLoops, TheWaitsEndWhenWhatTheyWaitForHappens) {
  // r9 counts the waits that ended: the flag raised, the count run out, the byte sent,
  // the button pressed (twice).
  for (const Idiom& idiom : kIdioms) {
    if (!idiom.skipped || idiom.code.size() <= 2) continue;
    SCOPED_TRACE(idiom.name);
    Program skipping(idiom, true);
    skipping.board.run_for_seconds(0.022);
    EXPECT_GE(skipping.board.cpu().reg(9), 2u);
  }
}

TEST(WaitingLoops, AWatchInsideTheLoopOrATraceKeepsEveryPass) {
  const Idiom& flag = kIdioms[0];
  Program watched(flag, true);
  int calls = 0;
  watched.board.cpu().add_watch(kEntry + 0xc, [&] { return ++calls, false; });  // the cmp of the loop
  watched.board.run_for_seconds(0.005);
  EXPECT_EQ(watched.board.cpu().skipped_instructions(), 0u);
  EXPECT_GT(calls, 500) << "the watch ran at every pass";

  Program traced(kIdioms[4], true), plain(kIdioms[4], false);
  std::vector<sim::TraceRecord> with_skipping, without;
  traced.board.set_trace([&](const sim::TraceRecord& r) { with_skipping.push_back(r); });
  plain.board.set_trace([&](const sim::TraceRecord& r) { without.push_back(r); });
  traced.board.run_for_seconds(0.005);
  plain.board.run_for_seconds(0.005);
  EXPECT_EQ(traced.board.cpu().skipped_instructions(), 0u);
  ASSERT_EQ(with_skipping.size(), without.size()) << "every poll of UTRSTAT0 is in the trace";
}

// Where a debugger found the board stopped.
struct Stop {
  std::uint64_t instructions;
  sim::Cycles cycle;
  std::uint32_t pc;
  bool operator==(const Stop&) const = default;
  friend std::ostream& operator<<(std::ostream& o, const Stop& s) {
    return o << "instruction " << s.instructions << ", cycle " << s.cycle << ", pc " << sim::hex32(s.pc);
  }
};

// What a debugger does in a waiting loop, on a board that skips and on one that runs
// every pass: each stops at the same instruction, cycle and PC, stop after stop.
TEST(WaitingLoops, WatchpointsBreakpointsStepsAndObserversInALoopStopAtTheSameInstruction) {
  using DataWatch = sim::Cpu::DataWatch;
  // Sets the debugger up on a board that has run a little, then stops it `stops` times.
  struct Case {
    const char* name;
    const Idiom& idiom;
    int stops;
    bool skips;  // whether the skipping board still skips passes (the watch is elsewhere)
    std::function<std::function<bool()>(ProgramBoard&)> arm;  // returns "stopped?"; the resume is a plain run
  };
  const auto data_watch = [](std::uint32_t address, DataWatch kind) {
    return [=](ProgramBoard& b) -> std::function<bool()> {
      b.cpu().add_data_watch(address, 4, kind);
      return [&b] {
        if (!b.cpu().data_watch_hit()) return false;
        b.cpu().clear_data_watch_hit();
        return true;
      };
    };
  };
  auto stopped = std::make_shared<bool>(false);
  const Case cases[] = {
      {"a read watchpoint on the polled flag", kIdioms[0], 300, false, data_watch(kFlag, DataWatch::Read)},
      {"a write watchpoint on the flag the interrupt raises", kIdioms[0], 12, true,
       data_watch(kFlag, DataWatch::Write)},
      {"a watchpoint on a word the loop never touches", kIdioms[0], 4, true, data_watch(0x0c500000, DataWatch::Access)},
      {"a write watchpoint on the count kept in memory", kIdioms[3], 300, false,
       [&](ProgramBoard& b) { return data_watch(b.cpu().reg(13) + 4, DataWatch::Write)(b); }},
      {"a breakpoint at the loop's compare", kIdioms[0], 300, false,
       [stopped](ProgramBoard& b) -> std::function<bool()> {
         b.cpu().add_watch(kEntry + 0xc, [stopped] { return *stopped = true; });
         return [stopped] { return std::exchange(*stopped, false); };
       }},
      {"a breakpoint in the interrupt handler", kIdioms[1], 12, true,
       [stopped](ProgramBoard& b) -> std::function<bool()> {
         b.cpu().add_watch(kHandler, [stopped] { return *stopped = true; });
         return [stopped] { return std::exchange(*stopped, false); };
       }},
  };
  const auto stops_of = [](const Case& c, bool skipping) {
    Program p(c.idiom, skipping);
    p.board.run_for_seconds(0.003);
    const std::function<bool()> stopped_now = c.arm(p.board);
    const std::uint64_t skipped = p.board.cpu().skipped_instructions();
    std::vector<Stop> stops;
    for (int i = 0; i < c.stops; ++i) {
      p.board.run_until(stopped_now, 0.004);
      stops.push_back({p.board.cpu().instructions(), p.board.now(), p.board.cpu().pc()});
    }
    if (skipping) {
      EXPECT_EQ(p.board.cpu().skipped_instructions() > skipped, c.skips) << "passes skipped";
    }
    return stops;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Stop> every = stops_of(c, false), skipping = stops_of(c, true);
    ASSERT_EQ(every.size(), skipping.size());
    for (std::size_t i = 0; i < every.size(); ++i) ASSERT_EQ(every[i], skipping[i]) << "stop " << i;
  }

  // Steps over the loop's branch, and an observer of every instruction: one
  // instruction at a time, never a pass more.
  for (const Idiom* idiom : {&kIdioms[0], &kIdioms[2], &kIdioms[6]}) {
    SCOPED_TRACE(idiom->name);
    Program every(*idiom, false), skipping(*idiom, true);
    for (Program* p : {&every, &skipping}) {
      p->board.run_for_seconds(0.003);
      for (int i = 0; i < 2000; ++i)
        if (!p->board.step_instruction(p->board.picos() + sim::Picos(1'000'000'000))) p->board.cpu().step();
    }
    ASSERT_EQ(difference(every, skipping), "") << "after the steps";
    std::uint64_t seen = 0;
    const std::uint64_t before = skipping.board.cpu().instructions();
    skipping.board.cpu().on_instruction([&](std::uint32_t, std::uint32_t, bool) { ++seen; });
    every.board.run_for_seconds(0.004);
    skipping.board.run_for_seconds(0.004);
    skipping.board.cpu().on_instruction(nullptr);
    EXPECT_EQ(difference(every, skipping), "") << "with the observer";
    EXPECT_EQ(seen, skipping.board.cpu().instructions() - before) << "the observer saw every instruction";
  }
}

}  // namespace
