// The board as the debugger drives it, on small programs: steps that run a pending
// interrupt through, range steps, stops that cost no cycles, faults and watchpoints as
// stops, and memory as the debugger reads and writes it.
#include "sim/gdb/board_target.h"

#include <gtest/gtest.h>

#include "sim/chip/interrupts.h"
#include "sim/chip/uart.h"
#include "sim/core/register_view.h"
#include "tests/support/program_board.h"
#include "tests/support/registers.h"

namespace {

using sim::gdb::BoardTarget;
using sim::gdb::Resume;
using sim::gdb::Stop;
using test::kBranchToSelf;
using test::kEntry;
using test::ProgramBoard;
using test::reg;

constexpr sim::Picos kForever = sim::Picos::max();

// Counts r3 from 0 to 10 (a loop at kEntry + 4 .. + 12), then spins at kEntry + 16.
ProgramBoard counting() {
  // Each call builds a fresh board, so two of them start alike and their runs can be compared.
  return ProgramBoard({
      0xe3a03000,  // mov r3, #0
      0xe2833001,  // 1: add r3, r3, #1
      0xe353000a,  // cmp r3, #10
      0x1afffffc,  // bne 1b
      kBranchToSelf,
  });
}

// Resumes and runs with no limit in emulated time, so the caller needs a breakpoint, step,
// watchpoint or fault that ends the run. An empty result means that nothing stopped it.
std::optional<Stop> go(BoardTarget& target, Resume how) {
  target.resume(how);
  return target.run(kForever, [] { return false; });
}

TEST(BoardTarget, AStepRunsAPendingInterruptThroughThenExecutesOneInstruction) {
  // The zeros fill the program up to 16 words, which puts the handler at kEntry + 0x40. It writes
  // 0x2000, TIMER0's bit, to I_ISPC; without that the request would stay pending after the return.
  // Its last instruction goes back to the interrupted one and restores the mode.
  ProgramBoard board({
      0xe321f013, 0xe2833001, 0xeafffffd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // IRQ on; 1: r3++; b 1b
      0xe3a0061e, 0xe3800024,                                                     // at kEntry + 0x40: r0 = I_ISPC
      0xe3a01a02, 0xe5801000,                                                     // clear TIMER0's request
      0xe2855001, 0xe25ef004,                                                     // r5++; subs pc, lr, #4
  });
  board.handle("pISR_IRQ", kEntry + 0x40);
  board.bus().write(reg("INTCON"), 0x5, 4);  // non-vectored, IRQ line on
  // A 0 bit lets a request through, so the complement opens only TIMER0 and the global bit.
  board.bus().write(reg("INTMSK"), ~(sim::irq::kGlobal | 1u << sim::irq::TIMER0), 4);
  // Stops after the first instruction has enabled IRQs and before the first r3++, so r3 is still 0
  // when the step begins.
  ASSERT_TRUE(board.run_to(kEntry + 4, 0.001));
  BoardTarget target(board.debugger());
  board.interrupts().pulse(sim::irq::TIMER0);
  ASSERT_TRUE(board.cpu().interrupt_pending());

  const auto stop = go(target, {Resume::Step});
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->reason, Stop::Reason::Trap);
  EXPECT_EQ(board.cpu().reg(5), 1u) << "the handler ran";
  EXPECT_EQ(board.cpu().reg(3), 1u) << "then the one instruction";
  EXPECT_EQ(board.cpu().pc(), kEntry + 8);
  // Supervisor mode shows that the handler has returned: the step did not end inside it.
  EXPECT_EQ(board.cpu().mode(), sim::Mode::Supervisor);

  // The second argument chooses a hardware breakpoint over a software one, the third inserts or
  // removes it. At kEntry + 0x50 the request is already cleared but r5 not yet counted again.
  target.set_breakpoint(kEntry + 0x50, false, true);  // the handler's r5++
  board.interrupts().pulse(sim::irq::TIMER0);
  const auto in_handler = go(target, {Resume::Step});
  ASSERT_TRUE(in_handler);
  EXPECT_EQ(in_handler->reason, Stop::Reason::SoftwareBreakpoint) << "a breakpoint in the handler still stops";
  EXPECT_EQ(board.cpu().pc(), kEntry + 0x50);
  EXPECT_EQ(board.cpu().mode(), sim::Mode::Irq);
}

TEST(BoardTarget, ARangeStepGoesOnWhileInItsRangeAndStopsAtABreakpointThere) {
  ProgramBoard board = counting();
  BoardTarget target(board.debugger());
  // The end of the range is exclusive: the loop's branches back to kEntry + 4 stay inside, and the
  // step ends on reaching kEntry + 16, after all ten passes.
  ASSERT_TRUE(go(target, {Resume::Range, kEntry, kEntry + 16}));
  EXPECT_EQ(board.cpu().pc(), kEntry + 16);
  EXPECT_EQ(board.cpu().reg(3), 10u);

  ProgramBoard again = counting();
  BoardTarget stepping(again.debugger());
  stepping.set_breakpoint(kEntry + 12, false, true);
  const auto stop = go(stepping, {Resume::Range, kEntry, kEntry + 16});
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->reason, Stop::Reason::SoftwareBreakpoint);
  EXPECT_EQ(again.cpu().pc(), kEntry + 12);
  // One pass only: the breakpoint on the bne is met before its first branch back, so it takes
  // precedence over the rest of the range.
  EXPECT_EQ(again.cpu().reg(3), 1u);
}

TEST(BoardTarget, StopsCostNoCyclesAndTimeStandsStillWhileHalted) {
  // The reference run: one breakpoint at the final spin gives the cycle at which the loop is over.
  // The second board must reach the same cycle despite its stops.
  ProgramBoard straight = counting();
  BoardTarget a(straight.debugger());
  a.set_breakpoint(kEntry + 16, true, true);
  ASSERT_TRUE(go(a, {Resume::Continue}));
  const sim::Cycles end = straight.now();

  ProgramBoard stopped = counting();
  BoardTarget b(stopped.debugger());
  b.set_breakpoint(kEntry + 8, false, true);
  // The stops come before the cmp with r3 at 1, 2 and 3. Each further Continue has to execute the
  // instruction under the breakpoint first, or it would stop at the same place without progress.
  for (int pass = 0; pass < 3; ++pass) {
    const auto stop = go(b, {Resume::Continue});
    ASSERT_TRUE(stop);
    EXPECT_EQ(stopped.cpu().pc(), kEntry + 8);
    const sim::Cycles at = stopped.now();
    // Calls run() without resume(), which must neither report a stop nor advance the clock.
    EXPECT_FALSE(b.run(kForever, [] { return false; })) << "halted: nothing runs";
    EXPECT_EQ(stopped.now(), at);
  }
  b.set_breakpoint(kEntry + 8, false, false);
  b.set_breakpoint(kEntry + 16, true, true);
  const auto stop = go(b, {Resume::Continue});
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->reason, Stop::Reason::HardwareBreakpoint);
  EXPECT_EQ(stopped.now(), end) << "three stops on the way, the same cycle at the end";
}

TEST(BoardTarget, APointInsertedTwiceStaysUntilRemovedTwice) {
  // kStore is the address of the str in the program below, and kData the address it writes. Both
  // kinds of point therefore stop at the same pc, since a watchpoint stops before its store is
  // carried out.
  constexpr std::uint32_t kData = 0x0c110000, kStore = kEntry + 12;
  using sim::gdb::WatchKind;
  // Two inserts of the case's points (`which` 0 and 1): the same one twice, or two of different kinds.
  struct Case {
    const char* what;
    std::function<bool(BoardTarget&, int which, bool on)> set;
  } const cases[] = {
      {"a breakpoint twice", [](BoardTarget& t, int, bool on) { return t.set_breakpoint(kStore, false, on); }},
      {"a hardware breakpoint twice", [](BoardTarget& t, int, bool on) { return t.set_breakpoint(kStore, true, on); }},
      {"one instruction, with and without the Thumb bit",
       [](BoardTarget& t, int which, bool on) { return t.set_breakpoint(kStore | which, false, on); }},
      {"a breakpoint and a hardware one at one address",
       [](BoardTarget& t, int which, bool on) { return t.set_breakpoint(kStore, which == 1, on); }},
      {"a watchpoint twice",
       [](BoardTarget& t, int, bool on) { return t.set_watchpoint(kData, 4, WatchKind::Write, on); }},
      {"watchpoints of two lengths at one address",
       [](BoardTarget& t, int which, bool on) { return t.set_watchpoint(kData, which ? 1 : 4, WatchKind::Write, on); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramBoard board({
        0xe3a00303, 0xe3800811,  // r0 = kData
        0xe2833001,              // 1: r3++
        0xe5803000,              // str r3, [r0]
        0xeafffffc,              // b 1b
    });
    BoardTarget target(board.debugger());
    // Runs for at most a millisecond of emulated time, because the loop never ends and the last
    // check expects no stop. The halt() covers that case: it leaves the target halted when the
    // time runs out, ready for the next command. The pc is compared too, so a stop anywhere else
    // does not count.
    auto stops_at_the_store = [&] {
      target.resume({Resume::Continue});
      const auto stop = target.run(board.picos() + sim::kSecond / 1000, [] { return false; });
      target.halt(sim::gdb::kSigTrap);
      return stop && board.cpu().pc() == kStore;
    };
    ASSERT_TRUE(c.set(target, 0, true));
    ASSERT_TRUE(c.set(target, 1, true));
    EXPECT_TRUE(stops_at_the_store());
    EXPECT_TRUE(c.set(target, 0, false));
    EXPECT_TRUE(stops_at_the_store()) << "one removed, the other still stops";
    EXPECT_TRUE(c.set(target, 1, false));
    EXPECT_FALSE(stops_at_the_store());
    // A removal succeeds only while an insert is outstanding, so two inserts allow exactly two
    // removals.
    EXPECT_FALSE(c.set(target, 1, false)) << "nothing left to remove";
  }
}

TEST(BoardTarget, AFaultOrAWatchpointStopsTheRunWithWhatHappened) {
  ProgramBoard board({
      0xe3a00303, 0xe3800811,  // r0 = 0x0c110000
      0xe3a01005, 0xe5801000,  // str 5 there
      0xe3a00203, 0xe5901000,  // ldr r1, [0x30000000]: nothing answers
  });
  BoardTarget target(board.debugger());
  ASSERT_TRUE(target.set_watchpoint(0x0c110000, 4, sim::gdb::WatchKind::Write, true));
  // A watchpoint of length 0 covers no byte and is refused.
  EXPECT_FALSE(target.set_watchpoint(0x0c110000, 0, sim::gdb::WatchKind::Write, true));
  const auto watch = go(target, {Resume::Continue});
  ASSERT_TRUE(watch);
  EXPECT_EQ(watch->reason, Stop::Reason::Watch);
  EXPECT_EQ(watch->address, 0x0c110000u);
  EXPECT_EQ(board.cpu().pc(), kEntry + 12) << "before the store";

  // Continuing from the watchpoint carries out the store that was held back, without stopping at
  // it again, and runs on to the load at kEntry + 20. The value 5 read at the end confirms that
  // the store was done.
  const auto fault = go(target, {Resume::Continue});
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->signal, sim::gdb::kSigSegv);
  EXPECT_EQ(fault->message, "s3cev40-sim: data abort reading 0x30000000 at 0x0c100014 (program+20)");
  EXPECT_EQ(board.read32(0x0c110000), 5u);
}

TEST(BoardTarget, ReadsChangeNothingAndWritesGoWhereTheCpuWouldWrite) {
  ProgramBoard board = counting();
  BoardTarget target(board.debugger());
  std::vector<std::string> traced;
  // Collects the names of traced accesses, so that the debugger's reads can be shown to leave no
  // record and its register write exactly one.
  board.set_trace([&](const sim::TraceRecord& r) { traced.push_back(r.name); });
  std::uint8_t bytes[8];
  EXPECT_EQ(target.read_memory(kEntry, bytes), 8u);
  // The first instruction, 0xe3a03000, lies in memory as 00 30 a0 e3, lowest byte first.
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[3], 0xe3);
  // Eight bytes are asked for, but only four lie below 0x20000000; the result is the count that
  // could be read.
  EXPECT_EQ(target.read_memory(0x1ffffffc, bytes), 4u) << "nothing answers from 0x20000000 up";
  EXPECT_EQ(target.read_memory(reg("INTMSK"), bytes), 8u);
  EXPECT_EQ(bytes[0], 0xff) << "INTMSK as reset left it";
  EXPECT_EQ(target.read_memory(0x01d40000, bytes), 8u) << "a hole reads 0, as the CPU would see it";
  EXPECT_TRUE(traced.empty()) << "a debugger's read is not the CPU's";

  const std::uint8_t word[4] = {0x00, 0x30, 0x00, 0x00};
  EXPECT_TRUE(target.write_memory(reg("INTMSK"), word));
  EXPECT_EQ(board.bus().peek(reg("INTMSK")), 0x3000u);
  EXPECT_EQ(traced, std::vector<std::string>{"INTMSK"}) << "one write of the width asked for";
  EXPECT_TRUE(target.write_memory(0x0c110000, word));
  EXPECT_EQ(board.read32(0x0c110000), 0x3000u);
  EXPECT_FALSE(target.write_memory(0x100, word)) << "the ROM";
  EXPECT_FALSE(target.write_memory(0x01d40000, word)) << "a hole";
  // The word starts two bytes before the end of SDRAM at 0x0c800000 and is refused although its
  // first half would fit.
  EXPECT_FALSE(target.write_memory(0x0c7ffffe, word)) << "past the end of SDRAM";
  EXPECT_FALSE(board.fault()) << "a debugger's refused write is no fault of the firmware";
}

// `monitor reg` and `monitor regs` peek: a FIFO's register shows its next entry and keeps
// it, a flag a read clears stays, and no device's state changes, whichever is shown.
TEST(BoardTarget, MonitorRegistersShowFieldsAndLeaveEveryDeviceAsItWas) {
  ProgramBoard board = counting();
  board.bus().write(reg("ULCON0"), 0x3, 4);  // 8 bits
  board.bus().write(reg("UFCON0"), 0x1, 4);  // FIFO on
  board.bus().write(reg("UBRDIV0"), 0x1, 4);
  board.bus().write(reg("UCON0"), 0x245, 4);  // receive and send by interrupt or polling
  for (char c : std::string("xyz")) board.uart0().receive(static_cast<std::uint8_t>(c));
  // Gives the three characters time to come in over the line; the cases below expect all of them
  // in the FIFO.
  board.run_for_seconds(0.01);
  BoardTarget target(board.debugger());
  // Takes the saved state of every device on the bus, so a change anywhere shows up in one
  // comparison, not just one in the UART.
  auto states = [&] {
    std::vector<std::vector<std::uint8_t>> out;
    for (const sim::Device* d : board.bus().devices()) out.push_back(d->save());
    return out;
  };
  const auto before = states();
  // The reply need only contain the given text. URXH0 is asked for twice, in either case of
  // letters, and has to show 0x78, the x, both times; a read that took the entry would show 0x79
  // the second time.
  struct Case {
    const char* command;
    const char* says;
  } const cases[] = {
      {"reg UCON0", "UCON0     0x01d00004 = 0x00000245  RX_MODE=1 TX_MODE=1 SEND_BREAK=0 LOOPBACK=0 RX_ERROR_INT=1"},
      {"reg urxh0", "URXH0     0x01d00024 = 0x00000078"},
      {"reg URXH0", "= 0x00000078"},
      {"reg UFSTAT0", "RX_COUNT=3"},
      {"reg UTXH0", "(write-only: reads 0)"},
      {"reg UCNO0", "no register \"UCNO0\"; close names: UCON0"},
      {"reg QQQQQQQ", "no register \"QQQQQQQ\"; \"monitor regs DEVICE\" lists"},
      {"regs uart0", "UART0 at 0x01d00000:\nULCON0    0x01d00000 = 0x00000003  WORD_LENGTH=3"},
      {"regs BDMA", "BDMA0 at 0x01f80000:"},
      {"reg BWSCON", "ENDIAN=0 DW0=1 RESERVED_3=0 DW_0="},  // by bit; bank 0's width beside banks 1..7's
      {"regs UART9", "no device \"UART9\"; close names: UART0"},
      {"regs X", "no device \"X\"; the devices: SYSTEM_CONFIG, BUS_PRIORITY"},
  };
  for (const Case& c : cases) {
    const std::string said = target.monitor(c.command);
    EXPECT_NE(said.find(c.says), std::string::npos) << c.command << ": " << said;
  }
  // Goes through all the registers of every device, so that any whose read has a side effect is
  // covered as well.
  for (const std::string& d : sim::device_labels(board.bus())) target.monitor("regs " + d);
  EXPECT_EQ(states(), before) << "no device changed";
  // These are real bus reads and take the entries out, so they have to come after the states are
  // compared.
  EXPECT_EQ(board.bus().read(reg("URXH0"), 1), static_cast<std::uint32_t>('x')) << "the CPU still reads all three";
  EXPECT_EQ(board.bus().read(reg("URXH0"), 1), static_cast<std::uint32_t>('y'));
  EXPECT_EQ(board.bus().read(reg("URXH0"), 1), static_cast<std::uint32_t>('z'));
}

}  // namespace
