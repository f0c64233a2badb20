// Code written over code the processor has run (by a debugger's memory write or a
// loader, both through Board::write_bytes, or by a snapshot restored) runs as written.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/program_board.h"

namespace {

using test::kEntry;
using test::ProgramBoard;

constexpr std::uint32_t mov_r0(std::uint32_t value) { return 0xe3a00000u | value; }

void run_from_entry(ProgramBoard& board) {
  board.cpu().set_reg(0, 0);
  board.cpu().set_pc(kEntry);
  ASSERT_TRUE(board.run_to(kEntry + 4, 1));
}

TEST(CodeWritten, CodeWrittenOverCodeThatRanRunsAsWritten) {
  ProgramBoard board({mov_r0(1), test::kBranchToSelf});
  run_from_entry(board);
  EXPECT_EQ(board.cpu().reg(0), 1u);
  const auto before = board.snapshot();

  std::uint8_t bytes[4];
  const std::uint32_t word = mov_r0(2);
  std::memcpy(bytes, &word, 4);
  board.write_bytes(kEntry, bytes);  // as GDB's memory write and the loader make it
  run_from_entry(board);
  EXPECT_EQ(board.cpu().reg(0), 2u);

  board.restore(*before);  // the memory as it was: the first program
  run_from_entry(board);
  EXPECT_EQ(board.cpu().reg(0), 1u);
}

}  // namespace
