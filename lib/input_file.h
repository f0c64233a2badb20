// Reading a whole input file (a script, a manifest, a media item, a picture, a sound, an
// image): every way it can fail ends in one message naming the file, so a wrong path
// never reads as an empty file. A directory, a file that cannot be opened or read, and
// one longer than the caller can take are each refused with their reason.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace inputfile {

struct Error : std::runtime_error {
  Error(const std::string& path, const std::string& why) : std::runtime_error(path + ": " + why), reason(why) {}
  std::string reason;  // the message without the path: "no such file"
};

// The bytes of `path`, at most `limit` of them. Throws Error ("PATH: no such file",
// "PATH: a directory, not a file", "PATH: more than LIMIT bytes, ...", ...).
std::vector<std::uint8_t> read(const std::string& path, std::size_t limit);

// The same as text.
std::string read_text(const std::string& path, std::size_t limit);

// An input file held open, for a reader that looks at its headers before it reads the
// parts they name (an ELF image). Opening it refuses what read() refuses: a missing or
// unreadable file, a directory.
class File {
 public:
  explicit File(const std::string& path);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  const std::string& path() const { return path_; }
  int descriptor() const { return fd_; }
  // Its length, when it is a regular file (a pipe or a device has none to tell).
  std::optional<std::uint64_t> size() const { return size_; }
  // `count` bytes at `offset` of a regular file; throws Error when it holds fewer.
  void read_at(std::uint64_t offset, void* out, std::size_t count) const;
  // The rest of its bytes, at most `limit` of them (the limit checked against the size
  // first); throws Error as read() does.
  std::vector<std::uint8_t> read_all(std::size_t limit) const;

 private:
  friend std::string read_text(const std::string& path, std::size_t limit);
  template <class Bytes>
  void read_rest(std::size_t limit, Bytes& out) const;
  std::string path_;
  int fd_;
  std::optional<std::uint64_t> size_;
};

// What an errno from opening or reading a file means, as the messages here say it: "no
// such file", "a directory, not a file", "permission denied", ...
std::string reason(int error);

// Whether writing one path would overwrite what the other names: the same regular
// file, existing (by device and inode: "./x", "x", a symbolic link, a hard link) or yet
// to be made (the same place once links are followed). Devices such as /dev/null and
// terminals are never the same file, nor are two directories: any number may write them.
bool same_file(const std::string& a, const std::string& b);

}  // namespace inputfile
