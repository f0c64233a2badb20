// Where the ARM7TDMI (ARMv4T) and Unicorn's ARM926 (ARMv5TE) differ on purpose, each with
// a name: a disagreement that one of these explains is counted under its name and the
// reference is loaded again from the core; any other is a fault of the core (or of the
// reference) to look at. Each entry recognises its instruction by its encoding and the
// registers before it, and accepts only the differences it explains: what the core did
// there is held to the ARM7TDMI's own results (own_results.h) before.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/lockstep/comparison.h"
#include "tests/lockstep/instruction_facts.h"

namespace test::lockstep {

struct KnownDifference {
  const char* name;
  const char* what;  // the two behaviours, in a sentence
  bool (*explains)(const Step&);
};

// In the order they are tried.
const std::vector<KnownDifference>& known_differences();
// The first entry that explains the step's disagreement, or null.
const KnownDifference* classify(const Step& step);

}  // namespace test::lockstep
