/*
 * Composes the texts about the GDB server from two strings made once, so that the banner and the
 * status line name the same address and command.
 */
#include "sim/cli/debugger_notice.h"

#include "sim/frontend/shell_word.h"

namespace sim::cli {

DebuggerNotice debugger_notice(const std::string& firmware, const std::string& address, std::uint16_t port) {
  const std::string at = address + ":" + std::to_string(port);
  // The firmware path is quoted as one shell word, so a path with spaces can still be pasted.
  return {at, "gdb-multiarch " + frontend::shell_word(firmware) + " -ex 'target remote " + at + "'"};
}

std::vector<std::string> DebuggerNotice::waiting_banner(bool again) const {
  return {again ? "The debugger has left: the board is held until one attaches again on " + at + ". Attach with:"
                : "The board is held at power-on until a debugger attaches on " + at + ". Attach with:",
          command};
}

std::string DebuggerNotice::status(bool attached, bool waiting) const {
  // An attached debugger takes precedence over `waiting`.
  if (attached) return "GDB: a debugger is attached on " + at;
  if (waiting) return "GDB: the board is held until a debugger attaches on " + at + " (--gdb-wait)";
  return "GDB: listening on " + at + "; attach with " + command;
}

}  // namespace sim::cli
