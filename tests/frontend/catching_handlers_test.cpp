// The catching handlers a front end hands the board: the image's functions isr_NAME_dummy.
#include "sim/frontend/catching_handlers.h"

#include <gtest/gtest.h>

namespace {

TEST(CatchingHandlers, TheImagesIsrDummyFunctionsByTheirCodeAddress) {
  sim::ElfImage image;
  image.symbols = {
      {"isr_SWI_dummy", {0x0c100100, 4, true}},
      {"isr_TIMER0_dummy", {0x0c100201, 4, true}},  // a Thumb function: its code at 0x0c100200
      {"isr_dummy", {0x0c100300, 4, true}},         // no source named between
      {"isr_UART_dummy_table", {0x0c100400, 4, true}},
      {"isr_BDMA_dummy", {0x0c100500, 4, false}},  // data, not a function
      {"isr_bdma0", {0x0c100600, 4, true}},        // a handler that returns
      {"main", {0x0c100700, 4, true}},
  };
  const sim::CatchingHandlers expected = {{0x0c100100, "isr_SWI_dummy"}, {0x0c100200, "isr_TIMER0_dummy"}};
  EXPECT_EQ(sim::frontend::catching_handlers(image), expected);
}

}  // namespace
