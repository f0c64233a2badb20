#include "sim/cli/debugger_notice.h"

namespace sim::cli {

namespace {
// A path as a shell reads it back: quoted when it holds anything but the plainest characters.
std::string shell_word(const std::string& s) {
  if (!s.empty() && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-=:,@") ==
                        std::string::npos)
    return s;
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
}  // namespace

DebuggerNotice debugger_notice(const std::string& firmware, const std::string& address, std::uint16_t port) {
  const std::string at = address + ":" + std::to_string(port);
  return {at, "gdb-multiarch " + shell_word(firmware) + " -ex 'target remote " + at + "'"};
}

std::vector<std::string> DebuggerNotice::waiting_banner(bool again) const {
  return {again ? "The debugger has left: the board is held until one attaches again on " + at + ". Attach with:"
                : "The board is held at power-on until a debugger attaches on " + at + ". Attach with:",
          command};
}

std::string DebuggerNotice::status(bool attached, bool waiting) const {
  if (attached) return "GDB: a debugger is attached on " + at;
  if (waiting) return "GDB: the board is held until a debugger attaches on " + at + " (--gdb-wait)";
  return "GDB: listening on " + at + "; attach with " + command;
}

}  // namespace sim::cli
