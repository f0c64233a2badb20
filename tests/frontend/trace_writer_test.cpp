#include "sim/frontend/trace_writer.h"

#include <gtest/gtest.h>

namespace {

// A line names the instruction and its function for the processor's accesses, and the
// channel for a DMA channel's.
TEST(TraceLine, NamesTheInstructionOrTheDmaChannel) {
  struct Case {
    sim::TraceRecord record;
    const char* symbol;
    const char* line;
  };
  const Case cases[] = {
      {{sim::Cycles{462558}, true, 32, 0x01d00020, "UTXH0", 0x35, 0x0c103118},
       "uart0_puts+40",
       "462558\tW\t32\t0x01d00020\tUTXH0\t0x00000035\t0x0c103118\tuart0_puts+40"},
      {{sim::Cycles{197}, false, 8, 0x01c80000, "-", 0, 0x588},
       "-",
       "197\tR\t8\t0x01c80000\t-\t0x00000000\t0x00000588\t-"},
      {{sim::Cycles{5000}, true, 16, 0x01d18010, "IISFIF", 0xfffe, 0, nullptr, "BDMA0"},
       "",
       "5000\tW\t16\t0x01d18010\tIISFIF\t0x0000fffe\t-\tBDMA0"},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::frontend::format_trace_line(c.record, c.symbol), c.line);
}

}  // namespace
