// The assembled board running small hand-placed ARM programs (no firmware image):
// exception entry, interrupt masking, idle mode, the watchdog's reset, what the board
// reports about accesses nothing answers, and the store check.
#include "sim/board/s3cev40.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sim/board/keypad.h"
#include "sim/board/push_buttons.h"
#include "sim/board/rom_monitor.h"
#include "sim/board/runner_snapshot.h"
#include "sim/board/status.h"
#include "sim/chip/bdma.h"
#include "sim/chip/clock_power.h"
#include "sim/chip/gpio.h"
#include "sim/chip/interrupts.h"
#include "sim/chip/memory_controller.h"
#include "sim/chip/pwm_timers.h"
#include "sim/chip/watchdog.h"
#include "tests/support/program_board.h"
#include "tests/support/registers.h"

namespace {

using test::kBranchToSelf;
using test::kEntry;
using test::kHandler;
using test::ProgramBoard;
using test::reg;

TEST(BoardExceptions, AnIrqEntersIrqModeWithTheReturnAddressAndTheSavedStatus) {
  ProgramBoard board({
      0xe321f013,  // msr cpsr_c, #0x13: supervisor, IRQ and FIQ enabled
      0xe2833001,  // 1: add r3, r3, #1
      0xeafffffd,  // b 1b
  });
  const std::uint32_t svc_sp = board.cpu().reg(13);
  board.handle("pISR_IRQ");
  board.bus().write(reg("INTCON"), 0x5, 4);  // non-vectored, IRQ line on
  board.bus().write(reg("INTMSK"), ~(sim::irq::kGlobal | 1u << sim::irq::TIMER0), 4);
  board.run_for_seconds(0.001);
  board.interrupts().pulse(sim::irq::TIMER0);
  board.run_for_seconds(0.001);
  auto& cpu = board.cpu();
  EXPECT_EQ(cpu.mode(), sim::Mode::Irq);
  EXPECT_EQ(cpu.pc(), kHandler);
  EXPECT_TRUE(cpu.cpsr() & sim::kCpsrI);
  EXPECT_FALSE(cpu.cpsr() & sim::kCpsrF);
  EXPECT_EQ(cpu.spsr() & 0xff, 0x13u) << "the interrupted status";
  const std::uint32_t back = cpu.reg(14) - 4;
  EXPECT_TRUE(back == kEntry + 4 || back == kEntry + 8) << std::hex << back;
  EXPECT_EQ(cpu.reg(13), sim::monitor::kStacksEnd - 0x8000) << "the IRQ stack is its own";
  EXPECT_NE(cpu.reg(13), svc_sp);
}

TEST(BoardExceptions, AnIrqWaitsForTheCpsrIControllerLineAndGlobalMask) {
  ProgramBoard board({
      0xe321f093,  // msr cpsr_c, #0x93: IRQ disabled
      0xe3a03000,  // mov r3, #0
      0xe2833001,  // 1: add r3, r3, #1
      0xe3530c01,  // cmp r3, #256
      0x1afffffc,  // bne 1b
      0xe321f013,  // msr cpsr_c, #0x13: IRQ enabled
      kBranchToSelf,
  });
  board.handle("pISR_TIMER0");
  board.bus().write(reg("INTMSK"), ~(1u << sim::irq::TIMER0), 4);  // BIT_GLOBAL still masked
  board.interrupts().pulse(sim::irq::TIMER0);
  board.run_for_seconds(0.001);
  EXPECT_EQ(board.cpu().mode(), sim::Mode::Supervisor) << "BIT_GLOBAL masks every source";
  board.bus().write(reg("INTMSK"), ~(sim::irq::kGlobal | 1u << sim::irq::TIMER0), 4);
  board.run_for_seconds(0.001);
  EXPECT_EQ(board.cpu().mode(), sim::Mode::Supervisor) << "INTCON keeps the IRQ line off after reset";
  board.bus().write(reg("INTCON"), 0x1, 4);  // vectored, IRQ line on
  board.run_for_seconds(0.001);
  EXPECT_EQ(board.cpu().mode(), sim::Mode::Irq);
  EXPECT_EQ(board.cpu().pc(), kHandler) << "through the source's own slot";
  EXPECT_EQ(board.cpu().reg(14) - 4, kEntry + 0x18) << "taken right after the msr that enabled it";
}

TEST(BoardExceptions, ADataAbortReturnsToTheFaultingInstructionPlusEight) {
  ProgramBoard board({
      0xe3a01101,  // mov r1, #0x40000000
      0xe2833001,  // add r3, r3, #1
      0xe5910000,  // ldr r0, [r1]: nothing answers there
      kBranchToSelf,
  });
  board.handle("pISR_DABORT");
  board.run_for_seconds(0.001);
  EXPECT_EQ(board.cpu().mode(), sim::Mode::Abort);
  EXPECT_EQ(board.cpu().reg(14), kEntry + 8 + 8);
  EXPECT_EQ(board.cpu().spsr() & 0x1f, 0x13u);
  EXPECT_NE(board.diag.find("data abort: read of 0x40000000"), std::string::npos) << board.diag;
}

TEST(BoardExceptions, APrefetchAbortAndAnUndefinedInstructionEnterTheirModes) {
  ProgramBoard jump({0xe3a0f101});  // mov pc, #0x40000000
  jump.handle("pISR_PABORT");
  jump.run_for_seconds(0.001);
  EXPECT_EQ(jump.cpu().mode(), sim::Mode::Abort);
  EXPECT_EQ(jump.cpu().reg(14), 0x40000004u);

  ProgramBoard undef({0xe1a00000, 0xe7f000f0});  // nop; undefined
  undef.handle("pISR_UNDEF");
  undef.run_for_seconds(0.001);
  EXPECT_EQ(undef.cpu().mode(), sim::Mode::Undefined);
  EXPECT_EQ(undef.cpu().reg(14), kEntry + 8);
}

TEST(BoardExceptions, AnUnfilledSlotIsReportedByTheMonitor) {
  ProgramBoard board({0xef000000});  // swi 0, with the monitor's own report in the slot
  board.run_for_seconds(0.001);
  ASSERT_TRUE(board.status().monitor_report);
  EXPECT_NE(board.status().monitor_report->find("pISR_SWI"), std::string::npos);
}

TEST(BoardIdle, TheCpuSleepsUntilAnInterruptAndTimeJumpsToIt) {
  ProgramBoard board({
      0xe59f1014,  // ldr r1, =CLKCON
      0xe5910000,  // ldr r0, [r1]
      0xe3800004,  // orr r0, r0, #4: IDLE
      0xe5810000,  // str r0, [r1]
      0xeaffffff,  // b 1f: the CPU stops after the store that asked for idle
      0xe2833001,  // 1: add r3, r3, #1: runs once woken
      kBranchToSelf,
      reg("CLKCON"),
  });
  // The watchdog as a plain timer: 8 MHz / 256 / 128, 1000 counts, interrupt only.
  board.bus().write(reg("WTCNT"), 1000, 4);
  board.bus().write(reg("WTCON"), 0xff00 | 3 << 3 | 1 << 5 | 1 << 2, 4);
  board.bus().write(reg("INTCON"), 0x5, 4);
  board.bus().write(reg("INTMSK"), ~(sim::irq::kGlobal | 1u << sim::irq::WDT), 4);
  const std::uint64_t before = board.cpu().instructions();
  board.run_for_seconds(4.0);
  EXPECT_EQ(board.cpu().reg(3), 0u) << "still asleep";
  EXPECT_TRUE(board.clock_power().idle());
  EXPECT_LT(board.cpu().instructions() - before, 10u) << "no instruction runs while the CPU sleeps";
  board.run_for_seconds(0.2);
  EXPECT_EQ(board.cpu().reg(3), 1u) << "woken by the watchdog's interrupt at 4.096 s";
  EXPECT_FALSE(board.clock_power().idle());
  EXPECT_EQ(board.cpu().mode(), sim::Mode::Supervisor) << "IRQ stays disabled in the CPSR";
}

TEST(BoardWatchdog, ALeftRunningWatchdogResetsTheBoard) {
  ProgramBoard board({0xe2833001, 0xeafffffd});  // 1: add r3, r3, #1; b 1b
  board.bus().write(reg("WTCNT"), 100, 4);
  board.bus().write(reg("WTCON"), 0xff00 | 3 << 3 | 1 << 5 | 1, 4);  // reset after 0.41 s
  board.run_for_seconds(0.3);
  EXPECT_EQ(board.status().resets, 0);
  board.run_for_seconds(0.2);
  EXPECT_EQ(board.status().resets, 1);
  EXPECT_NE(board.diag.find("watchdog reset"), std::string::npos);
  EXPECT_EQ(board.bus().peek(reg("WTCON")) & (1u << 5), 0u) << "the monitor stopped it again";
  EXPECT_GE(board.cpu().pc(), kEntry) << "and entered the image again";
}

// The netlist: each part's interrupt request reaches its own source and no other, and
// each contact pulls its own pin of port G low.
TEST(BoardNetlist, EachRequestReachesItsOwnSourceAndEachContactItsOwnPin) {
  ProgramBoard board({kBranchToSelf});
  struct Request {
    const char* what;
    std::function<void(sim::Board&)> fire;
    int source;
  };
  const Request requests[] = {
      {"watchdog", [](sim::Board& b) { b.watchdog().interrupt().fire(); }, sim::irq::WDT},
      {"timer 0", [](sim::Board& b) { b.pwm_timers().interrupt(0).fire(); }, sim::irq::TIMER0},
      {"timer 3", [](sim::Board& b) { b.pwm_timers().interrupt(3).fire(); }, sim::irq::TIMER3},
      {"timer 5", [](sim::Board& b) { b.pwm_timers().interrupt(5).fire(); }, sim::irq::TIMER5},
      {"BDMA0", [](sim::Board& b) { b.bdma().interrupt().fire(); }, sim::irq::BDMA0},
      {"EINT0 edge", [](sim::Board& b) { b.gpio().eint_edge(0).fire(); }, sim::irq::EINT0},
      {"EINT3 edge", [](sim::Board& b) { b.gpio().eint_edge(3).fire(); }, sim::irq::EINT3},
      {"EINT4..7 edge", [](sim::Board& b) { b.gpio().eint_edge(sim::Gpio::kEint4567).fire(); }, sim::irq::EINT4567},
  };
  for (const Request& r : requests) {
    board.bus().write(reg("I_ISPC"), 0x3ffffff, 4);
    ASSERT_EQ(board.interrupts().pending(), 0u) << r.what;
    r.fire(board);
    EXPECT_EQ(board.interrupts().pending(), 1u << r.source) << r.what;
  }
  board.bus().write(reg("I_ISPC"), 0x3ffffff, 4);
  board.bus().write(reg("PCONG"), 0, 4);  // port G all inputs: each pin reads its level
  struct Contact {
    const char* what;
    std::function<void(sim::Board&, bool)> set;
    int pin;
  };
  const Contact contacts[] = {
      {"a key", [](sim::Board& b, bool down) { b.keypad().set(5, down, b.picos()); }, 1},
      {"the left button", [](sim::Board& b, bool down) { b.push_buttons().set(sim::Button::Left, down, b.picos()); },
       6},
      {"the right button", [](sim::Board& b, bool down) { b.push_buttons().set(sim::Button::Right, down, b.picos()); },
       7},
  };
  for (const Contact& c : contacts) {
    EXPECT_EQ(board.bus().peek(reg("PDATG")) & 0xff, 0xffu) << c.what << ": the pull-ups hold port G high";
    c.set(board, true);
    EXPECT_EQ(board.bus().peek(reg("PDATG")) & 0xff, 0xffu & ~(1u << c.pin)) << c.what;
    c.set(board, false);
  }
}

TEST(BoardMemory, TheMonitorSetsTheBanksForTheFlashTheBoardDevicesAndTheSdram) {
  ProgramBoard board({kBranchToSelf});
  const sim::MemoryController& mc = board.memory_controller();
  struct Case {
    std::uint32_t address;
    unsigned width;
    bool sequential;
    sim::Cycles cycles;
  };
  const Case cases[] = {
      {0x00000000, 4, false, sim::Cycles{12}},  // flash: two 16-bit transfers of 6
      {0x02140000, 1, false, sim::Cycles{10}},  // the seven-segment latch
      {0x060000fd, 1, false, sim::Cycles{10}},  // the keypad port
      {0x0c100000, 4, false, sim::Cycles{8}},   // SDRAM, opening a row
      {0x0c100004, 4, true, sim::Cycles{4}},    // and reading on in it
      {0x0c7ffffc, 4, false, sim::Cycles{8}},   // the last word of bank 6
  };
  for (const Case& c : cases)
    EXPECT_EQ(mc.access_cycles(c.address, c.width, c.sequential), c.cycles) << std::hex << c.address;
  EXPECT_EQ(sim::memory_region(0x0c800000, board.bus().peek(reg("BANKSIZE"))), 7) << "8 MB banks";
}

TEST(BoardBus, AccessesNothingAnswersAreReportedWithAddressWidthAndPc) {
  ProgramBoard board({
      0xe59f1010,  // ldr r1, [pc, #16]: the SIO block, not modelled
      0xe3a02c01,  // mov r2, #0x100: the monitor's boot parameters, in ROM
      0xe5d10000,  // ldrb r0, [r1]
      0xe5820000,  // str r0, [r2]
      0xe2833001,  // add r3, r3, #1
      kBranchToSelf,
      0x01d14000,
  });
  board.run_for_seconds(0.001);
  EXPECT_NE(board.diag.find("read of 8 bits at 0x01d14000, where nothing is modelled (pc 0x0c100008)"),
            std::string::npos)
      << board.diag;
  EXPECT_NE(board.diag.find("write to ROM at 0x00000100 ignored (pc 0x0c10000c)"), std::string::npos) << board.diag;
  EXPECT_EQ(board.read32(0x100), 0x304e4f4du) << "ROM keeps \"MON0\"";
  EXPECT_EQ(board.cpu().reg(3), 1u) << "the program went on after the ignored store";
}

TEST(BoardBus, AnAccessThroughAReusedBaseIsReportedAtItsOwnInstructionWithItsOwnWidth) {
  ProgramBoard board({
      0xe59f1014,  // ldr r1, [pc, #20]: the SIO block, not modelled
      0xe1d100b2,  // ldrh r0, [r1, #2]
      0xe2811010,  // add r1, r1, #16
      0xe5c10000,  // strb r0, [r1]
      0xe5111010,  // ldr r1, [r1, #-16]: the base loaded over
      0xe2833001,  // add r3, r3, #1
      0xeafffffe,
      0x01d14000,
  });
  board.run_for_seconds(0.001);
  for (const char* line : {"read of 16 bits at 0x01d14002, where nothing is modelled (pc 0x0c100004)",
                           "write of 8 bits at 0x01d14010, where nothing is modelled (pc 0x0c10000c)",
                           "read of 32 bits at 0x01d14000, where nothing is modelled (pc 0x0c100010)"})
    EXPECT_NE(board.diag.find(line), std::string::npos) << line << " in:\n" << board.diag;
  EXPECT_EQ(board.cpu().reg(3), 1u);
}

// Stores into the program's read-only segment and into a protected stretch, at its
// edges, by single stores and a multiple one, and legal stores in the same pages.
TEST(BoardStoreCheck, ReportsEachStoreIntoProtectedMemoryAndStillMakesIt) {
  constexpr std::uint32_t kMedia = 0x0c300000;
  for (const bool on : {true, false}) {
    ProgramBoard board(
        {
            0xe59f1024,  // ldr r1, [pc, #36]: kMedia
            0xe581000c,  // str r0, [r1, #12]: its last word
            0xe1c101b0,  // strh r0, [r1, #16]: just past its end
            0xe5410001,  // strb r0, [r1, #-1]: just before it
            0xe881000c,  // stmia r1, {r2, r3}
            0xe50f000c,  // str r0, [pc, #-12]: the instruction before, in the read-only segment
            0xe59f4010,  // ldr r4, [pc, #16]: past the segment, in its page
            0xe5840000,  // str r0, [r4]
            0xe2855001,  // add r5, r5, #1
            0xeafffffe,
            0,
            kMedia,
            kEntry + 0x200,
        },
        false);
    board.protect(kMedia, 16, "media item x.bmp");
    board.check_stores(on);
    for (int r = 0; r < 4; ++r) board.cpu().set_reg(r, 0x11111111u * (r + 1));
    board.run_for_seconds(0.001);
    ASSERT_EQ(board.cpu().reg(5), 1u);
    EXPECT_EQ(board.read32(kMedia + 12), 0x11111111u) << "the store is made";
    EXPECT_EQ(board.read32(kEntry + 0x10), 0x11111111u);
    EXPECT_EQ(board.read32(kEntry + 0x200), 0x11111111u);
    EXPECT_EQ(board.status().stray_stores, on ? std::optional<std::uint64_t>(4) : std::nullopt);
    const char* lines[] = {
        "stray store: 32 bits at 0x0c30000c, in media item x.bmp, by the instruction at 0x0c100004 (program+4)",
        "stray store: 32 bits at 0x0c300000, in media item x.bmp, by the instruction at 0x0c100010 (program+16)",
        "stray store: 32 bits at 0x0c300004, in media item x.bmp, by the instruction at 0x0c100010 (program+16)",
        ("stray store: 32 bits at 0x0c100010 (program+16), in the code and read-only data of test program, by the "
         "instruction at 0x0c100014 (program+20)"),
    };
    for (const char* line : lines) EXPECT_EQ(board.diag.find(line) != std::string::npos, on) << line << board.diag;
    EXPECT_EQ(board.diag.find("stray store") == std::string::npos, !on) << board.diag;
    EXPECT_EQ(board.store_check().first().value_or(""), on ? lines[0] : "");
  }
}

// The check is byte by byte though the processor hands it whole words: the other bytes
// of a word that holds a protected byte are written without a report.
TEST(BoardStoreCheck, OnlyStoresThatReachAProtectedByteAreReported) {
  constexpr std::uint32_t kMedia = 0x0c300000;
  ProgramBoard board({
      0xe59f1014,  // ldr r1, [pc, #20]: kMedia
      0xe5c10000,  // strb r0, [r1]: the byte before the protected one
      0xe5c10001,  // strb r0, [r1, #1]: the protected byte
      0xe1c100b2,  // strh r0, [r1, #2]: the halfword after it
      0xe5810000,  // str r0, [r1]: the whole word
      0xe2855001,  // add r5, r5, #1
      0xeafffffe,
      kMedia,
  });
  board.protect(kMedia + 1, 1, "media item x.bmp");
  board.check_stores(true);
  board.cpu().set_reg(0, 0x11111111u);
  board.run_for_seconds(0.001);
  ASSERT_EQ(board.cpu().reg(5), 1u);
  EXPECT_EQ(board.read32(kMedia), 0x11111111u);
  EXPECT_EQ(board.status().stray_stores, std::optional<std::uint64_t>(2));
  for (const char* line :
       {"stray store: 8 bits at 0x0c300001, in media item x.bmp, by the instruction at 0x0c100008 (program+8)",
        "stray store: 32 bits at 0x0c300000, in media item x.bmp, by the instruction at 0x0c100010 (program+16)"})
    EXPECT_NE(board.diag.find(line), std::string::npos) << line << board.diag;
}

// A counted delay whose counter lies in protected memory: skipped, its passes' stores would
// go unseen, so with the check on the loop runs pass by pass and each store is reported.
// One whose counter lies beside protected memory, in the same page, stores directly: it is
// skipped with the check on as without it.
TEST(BoardStoreCheck, ACountedDelayStoringIntoProtectedMemoryIsNotSkipped) {
  constexpr std::uint32_t kMedia = 0x0c300000;
  const struct {
    std::uint32_t counter;
    bool on;
    std::uint64_t stray;  // with the check on
  } cases[] = {{kMedia, true, 0x401}, {kMedia, false, 0}, {kMedia + 4, true, 0}};
  for (const auto& c : cases) {
    ProgramBoard board({
        0xe59f0020,  // ldr r0, [pc, #32]: the counter's address
        0xe3a03b01,  // mov r3, #0x400
        0xe5803000,  // str r3, [r0]
        0xe5903000,  // 1: ldr r3, [r0]
        0xe2433001,  // sub r3, r3, #1
        0xe5803000,  // str r3, [r0]
        0xe3530000,  // cmp r3, #0
        0x1afffffa,  // bne 1b
        0xe2855001,  // add r5, r5, #1
        0xeafffffe,
        c.counter,
    });
    board.set_skipping(true);
    board.protect(kMedia, 4, "media item x.bmp");
    board.check_stores(c.on);
    const std::string what = sim::hex32(c.counter) + (c.on ? ", the check on" : ", the check off");
    ASSERT_TRUE(board.run_to(kEntry + 0x24, 0.01)) << "the delay ran out: " << what;
    EXPECT_EQ(board.read32(c.counter), 0u) << what;
    if (c.on) {
      EXPECT_EQ(board.status().stray_stores, c.stray) << what << ": the first store and one a pass";
    }
    if (c.stray) {
      EXPECT_EQ(board.cpu().skipped_instructions(), 0u) << what;
    } else {
      EXPECT_GT(board.cpu().skipped_instructions(), 4u * 0x300) << what << ": the delay is skipped";
    }
  }
}

TEST(BoardWatches, AWatchRunsOnceEachTimeItsInstructionIsReachedThoughTheCpuStoppedThere) {
  ProgramBoard board({
      0xe3a03000,  // mov r3, #0: the instruction the board stopped before
      0xe2833001,  // 1: add r3, r3, #1
      0xe3530003,  // cmp r3, #3
      0x1afffffc,  // bne 1b
      kBranchToSelf,
  });
  int entered = 0, looped = 0;
  std::uint32_t r3_at_stop = 99;
  board.cpu().add_watch(kEntry, [&] { return ++entered, false; });
  // Three passes through the loop; the watch stops the CPU before the second.
  board.cpu().add_watch(kEntry + 4, [&] {
    if (++looped == 2) r3_at_stop = board.cpu().reg(3);
    return looped == 2;
  });
  board.run_for_seconds(0.001);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(r3_at_stop, 1u) << "stopped before the second pass";
  EXPECT_EQ(looped, 3) << "the pass the CPU stopped before counts once";
  EXPECT_EQ(board.cpu().reg(3), 3u);
}

TEST(BoardSnapshot, RestoringGivesTheSameRunAgain) {
  ProgramBoard board({
      0xe321f013,  // msr cpsr_c, #0x13
      0xe2833001,  // 1: add r3, r3, #1
      0xe5812000,  // str r2, [r1]
      0xeafffffc,  // b 1b
  });
  board.cpu().set_reg(1, 0x0c000000);
  const auto snap = board.snapshot();
  board.run_for_seconds(0.01);
  const std::uint32_t r3 = board.cpu().reg(3);
  const sim::Cycles now = board.now();
  board.write32(0x0c000000, 0xdeadbeef);
  board.restore(*snap);
  EXPECT_EQ(board.cpu().reg(3), 0u);
  board.run_for_seconds(0.01);
  EXPECT_EQ(board.cpu().reg(3), r3);
  EXPECT_EQ(board.now(), now);
  EXPECT_EQ(board.read32(0x0c000000), 0u);
}

// A snapshot kept again and again into the same buffers copies the ROM only when it may
// have changed: one written in between (as a loader or a debugger writes the flash) is
// what the snapshot brings back.
TEST(BoardSnapshot, KeptAgainHoldsTheRomAsItWasWritten) {
  ProgramBoard board({0xeafffffe});  // b .
  constexpr std::uint32_t kWord = 0x00100000;
  sim::Runner::Snapshot kept;
  board.runner().snapshot_into(kept);
  board.write32(kWord, 0x12345678);
  board.runner().snapshot_into(kept);
  board.runner().snapshot_into(kept);
  board.write32(kWord, 0);
  board.restore(kept);
  EXPECT_EQ(board.read32(kWord), 0x12345678u);
}

}  // namespace
