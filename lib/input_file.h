// Reading a whole input file (a script, a manifest, a media item, a picture, a sound, an
// image): every way it can fail ends in one message naming the file, so a wrong path
// never reads as an empty file. A directory, a file that cannot be opened or read, and
// one longer than the caller can take are each refused with their reason.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace inputfile {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The bytes of `path`, at most `limit` of them. Throws Error ("PATH: Is a directory",
// "PATH: No such file or directory", "PATH: more than LIMIT bytes", ...).
std::vector<std::uint8_t> read(const std::string& path, std::size_t limit);

// The same as text.
std::string read_text(const std::string& path, std::size_t limit);

}  // namespace inputfile
