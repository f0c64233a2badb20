// sys_init, the vector table, the banner, getmem and the catching handlers, on the real image.
#include <gtest/gtest.h>

#include <regex>

#include "sim/board/rom_monitor.h"
#include "sim/board/status.h"
#include "sim/chip/interrupts.h"
#include "tests/support/firmware_board.h"
#include "tests/support/program_board.h"
#include "tests/support/registers.h"

namespace {

using test::FirmwareBoard;
using test::kBranchToSelf;
using test::reg;

constexpr std::uint32_t kScratch = 0x0c000000;  // SDRAM no image, stack or media item uses

// The text as the console sends it: "a\nb" becomes "a\r\nb", while a '\r' already there is copied
// as it is.
std::string crlf(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The trace starts only once main is reached, so writes made by the code before it are not in the
// list. The mclk variable is 8000000 there and must be 64000000 after the console is up.
TEST(SysInit, WritesTheChipRegistersInOrder) {
  FirmwareBoard board{FirmwareBoard::AtPowerOn{}};
  ASSERT_TRUE(board.run_to(board.symbol("main"), 1));
  EXPECT_EQ(board.read32(board.symbol("mclk")), 8000000u);
  board.start_trace();
  board.run_to_console();
  const auto writes = test::write_sequence(board.stop_trace());
  const std::vector<std::string> expected = {
      // sys_init
      "WTCON=0x00000000", "INTMSK=0xffffffff", "LOCKTIME=0x00000fff", "PLLCON=0x00038021", "CLKSLOW=0x00000008",
      "CLKCON=0x00000480", "SBUSCON=0x8000001b", "SYSCFG=0x00000000", "I_PMST=0x00001f1b", "I_PSLV=0x1b1b1b1b",
      "INTMOD=0x00000000", "EXTINTPND=0xffffffff", "I_ISPC=0xffffffff", "INTCON=0x00000001",
      // port_init
      "PDATA=0xffffffff", "PCONA=0x000000fe", "PDATB=0xffffffff", "PCONB=0x0000014f", "PDATC=0xffffffff",
      "PCONC=0x55555555", "PUPC=0xffffffff", "PDATD=0xffffffff", "PCOND=0x00005555", "PUPD=0xffffffff",
      "PDATE=0xffffffff", "PCONE=0x00015555", "PUPE=0xffffffff", "PDATF=0xffffffff", "PCONF=0x00002555",
      "PUPF=0xffffffff", "PDATG=0xffffffff", "PCONG=0x00005555", "PUPG=0xffffffff", "SPUCR=0x00000007",
      "EXTINT=0x22222222",
      // uart0_init
      "CLKCON=0x00000580", "PCONE=0x00015569", "PUPE=0x000001ff", "UFCON0=0x00000001", "UMCON0=0x00000000",
      "ULCON0=0x00000003", "UBRDIV0=0x00000021", "UCON0=0x00000005"};
  // This check has to come first: with fewer writes than expected, the iterator range below would
  // run past the end. Only the beginning is compared, so writes after uart0_init are allowed.
  ASSERT_GE(writes.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + static_cast<long>(expected.size())), expected);
  // The firmware's own idea of its clock and the simulated clock must agree, since one is a
  // variable and the other follows from the register writes.
  EXPECT_EQ(board.read32(board.symbol("mclk")), 64000000u);
  EXPECT_EQ(board.clock().hz(), 64000000u);
}

TEST(SysInit, LeavesSupervisorModeWithIrqOnAndFiqOff) {
  FirmwareBoard board;
  const std::uint32_t cpsr = board.cpu().cpsr();
  EXPECT_EQ(cpsr & 0x1f, 0x13u);
  EXPECT_FALSE(cpsr & sim::kCpsrI);
  EXPECT_TRUE(cpsr & sim::kCpsrF);
  // sys_init writes 0xffffffff, and the register reads back 27 set bits. Every source is therefore
  // still masked, although the CPU itself accepts IRQs.
  EXPECT_EQ(board.bus().peek(reg("INTMSK")), 0x07ffffffu);
  EXPECT_EQ(board.bus().peek(reg("INTCON")), 1u);
}

TEST(SysInit, FillsEverySlotButResetAndTheReservedWordWithItsDummy) {
  // This board stops at main, before sys_init runs, so its reset and reserved words are what a
  // booted board must still hold.
  FirmwareBoard fresh{FirmwareBoard::AtPowerOn{}};
  ASSERT_TRUE(fresh.run_to(fresh.symbol("main"), 1));
  const std::uint32_t kReset = sim::monitor::slot_address("pISR_RESET");
  const std::uint32_t kReserved = sim::monitor::slot_address("pISR_RESERVED");
  const std::uint32_t reset_slot = fresh.read32(kReset), reserved = fresh.read32(kReserved);

  FirmwareBoard board;
  EXPECT_EQ(board.read32(kReset), reset_slot);
  EXPECT_EQ(board.read32(kReserved), reserved);
  const char* kExceptions[] = {nullptr, "UNDEF", "SWI", "PABORT", "DABORT", nullptr, "IRQ", "FIQ"};
  for (int slot = 0; slot < sim::monitor::kSlots; ++slot) {
    // Slots below 8 take their names from kExceptions, where a null entry marks the two slots
    // without a dummy. From slot 8 on, the name is the slot's own without its first five
    // characters, "pISR_".
    std::string name =
        slot < 8 ? (kExceptions[slot] ? kExceptions[slot] : "") : std::string(sim::monitor::slot_name(slot)).substr(5);
    if (name.empty()) continue;
    EXPECT_EQ(board.read32(sim::monitor::slot_address(slot)), board.symbol("isr_" + name + "_dummy"))
        << sim::monitor::slot_name(slot);
  }
}

// The beginning of the banner varies with the build and is matched by pattern; all that follows is
// compared exactly, with figures computed from the image's symbols.
TEST(Banner, IsLaidOutWithTheImagesOwnNumbers) {
  FirmwareBoard board;
  auto sym = [&](const char* n) { return board.symbol(n); };
  const std::uint32_t total = sym("_total_size"), code = sym("_code_size"), data = sym("_data_size");
  EXPECT_EQ(total, code + data);
  auto hex = [](std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return std::string(b);
  };
  const std::string stars(43, '*');
  // Sizes in KB and the percentage are cut down by integer division, so 1500 bytes read as 1KB.
  // The end symbols point one past the last byte, hence the - 1 in the printed end addresses.
  const std::string expected_after_compiler =
      "\n- Plataforma ......... Embest S3CEV40"
      "\n- CPU ................ S3C44B0X (ARM7TDMI)"
      "\n- Memoria ROM ........ 2 MB"
      "\n- Memoria RAM ........ 8 MB"
      "\n- Memoria Cache ...... desactivada"
      "\n- Reloj .............. 64 MHz\n"
      "\nMemoria total usada: " +
      std::to_string(total / 1024) + "KB (" + std::to_string(total) + " B, " +
      std::to_string(total * 100 / (8u << 20)) + "%)" + "\n- Programa ........... " + std::to_string(code / 1024) +
      "KB (" + std::to_string(code) + " B)" + "\n    Dir. de inicio ... 0x" + hex(sym("_code_start")) +
      "\n    Dir. de fin ...... 0x" + hex(sym("_code_end") - 1) + "\n- Datos globales ..... " +
      std::to_string(data / 1024) + "KB (" + std::to_string(data) + " B)" + "\n    Dir. de inicio ... 0x" +
      hex(sym("_data_start")) + "\n    Dir. de fin ...... 0x" + hex(sym("_data_end") - 1) + "\n" + stars + "\n";
  const std::string& out = board.uart();
  // The date, time and compiler version change from build to build. The last part stops before the
  // line ending, so the exact comparison starts with the "\r\n" there.
  const std::regex head(
      "\\*{43}\r\n\r\nNork Firmware 0\\.01\r\nCompilado: (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[ 123][0-9] [0-9]{4} \\([0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\)\r\n- Compilador \\.{9} GCC [^\r\n]+");
  std::smatch m;
  // match_continuous ties the match to the first character, so anything sent ahead of the banner
  // fails, and m.length() is the offset where the exact part begins.
  ASSERT_TRUE(std::regex_search(out, m, head, std::regex_constants::match_continuous)) << out;
  EXPECT_EQ(out.substr(static_cast<size_t>(m.length())), crlf(expected_after_compiler));
  EXPECT_EQ(sym("_code_start"), 0x0c100000u);
  EXPECT_EQ(sym("_image_start"), 0x0c100000u);
  EXPECT_EQ(sym("_code_end"), sym("_data_start"));
  EXPECT_EQ(sym("_data_end"), sym("_image_end"));
}

TEST(Getmem, HandsOutWordAlignedBlocksFromTheImageEnd) {
  FirmwareBoard board;
  const std::uint32_t end = board.symbol("_image_end");
  const std::uint32_t first = board.call("getmem", {0});
  // The image may end at any byte; adding 3 and clearing the low two bits rounds up to a word, so
  // an end in ...1 gives ...4.
  EXPECT_EQ(first, (end + 3) & ~3u);
  // Each result shows what the call before it reserved. A request for 0 reserves nothing, 1 takes
  // 4 bytes (the next block is at first + 4), and 5 takes 8, from first + 8 to first + 16.
  EXPECT_EQ(board.call("getmem", {0}), first);
  EXPECT_EQ(board.call("getmem", {1}), first);
  EXPECT_EQ(board.call("getmem", {4}), first + 4);
  EXPECT_EQ(board.call("getmem", {5}), first + 8);
  EXPECT_EQ(board.call("getmem", {0}), first + 16);
}

// Code the test places in spare SDRAM and runs.
void place_code(FirmwareBoard& board, std::initializer_list<std::uint32_t> words) {
  std::uint32_t a = kScratch;
  for (std::uint32_t w : words) {
    board.write32(a, w);
    a += 4;
  }
}

// Makes the CPU enter the named catching handler.
void provoke(FirmwareBoard& board, const std::string& handler) {
  auto& bus = board.bus();
  // The branches use start_call and not call, because a catching handler flashes for ever and no
  // return would come. The branch to self after each faulting instruction holds the CPU there if
  // the exception is not taken.
  if (handler == "SWI") {
    place_code(board, {0xef000000, kBranchToSelf});  // swi 0
    board.start_call(kScratch, {});
  } else if (handler == "UNDEF") {
    place_code(board, {0xe7f000f0, kBranchToSelf});  // permanently undefined
    board.start_call(kScratch, {});
  } else if (handler == "PABORT") {
    board.start_call(0x40000000, {});  // nothing answers there
  } else if (handler == "DABORT") {
    place_code(board, {0xe5910000, kBranchToSelf});  // ldr r0, [r1]
    board.start_call(kScratch, {0, 0x40000000});
  } else if (handler == "IRQ") {
    bus.write(reg("INTCON"), 0x5, 4);  // non-vectored: every IRQ through pISR_IRQ
    // A set mask bit blocks its source, so the inverted value opens just TIMER0 and the global
    // bit.
    bus.write(reg("INTMSK"), ~(sim::irq::kGlobal | 1u << sim::irq::TIMER0), 4);
    board.interrupts().pulse(sim::irq::TIMER0);
  } else if (handler == "FIQ") {
    // FIQ needs more than a mask: INTMOD turns TIMER0 into a FIQ source, INTCON loses the bit that
    // sys_init leaves set, and the CPSR's F bit, set since boot, is cleared. The source is
    // unmasked last, when the whole path is ready.
    bus.write(reg("INTMOD"), 1u << sim::irq::TIMER0, 4);
    bus.write(reg("INTCON"), 0x0, 4);
    board.cpu().set_cpsr(board.cpu().cpsr() & ~sim::kCpsrF);
    bus.write(reg("INTMSK"), ~(sim::irq::kGlobal | 1u << sim::irq::TIMER0), 4);
    board.interrupts().pulse(sim::irq::TIMER0);
  } else {
    // The remaining names are interrupt sources, whose slots start at 8. An unknown name leaves
    // -1, and the assertion returns before that is used as a shift count.
    int source = -1;
    for (int s = 0; s < sim::irq::kCount; ++s)
      if (handler == std::string(sim::monitor::slot_name(8 + s)).substr(5)) source = s;
    ASSERT_GE(source, 0) << handler;
    bus.write(reg("INTMSK"), ~(sim::irq::kGlobal | 1u << source), 4);
    board.interrupts().pulse(source);
  }
}

// The parameter is the handler's name without "isr_" and "_dummy", the form both provoke and
// all_handlers use.
class CatchingHandler : public ::testing::TestWithParam<std::string> {};

TEST_P(CatchingHandler, ReportsItsNameAndFlashesForEver) {
  FirmwareBoard board;
  // Dropping the banner lets the report be compared with the whole of the console output.
  board.take_uart();
  const std::string name = "isr_" + GetParam() + "_dummy";
  provoke(board, GetParam());
  const std::string report = "\r\n\r\n*** ERROR FATAL: ejecutando " + name;
  ASSERT_TRUE(board.run_until_uart(report, 1)) << board.uart();
  EXPECT_EQ(board.status().catching_handler.value_or("none"), name);

  board.start_trace();
  board.run_for_seconds(1);
  EXPECT_EQ(board.uart(), report) << "nothing follows the report";
  const auto trace = board.stop_trace();
  std::vector<std::string> flashes;
  // The trace can start in the middle of a flash, so collecting begins at the first write of 0x70,
  // the pattern of E. From there the writes must come in groups of four.
  for (const auto& s : test::write_sequence(trace))
    if ((s.rfind("SEGS=", 0) == 0 || s.rfind("PDATB=", 0) == 0) && (!flashes.empty() || s == "SEGS=0x00000070"))
      flashes.push_back(s);
  ASSERT_GE(flashes.size(), 8u) << "the display flashes several times in a second";
  // One group is a full flash: E on the display, both LEDs lit by zeros in PDATB, the display
  // dark, both LEDs off. An unfinished group at the end of the trace is left out.
  for (size_t i = 0; i + 4 <= flashes.size(); i += 4) {
    EXPECT_EQ(flashes[i], "SEGS=0x00000070");
    EXPECT_EQ(flashes[i + 1], "PDATB=0x00000000");
    EXPECT_EQ(flashes[i + 2], "SEGS=0x000000ff");
    EXPECT_EQ(flashes[i + 3], "PDATB=0x00000600");
  }
}

// The six exceptions and one name for each interrupt source; reset and the reserved slot have no
// dummy and are not listed.
std::vector<std::string> all_handlers() {
  std::vector<std::string> v = {"SWI", "UNDEF", "IRQ", "FIQ", "PABORT", "DABORT"};
  for (int s = 0; s < sim::irq::kCount; ++s) v.push_back(std::string(sim::monitor::slot_name(8 + s)).substr(5));
  return v;
}

// The handler names hold only characters that GoogleTest accepts, so they serve as test names
// unchanged.
INSTANTIATE_TEST_SUITE_P(All, CatchingHandler, ::testing::ValuesIn(all_handlers()),
                         [](const auto& info) { return info.param; });

TEST(FatalError, SendsTwoBlankLinesTheTitleAndTheMessageOnly) {
  FirmwareBoard board;
  board.take_uart();
  board.write_bytes(kScratch, std::vector<std::uint8_t>{'a', 'b', 'c', 0});
  board.start_call(board.symbol("fatalerror"), {kScratch});
  board.run_for_seconds(0.3);
  EXPECT_EQ(board.uart(), "\r\n\r\n*** ERROR FATAL: abc");
  // While flashing, the display alternates between E with both LEDs lit and all dark.
  bool lit = false, dark = false;
  // Forty samples 5 ms apart cover 200 ms. A sample that falls between the display write and the
  // LED write matches neither state and is simply passed over.
  for (int i = 0; i < 40; ++i) {
    board.run_for_seconds(0.005);
    const auto s = board.status();
    if (s.segments_show == "E" && s.left_led && s.right_led) lit = true;
    if (s.segments_show.empty() && !s.left_led && !s.right_led) dark = true;
  }
  EXPECT_TRUE(lit);
  EXPECT_TRUE(dark);
}

}  // namespace
