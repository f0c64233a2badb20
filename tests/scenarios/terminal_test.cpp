// s3cev40-sim in a terminal as a user sees it: run in a pseudo-terminal, what it draws
// read by a virtual terminal. Every wait is for something to show on that screen (a
// generous time bounds each one), none on the wall clock.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>

#include "tests/support/virtual_terminal.h"

namespace {

using test::VirtualTerminal;

// The simulator on the image in a terminal of its own, with no sound player on its PATH.
class TerminalRun {
 public:
  TerminalRun(const std::vector<std::string>& options, int cols, int rows) : vt(cols, rows) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      std::vector<std::string> args = {SIMULATOR};
      args.insert(args.end(), options.begin(), options.end());
      args.push_back(FIRMWARE_ELF);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      char path[] = "PATH=/nonexistent", term[] = "TERM=xterm-256color";
      char* env[] = {path, term, nullptr};
      ::execve(SIMULATOR, argv.data(), env);
      ::_exit(127);
    }
    EXPECT_GT(pid_, 0);
  }
  ~TerminalRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      finish();
    }
  }

  // Reads what it draws until `seen` holds of the screen; false if it never does.
  bool wait_for(const std::function<bool()>& seen) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!seen())
      if (std::chrono::steady_clock::now() > give_up || !read_some(1000)) return false;
    return true;
  }
  bool wait_for_text(const std::string& text) {
    return wait_for([&] { return vt.find(text) >= 0; });
  }
  // The terminal changes size and forgets what it showed.
  void resize(int cols, int rows) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
    vt.resize(cols, rows);
  }
  void type(const std::string& keys) { EXPECT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
  // Waits for it to end, reading what it draws meanwhile; its exit status.
  int finish() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read_some(1000) && std::chrono::steady_clock::now() < give_up) {
    }
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    pid_ = -1;
    ::close(master_);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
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

  pid_t pid_ = -1;
  int master_ = -1;
};

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

TEST(Terminal, WaitingForADebuggerShowsTheCommandToAttachUntilOneIsAttached) {
  TerminalRun run({"--gdb=0", "--gdb-wait"}, 200, 50);
  const std::string command = std::string("gdb-multiarch ") + FIRMWARE_ELF + " -ex 'target remote 127.0.0.1:";
  // The line on standard error goes when the screen is laid out; the banner stays.
  ASSERT_TRUE(run.wait_for_text("held at power-on until a debugger attaches")) << run.vt.screen();
  std::smatch port;
  const std::string row = run.vt.row(std::max(run.vt.find(command), 0));
  ASSERT_TRUE(std::regex_search(row, port, std::regex("^ gdb-multiarch .*:([0-9]+)'$"))) << run.vt.screen();
  EXPECT_GE(run.vt.find("Sound: not played here"), 0) << run.vt.screen();
  EXPECT_GE(run.vt.find("alsa-utils"), 0) << run.vt.screen();

  const int debugger = connect_to(std::stoi(port[1]));
  EXPECT_TRUE(run.wait_for([&] { return run.vt.find(command) < 0 && run.vt.find("a debugger is attached") >= 0; }))
      << run.vt.screen();
  ::close(debugger);
  EXPECT_TRUE(run.wait_for([&] { return run.vt.find(command) >= 0 && run.vt.find("The debugger has left") >= 0; }))
      << "held again, the banner is back\n"
      << run.vt.screen();

  run.type("\x03");
  EXPECT_EQ(run.finish(), 0);
}

TEST(Terminal, UartTextIsDrawnAgainWhenTheTerminalChangesSize) {
  TerminalRun run({}, 100, 60);
  ASSERT_TRUE(run.wait_for_text("Memoria total usada")) << run.vt.screen();
  run.resize(120, 70);
  // Laid out for 120 x 70: a text view of 98 x 36 cells, its caption under it.
  EXPECT_TRUE(run.wait_for([&] {
    const int caption = run.vt.find(" LCD ");
    return caption == 36 && run.vt.find("Memoria total usada") > caption;
  })) << run.vt.screen();
  run.type("\x03");
  EXPECT_EQ(run.finish(), 0);
}

}  // namespace
