/*
 * Builds a simulated board on the first call, loaded with 4 KiB of zeroes at 0x0c100000, and
 * returns that same board thereafter.
 */
#include "fuzz/board_for_fuzzing.h"

namespace fuzz {

sim::Board& board_for_fuzzing() {
  static sim::Board* board = [] {
    auto* b = new sim::Board;
    sim::ElfImage image;
    image.path = "fuzz.elf";
    image.entry = 0x0c100000;
    image.segments.push_back({0x0c100000, std::vector<std::uint8_t>(0x1000, 0)});
    b->load(image);
    b->diagnostics().set_sink([](const std::string&) {});
    return b;
  }();
  return *board;
}

}  // namespace fuzz
