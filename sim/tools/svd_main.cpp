// s3c44b0x-svd FILE: writes the chip's registers as the simulator models them, a
// CMSIS-SVD file (sim/tools/svd_file.h), from a board built as the simulator builds it.
#include <cstdio>
#include <exception>
#include <sstream>

#include "lib/whole_file.h"
#include "sim/board/s3cev40.h"
#include "sim/tools/svd_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: s3c44b0x-svd FILE\n");
    return 2;
  }
  try {
    sim::Board board;
    std::ostringstream out;
    sim::tools::write_svd(board.bus(), out);
    wholefile::write(argv[1], out.str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "s3c44b0x-svd: %s\n", e.what());
    return 1;
  }
  return 0;
}
