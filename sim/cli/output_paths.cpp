/*
 * Asks the file system about each path in the order given and stops at the first that fails,
 * putting its option and path before the reason why_not found.
 */
#include "sim/cli/output_paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sim::cli {

namespace {
namespace fs = std::filesystem;

std::optional<std::string> why_not(const OutputPath& p) {
  std::error_code ec;
  // This overload doesn't throw: a path that can't be examined gives a status that counts as not
  // existing.
  const fs::file_status st = fs::status(p.path, ec);
  if (p.directory) {
    if (!fs::exists(st)) return "no such directory (make it first)";
    if (!fs::is_directory(st)) return "not a directory";
    // Making a file in a directory takes both write and search permission on it.
    if (access(p.path.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return std::nullopt;
  }
  if (p.path.empty()) return "an empty file name";
  if (fs::is_directory(st)) return "a directory, not a file";
  if (fs::exists(st)) {
    if (access(p.path.c_str(), W_OK) != 0) return std::strerror(errno);
    return std::nullopt;
  }
  // For a file yet to be made, the directory decides: "out/a.txt" asks about "out", while a bare
  // "a.txt" has an empty parent and asks about ".".
  const fs::path parent = fs::path(p.path).parent_path();
  const std::string dir = parent.empty() ? "." : parent.string();
  const fs::file_status ds = fs::status(dir, ec);
  if (!fs::exists(ds)) return "no directory " + dir;
  if (!fs::is_directory(ds)) return dir + " is not a directory";
  if (access(dir.c_str(), W_OK | X_OK) != 0) return dir + ": " + std::strerror(errno);
  return std::nullopt;
}
}  // namespace

std::optional<std::string> check_output_paths(const std::vector<OutputPath>& paths) {
  for (const OutputPath& p : paths)
    if (const auto why = why_not(p)) return p.option + " " + p.path + ": " + *why;
  return std::nullopt;
}

}  // namespace sim::cli
