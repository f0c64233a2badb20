// The ARM7TDMI's own results, worked out from the architecture (the ARMv4T rules and
// the ARM7TDMI's choices where ARMv4T leaves them open) for the instructions where the
// ARM926 does otherwise or may: the core is held to them after every instruction,
// whether or not the reference agrees with it. A core that does what the ARM926 does
// there agrees with the reference and is wrong; the comparison alone would not see it.
#pragma once
#include <vector>

#include "tests/lockstep/comparison.h"

namespace test::lockstep {

enum class Verdict { NotThisCase, Holds, Broken };

struct OwnResult {
  const char* name;  // what the ARM7TDMI does
  Verdict (*check)(const Step&);
};

const std::vector<OwnResult>& own_results();

}  // namespace test::lockstep
