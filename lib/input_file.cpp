/*
 * Opens input files, reads them whole or at an offset, and turns failed system calls into an Error
 * with the path and a reason. A File owns its descriptor from constructor to destructor; read()
 * and read_text() each use a temporary one and share read_rest(), differing in the container it
 * fills. same_file() works on paths alone and opens nothing.
 */
#include "lib/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace inputfile {

namespace {

namespace fs = std::filesystem;

// Where the path leads once every symbolic link in it is followed, as far as the links
// exist: a link to a file not yet made leads to that file.
fs::path destination(fs::path p) {
  std::error_code ec;
  // The limit of 40 ends a circle of links.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    // A relative target counts from the link's own directory: "out/a" pointing to "b" leads to
    // "out/b".
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  const fs::path absolute = fs::absolute(p, ec);
  const fs::path canonical = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : canonical;
}

}  // namespace

File::File(const std::string& path) : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) throw Error(path, reason(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    // The error is saved before close(), which may change errno. The descriptor is closed by hand
    // because a constructor that throws never gets its destructor run.
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd_);
    throw Error(path, reason(error));
  }
  if (S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
}

File::~File() { ::close(fd_); }

void File::read_at(std::uint64_t offset, void* out, std::size_t count) const {
  auto* at = static_cast<char*>(out);
  while (count > 0) {
    // pread() may return fewer bytes than asked, hence the loop, and it leaves the file position
    // alone, so read_all() is not disturbed.
    const ssize_t n = ::pread(fd_, at, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error(path_, reason(errno));
    if (n == 0)
      throw Error(path_, "the file ends at " + std::to_string(offset) + " bytes, inside what it says it holds");
    at += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
}

// Pipes and character devices are read to their end (or the limit), so `--script <(...)`
// works and /dev/zero is refused.
template <class Bytes>
void File::read_rest(std::size_t limit, Bytes& out) const {
  const auto too_long = [&] {
    return Error(path_, "more than " + std::to_string(limit) + " bytes, too long for this input");
  };
  if (size_) {
    // A regular file that is too long is refused before any of it is read.
    if (*size_ > limit) throw too_long();
    out.reserve(static_cast<std::size_t>(*size_));
  }
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error(path_, reason(errno));
    if (n == 0) return;
    // Checked again for each chunk, because a pipe has no size and a file may grow while it is
    // read.
    if (out.size() + static_cast<std::size_t>(n) > limit) throw too_long();
    out.insert(out.end(), chunk, chunk + n);
  }
}

std::vector<std::uint8_t> File::read_all(std::size_t limit) const {
  std::vector<std::uint8_t> out;
  read_rest(limit, out);
  return out;
}

std::vector<std::uint8_t> read(const std::string& path, std::size_t limit) { return File(path).read_all(limit); }

std::string read_text(const std::string& path, std::size_t limit) {
  std::string out;
  File(path).read_rest(limit, out);
  return out;
}

std::string reason(int error) {
  switch (error) {
    case ENOENT: return "no such file";
    case ENOTDIR: return "no such file (a part of the path is not a directory)";
    case EISDIR: return "a directory, not a file";
    case EACCES:
    case EPERM: return "permission denied";
    default: {
      std::string why = std::strerror(error);
      // The system's text is put in lower case at the start, as it follows "PATH: ".
      if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
      return why;
    }
  }
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  const fs::file_status sa = fs::status(a, ec), sb = fs::status(b, ec);
  // status() follows links, so a link to a file not yet made counts as missing and is settled by
  // destination() below. If just one of the two exists, they cannot be the same file.
  if (fs::exists(sa) && fs::exists(sb))
    return fs::is_regular_file(sa) && fs::is_regular_file(sb) && fs::equivalent(a, b, ec) && !ec;
  if (fs::exists(sa) || fs::exists(sb)) return false;
  return destination(a) == destination(b);
}

}  // namespace inputfile
