// What an interactive run says about its GDB server: the command that attaches
// gdb-multiarch to it, the banner shown over the panel while the board waits for a
// debugger, and the status line under the panel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim::cli {

struct DebuggerNotice {
  std::string at;       // ADDRESS:PORT
  std::string command;  // gdb-multiarch FIRMWARE -ex 'target remote ADDRESS:PORT'

  // While the board is held for a debugger; `again`: one was attached and has left.
  std::vector<std::string> waiting_banner(bool again) const;
  // The status line: whether one is attached, else whether the board waits for one.
  std::string status(bool attached, bool waiting) const;
};

DebuggerNotice debugger_notice(const std::string& firmware, const std::string& address, std::uint16_t port);

}  // namespace sim::cli
