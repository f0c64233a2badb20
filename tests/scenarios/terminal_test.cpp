// s3cev40-sim in a terminal as a user sees it: run in a pseudo-terminal, what it draws
// read by a virtual terminal. Every wait is for something to show on that screen (a
// generous time bounds each one), none on the wall clock.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "tests/support/pseudo_terminal.h"

namespace {

// The simulator on the image in a terminal of its own, with no sound player on its PATH.
struct TerminalRun : test::PseudoTerminal {
  TerminalRun(std::vector<std::string> options, int cols, int rows)
      : PseudoTerminal(arguments(std::move(options)), cols, rows,
                       {"", {{"PATH=/nonexistent", "TERM=xterm-256color"}}}) {
    EXPECT_TRUE(started());
  }
  static std::vector<std::string> arguments(std::vector<std::string> options) {
    options.insert(options.begin(), SIMULATOR);
    options.push_back(FIRMWARE_ELF);
    return options;
  }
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
