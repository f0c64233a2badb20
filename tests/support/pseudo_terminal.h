// A command run in a pseudo-terminal of a given size, as a person at a terminal runs it:
// what it draws is read as text (its escape sequences dropped) and keys are typed into it.
// The waits are bounded by the wall clock only as a safety net: each returns as soon as
// the text is there or the command has ended.
#pragma once
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace test {

class PseudoTerminal {
 public:
  // Runs `/bin/sh -c command` in `directory`, on a terminal of `columns` x `rows`.
  PseudoTerminal(const std::string& command, const std::string& directory, int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) ::_exit(127);
      // A make that runs this test must not hand its job server to the command.
      for (const char* name : {"MAKEFLAGS", "MFLAGS", "MAKELEVEL"}) ::unsetenv(name);
      ::setenv("TERM", "xterm-256color", 1);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~PseudoTerminal() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool started() const { return pid_ > 0; }

  // Reads what the command draws until `text` is among it (true), or it has ended or
  // `limit` has passed (false).
  bool wait_for(const std::string& text, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (shown_.find(text) == std::string::npos) {
      if (!read_some(until)) return false;
    }
    return true;
  }

  void type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) < 0) return;
  }

  // The command's exit status once it has ended (reading on meanwhile), or -1 after `limit`.
  int wait_exit(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ended_ && read_some(until)) {
    }
    if (!ended_) reap(0);
    return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  // Everything drawn so far, without escape sequences.
  const std::string& shown() const { return shown_; }

 private:
  // Reads what is there (waiting up to `until`); false once nothing more can come.
  bool read_some(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{master_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready > 0) {
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) {  // every end of the terminal is closed: the command is ending
        reap(WNOHANG);
        return !ended_;
      }
      take(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    reap(WNOHANG);
    return !ended_ || ready > 0;
  }

  bool reap(int flags) {
    if (!ended_ && ::waitpid(pid_, &status_, flags) == pid_) ended_ = true;
    return ended_;
  }

  // Drops CSI sequences (ESC [ ... final byte), OSC sequences (ESC ] ... BEL) and other
  // two-byte escapes, carrying a sequence cut between two reads over to the next.
  void take(std::string_view bytes) {
    for (const char c : bytes) {
      switch (escape_) {
        case Escape::None:
          if (c == '\x1b')
            escape_ = Escape::Start;
          else
            shown_ += c;
          break;
        case Escape::Start: escape_ = c == '[' ? Escape::Csi : c == ']' ? Escape::Osc : Escape::None; break;
        case Escape::Csi:
          if (c >= 0x40 && c <= 0x7e) escape_ = Escape::None;
          break;
        case Escape::Osc:
          if (c == '\a') escape_ = Escape::None;
          break;
      }
    }
  }

  enum class Escape { None, Start, Csi, Osc };
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  Escape escape_ = Escape::None;
  std::string shown_;
};

}  // namespace test
