/*
 * Loads a whole file into a byte vector or a string through one shared template, so both public
 * functions refuse the same inputs with the same messages. The path is opened, checked with fstat,
 * then read in chunks until read returns 0.
 */
#include "lib/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace inputfile {

namespace {

// Closes the descriptor on every way out of read_into, the throws included.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Appends the file's bytes to `out`; pipes and character devices are read to their end
// (or the limit), so `--script <(...)` works and /dev/zero is refused.
template <class Bytes>
void read_into(const std::string& path, std::size_t limit, Bytes& out) {
  auto fail = [&](const std::string& why) { return Error(path + ": " + why); };
  const Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) throw fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) throw fail(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw fail(std::strerror(EISDIR));
  const auto too_long = [&] { return fail("more than " + std::to_string(limit) + " bytes, too long for this input"); };
  if (S_ISREG(st.st_mode)) {
    // A regular file states its size, so one that is too long is refused before any byte is read.
    if (static_cast<std::uint64_t>(st.st_size) > limit) throw too_long();
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(f.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail(std::strerror(errno));
    if (n == 0) return;
    // Checked before the append, so `out` never exceeds the limit, and exactly `limit` bytes still
    // pass.
    if (out.size() + static_cast<std::size_t>(n) > limit) throw too_long();
    out.insert(out.end(), chunk, chunk + n);
  }
}

}  // namespace

std::vector<std::uint8_t> read(const std::string& path, std::size_t limit) {
  std::vector<std::uint8_t> out;
  read_into(path, limit, out);
  return out;
}

std::string read_text(const std::string& path, std::size_t limit) {
  std::string out;
  read_into(path, limit, out);
  return out;
}

}  // namespace inputfile
