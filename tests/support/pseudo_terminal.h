// A program run in a pseudo-terminal of a given size, as a person at a terminal runs it:
// what it draws is read by a virtual terminal (tests/support/virtual_terminal.h), so a
// test looks at the screen as the person would, and keys are typed into it. Every wait
// is for something to show on that screen; the wall clock only bounds it, generously.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/virtual_terminal.h"

namespace test {

class PseudoTerminal {
 public:
  struct Setup {
    std::string directory;  // where it runs ("": here)
    // Its whole environment; none given: this process's, less a make's job server.
    std::optional<std::vector<std::string>> environment;
  };

  PseudoTerminal(std::vector<std::string> argv, int cols, int rows, const Setup& setup = {}) : vt(cols, rows) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ != 0) return;
    if (!setup.directory.empty() && ::chdir(setup.directory.c_str()) != 0) ::_exit(127);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (setup.environment) {
      std::vector<std::string> env = *setup.environment;
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      ::execve(args[0], args.data(), envp.data());
    } else {
      for (const char* name : {"MAKEFLAGS", "MFLAGS", "MAKELEVEL"}) ::unsetenv(name);
      ::setenv("TERM", "xterm-256color", 1);
      ::execvp(args[0], args.data());
    }
    ::_exit(127);
  }
  // A program still running is asked to end (all of its processes: it leads a session of
  // its own), then made to.
  ~PseudoTerminal() {
    if (pid_ > 0 && !ended_) {
      ::kill(-pid_, SIGTERM);
      if (finish(std::chrono::seconds(60)) < 0 && !ended_) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool started() const { return pid_ > 0; }

  // Reads what it draws until `seen` holds of the screen; false if it never does.
  bool wait_for(const std::function<bool()>& seen, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!seen())
      if (std::chrono::steady_clock::now() > give_up || !read_some(1000)) return false;
    return true;
  }
  bool wait_for_text(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60)) {
    return wait_for([&] { return vt.find(text) >= 0; }, limit);
  }

  // The terminal changes size and forgets what it showed.
  void resize(int cols, int rows) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
    vt.resize(cols, rows);
  }
  void type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      ADD_FAILURE() << "could not type into the terminal";
  }

  // Waits for it to end, reading what it draws meanwhile: its exit status, or -1 when it
  // did not end within `limit` or did not exit by itself.
  int finish(std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!ended_ && std::chrono::steady_clock::now() < give_up) {
      // Once every end of its terminal is closed, it is exiting: wait for that.
      const bool open = read_some(200);
      if (::waitpid(pid_, &status_, open ? WNOHANG : 0) == pid_) ended_ = true;
    }
    return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  VirtualTerminal vt;

 private:
  // Waits up to `wait_ms` for what it draws; false once its terminal has closed.
  bool read_some(int wait_ms) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) == 0) return true;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    vt.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

}  // namespace test
