/*
 * Looks for output paths that cannot work before a run begins. A first pass asks the file system
 * whether each path could be written; a second looks for outputs that share a file with an input
 * or with each other. The first problem found is returned as text, and an empty result means none
 * was found.
 */
#include "sim/frontend/output_paths.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "lib/input_file.h"

namespace sim::frontend {

namespace {
namespace fs = std::filesystem;

std::optional<std::string> why_not(const OutputPath& p) {
  std::error_code ec;
  const fs::file_status st = fs::status(p.path, ec);
  if (p.directory) {
    if (!fs::exists(st)) return "no such directory (make it first)";
    if (!fs::is_directory(st)) return "not a directory";
    // Creating a file in a directory takes search permission as well as write permission.
    if (access(p.path.c_str(), W_OK | X_OK) != 0) return inputfile::reason(errno);
    return std::nullopt;
  }
  if (p.path.empty()) return "an empty file name";
  if (fs::is_directory(st)) return "a directory, not a file";
  if (fs::exists(st)) {
    // A file that already exists is judged by its own permission, not its directory's.
    if (access(p.path.c_str(), W_OK) != 0) return inputfile::reason(errno);
    return std::nullopt;
  }
  const fs::path parent = fs::path(p.path).parent_path();
  // A bare name such as out.png has an empty parent, which means the current directory.
  const std::string dir = parent.empty() ? "." : parent.string();
  const fs::file_status ds = fs::status(dir, ec);
  if (!fs::exists(ds)) return "no directory " + dir;
  if (!fs::is_directory(ds)) return dir + " is not a directory";
  if (access(dir.c_str(), W_OK | X_OK) != 0) return dir + ": " + inputfile::reason(errno);
  return std::nullopt;
}
}  // namespace

std::optional<std::string> check_output_paths(const std::vector<OutputPath>& outputs,
                                              const std::vector<InputPath>& inputs) {
  for (const OutputPath& p : outputs)
    if (const auto why = why_not(p)) return p.option + " " + p.path + ": " + *why;
  for (auto p = outputs.begin(); p != outputs.end(); ++p) {
    if (p->directory) continue;
    const std::string what = p->option + " " + p->path + ": the same file as ";
    for (const InputPath& in : inputs)
      if (inputfile::same_file(p->path, in.path)) return what + in.option + " " + in.path + ", which the run reads";
    // Looking only at earlier outputs tests each pair once and keeps an output from being compared
    // with itself.
    for (auto q = outputs.begin(); q != p; ++q)
      if (!q->directory && inputfile::same_file(p->path, q->path)) return what + q->option + " " + q->path;
  }
  return std::nullopt;
}

}  // namespace sim::frontend
