/*
 * Builds boards around a one-segment image of 0x1000 zero bytes, entered at its first byte, and
 * keeps one of them for sharing.
 */
#include "fuzz/board_for_fuzzing.h"

#include "sim/frontend/catching_handlers.h"

namespace fuzz {

std::unique_ptr<sim::Board> new_board_for_fuzzing() {
  auto board = std::make_unique<sim::Board>();
  sim::ElfImage image;
  image.path = "fuzz.elf";
  image.entry = 0x0c100000;
  image.segments.push_back({0x0c100000, std::vector<std::uint8_t>(0x1000, 0)});
  board->load(image, sim::frontend::catching_handlers(image));
  board->diagnostics().set_sink([](const std::string&) {});
  return board;
}

sim::Board& board_for_fuzzing() {
  // Built on the first call; release() leaves no destructor to run at exit.
  static sim::Board* board = new_board_for_fuzzing().release();
  return *board;
}

}  // namespace fuzz
