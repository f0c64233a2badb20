// The files and directories a run writes, checked before it starts: a run of minutes
// must not end with "cannot write" for a path that was wrong from the start, nor with
// one output written over another or over a file the run reads. Nothing is created by
// the check.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace sim::frontend {

struct OutputPath {
  std::string option;  // "--status", or the script line that writes it
  std::string path;
  bool directory = false;  // a directory that must exist (--frames), not a file to write
};

// A file the run reads: "FIRMWARE.elf", "--mic", a script's line...
struct InputPath {
  std::string option;
  std::string path;
};

// Nothing when every path can be written, no file is written twice and none is read
// too; otherwise one line naming the first that cannot and why: "--frames shots: no
// such directory (make it first)", "--status x.png: the same file as --screenshot
// x.png", "--uart fw.elf: the same file as FIRMWARE.elf fw.elf, which the run reads".
std::optional<std::string> check_output_paths(const std::vector<OutputPath>& outputs,
                                              const std::vector<InputPath>& inputs = {});

}  // namespace sim::frontend
