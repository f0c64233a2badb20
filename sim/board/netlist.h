// The S3CEV40's schematic: which output of which part each input hears. The board
// builds every part and connects them all; a test builds the parts it needs, names
// them, and gets the same connections among those (a line with a part missing at
// either end stays open).
#pragma once
#include "sim/board/part_list.h"

namespace sim {

class Bus;
namespace cpu {
class Arm7tdmi;
}
using Cpu = cpu::Arm7tdmi;

// The parts by name (sim/board/part_list.h), each null where a test leaves it out.
struct S3cev40Parts {
  Cpu* cpu = nullptr;
  Bus* bus = nullptr;  // the chip's registers as BDMA0 reaches them
#define SIM_PART_POINTER(Type, name, arguments, where) Type* name = nullptr;
  SIM_S3CEV40_PARTS(SIM_PART_POINTER)
#undef SIM_PART_POINTER
};

void connect_s3cev40(const S3cev40Parts& parts);

}  // namespace sim
