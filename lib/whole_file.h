// Files the host programs write whole at one instant (the simulator's status,
// screenshots and frames, mkmedia's pictures and tracks), never seen half-written: the bytes go to a temporary file
// beside the file
// ("NAME.tmp-PID-N"), which then takes its place in one rename. Whoever reads the file,
// and a run killed at any instant, finds the file before or after, never part of one.
#pragma once
#include <string>
#include <string_view>

namespace wholefile {

// Throws std::runtime_error naming `path` and why. A path that leads to something other
// than a regular file (/dev/null, a pipe) is written in place, as is one in a directory
// where no file can be made beside it; a symbolic link is kept and its file replaced;
// a file that is replaced keeps its permissions.
void write(const std::string& path, std::string_view bytes);

}  // namespace wholefile
