// The runs carried out: each a child process of the simulator (posix_spawn), so that
// every behaviour of a run (scripts, checks, the failure bundle, faults) is the
// simulator's own and a run that crashes cannot take the campaign down. JOBS of them
// at a time; each bounded in the host's time; its status file read back.
#pragma once
#include <string>
#include <vector>

#include "sim/campaign/campaign.h"
#include "sim/campaign/report.h"

namespace campaign {

struct Settings {
  std::string simulator;  // the s3cev40-sim to run
  std::string out;        // the campaign's directory: a run-NNNNNN/ directory per run in it
  unsigned jobs = 1;
  bool progress = false;  // a progress bar on standard error
  std::string id;         // the campaign's id
  std::size_t total = 0;  // the campaign's runs, in every shard
};

// Carries out `mine` of `runs` (indexes into it) and returns their results in that order.
std::vector<Result> carry_out(const Campaign& c, const std::vector<Run>& runs, const std::vector<std::size_t>& mine,
                              const Settings& s);

}  // namespace campaign
