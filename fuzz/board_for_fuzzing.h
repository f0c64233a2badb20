// Boards for the fuzz targets, with a small image loaded and their diagnostics dropped
// (a board is costly to build: its memories and the CPU), each built once for a whole
// fuzzing run.
#pragma once
#include <memory>

#include "sim/board/s3cev40.h"

namespace fuzz {

// A board of its own, for a target whose inputs run it (and must not see what another
// target's inputs left in a shared one).
std::unique_ptr<sim::Board> new_board_for_fuzzing();
// The one board the targets whose inputs only place bytes in it or load an image share.
sim::Board& board_for_fuzzing();

}  // namespace fuzz
