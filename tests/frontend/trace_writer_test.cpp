#include "sim/frontend/trace_writer.h"

#include <gtest/gtest.h>

#include "sim/board/s3cev40.h"
#include "sim/chip/uart.h"

namespace {

// A line names the instruction and its function for the processor's accesses, and the
// channel for a DMA channel's; then the value by field (of an access to part of a
// register, the fields wholly inside it).
TEST(TraceLine, NamesTheInstructionOrTheDmaChannelAndTheFields) {
  sim::Board board;
  const sim::Device* uart = &board.uart0();
  struct Case {
    sim::TraceRecord record;
    const char* symbol;
    const char* line;
  };
  const Case cases[] = {
      {{sim::Cycles{462558}, true, 32, 0x01d00020, "UTXH0", 0x35, 0x0c103118},
       "uart0_puts+40",
       "462558\tW\t32\t0x01d00020\tUTXH0\t0x00000035\t0x0c103118\tuart0_puts+40\t-"},
      {{sim::Cycles{197}, false, 8, 0x01c80000, "-", 0, 0x588},
       "-",
       "197\tR\t8\t0x01c80000\t-\t0x00000000\t0x00000588\t-\t-"},
      {{sim::Cycles{5000}, true, 16, 0x01d18010, "IISFIF", 0xfffe, 0, nullptr, "BDMA0"},
       "",
       "5000\tW\t16\t0x01d18010\tIISFIF\t0x0000fffe\t-\tBDMA0\t-"},
      {{sim::Cycles{9}, true, 32, 0x01d00004, "UCON0", 0x245, 0x0c100000, uart},
       "main",
       "9\tW\t32\t0x01d00004\tUCON0\t0x00000245\t0x0c100000\tmain\tRX_MODE=1 TX_MODE=1 SEND_BREAK=0 LOOPBACK=0 "
       "RX_ERROR_INT=1 RX_TIMEOUT=0 RX_INT_TYPE=0 TX_INT_TYPE=1"},
      {{sim::Cycles{9}, false, 8, 0x01d00019, "UFSTAT0", 0x1, 0x0c100000, uart},
       "main",
       "9\tR\t8\t0x01d00019\tUFSTAT0\t0x00000001\t0x0c100000\tmain\tRX_FULL=1 TX_FULL=0"},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::frontend::format_trace_line(c.record, c.symbol), c.line);
}

}  // namespace
