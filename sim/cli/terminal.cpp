/*
 * Switches standard input to unbuffered, unechoed reading for the object's lifetime, collects what
 * has arrived without waiting, and turns SIGINT and SIGTERM into a flag the run can poll.
 */
#include "sim/cli/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace sim::cli {

namespace {
std::atomic<bool> g_quit{false};
termios g_saved;
bool g_saved_valid = false;

void restore_terminal() {
  if (g_saved_valid) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}
// Only sets an atomic flag, since little else may be done inside a signal handler.
void on_signal(int) { g_quit = true; }
}  // namespace

bool Terminal::interactive() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }
bool Terminal::quit_requested() { return g_quit; }

Terminal::Terminal() {
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_saved) != 0) return;
  g_saved_valid = true;
  termios t = g_saved;
  // ISIG stays as it was, so Ctrl-C can still raise SIGINT instead of arriving as a character.
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);  // Enter arrives as the carriage return the firmware waits for
  // With VMIN and VTIME both 0, read() returns at once, with 0 bytes when nothing is waiting.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
}

Terminal::~Terminal() {
  if (raw_) restore_terminal();
}

std::string Terminal::typed() {
  std::string out;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  while (!input_ended_ && poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP))) {
    char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      input_ended_ = !raw_;  // a pipe or file has ended; a terminal just had nothing
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace sim::cli
