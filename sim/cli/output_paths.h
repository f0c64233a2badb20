// The files and directories a run writes, checked before it starts: a run of minutes
// must not end with "cannot write" for a path that was wrong from the start. Nothing is
// created by the check.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace sim::cli {

struct OutputPath {
  std::string option;  // "--status", or the script line that writes it
  std::string path;
  bool directory = false;  // a directory that must exist (--frames), not a file to write
};

// Nothing when every path can be written; otherwise one line naming the first that
// cannot and why: "--frames shots: no such directory (make it first)".
std::optional<std::string> check_output_paths(const std::vector<OutputPath>& paths);

}  // namespace sim::cli
