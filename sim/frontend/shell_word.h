// A word of a shell command line the simulator prints for a user to run (a path, an
// argument), quoted where it holds anything but plain characters, so that the shell
// reads it back as it was.
#pragma once
#include <string>

namespace sim::frontend {

std::string shell_word(const std::string& word);

}  // namespace sim::frontend
