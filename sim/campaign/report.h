// What each run came to, and the campaign's reports of it: a JSON line a run (JSONL)
// and a JUnit XML file, both in the runs' order, written whole; the reports of a
// campaign's shards read back and merged into one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace campaign {

struct Result {
  std::size_t index = 0, runs = 0;  // the run's index among the campaign's `runs`
  std::string campaign;             // the campaign's id
  std::string suite;                // the campaign's name
  std::string name;
  std::string image, image_hash, media, script, script_file;
  std::uint64_t seed = 0;
  unsigned repeat = 0;
  // passed, failed (an expectation: exit 1), fault (exit 3), error (bad input: exit 2),
  // timeout (past the bound on the host's time), crashed (ended by a signal), flaky
  // (failed, then passed on a retry).
  std::string status;
  int exit_code = 0;
  unsigned attempts = 1;
  std::string failure;  // the first failure's line
  double emulated_seconds = 0, wall_seconds = 0;
  std::uint64_t instructions = 0;
  std::string bundle;     // the failure bundle's directory ("" for none)
  std::string log;        // the simulator's standard output and error
  std::string reproduce;  // the command that runs it again
  std::string coverage;   // the run's coverage tracefile ("" for none)

  bool passed() const { return status == "passed" || status == "flaky"; }
};

std::string jsonl_line(const Result& r);
// The results in `file` (for messages); throws InputError "FILE:LINE: why".
std::vector<Result> read_report(const std::string& file);
std::string junit_xml(const std::string& suite, const std::vector<Result>& results);

// The results of the shards' reports as one: all of one campaign, every run once, in
// index order. Throws InputError naming the file and line that does not belong.
std::vector<Result> merge_reports(const std::vector<std::string>& files);

}  // namespace campaign
