// One board for the whole fuzzing run, with a small image loaded (a board is costly to
// build: its memories and the CPU). Inputs only place bytes in it or load an image.
#pragma once
#include "sim/board/s3cev40.h"

namespace fuzz {

sim::Board& board_for_fuzzing();

}  // namespace fuzz
