/*
 * Replaces a file by filling a temporary one beside its target and renaming it over, or overwrites
 * the path directly where that cannot be done. Both ways send the bytes through write_all() and
 * turn an errno value into an exception that names the caller's path. A symbolic link is resolved
 * first, so that the rename lands on the file behind it and not on the link.
 */
#include "lib/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "lib/input_file.h"

namespace wholefile {

namespace {

std::runtime_error failure(const std::string& path, int error) {
  return std::runtime_error(path + ": " + inputfile::reason(error));
}

// Writes all of `bytes` to `fd`; the errno of the failure, or 0.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void write_in_place(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw failure(path, errno);
  const int error = write_all(fd, bytes);
  // close() may report a failure too, but an error from write_all() came first and is the one
  // thrown.
  if (::close(fd) != 0 && !error) throw failure(path, errno);
  if (error) throw failure(path, error);
}

}  // namespace

void write(const std::string& path, std::string_view bytes) {
  std::string target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return write_in_place(path, bytes);  // a link to a file not yet made
    target = resolved;
  }
  // Fills `st` again, now for the target: the mode given to fchmod() below comes from here.
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return write_in_place(path, bytes);

  static std::atomic<unsigned> made{0};
  // The process id and the counter keep concurrent writers apart; staying in the target's
  // directory lets rename() work within one file system.
  const std::string temporary = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return write_in_place(path, bytes);
  int error = write_all(fd, bytes);
  if (!error && exists && ::fchmod(fd, st.st_mode & 07777) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    throw failure(path, error);
  }
}

}  // namespace wholefile
