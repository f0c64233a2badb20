// The debugger's monitor commands (`monitor ...` in GDB, a qRcmd packet), parsed from
// the line the user typed. What they do is the board target's to say.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "sim/core/types.h"

namespace sim::gdb {

struct MonitorCommand {
  enum Kind { Help, Reset, Status, Time, Key, Button, Save, Restore, History, Reg, Regs } kind;
  int number = 0;                    // Key: 0..15; Button: 0 left, 1 right
  Picos length{150'000'000'000ULL};  // Key, Button: how long it is held down
  std::string file = {};             // Save, Restore: the snapshot file, the rest of the line
  std::string name = {};             // Reg: a register's name; Regs: a device's
};

// The command, or a message that says what is wrong with the line.
std::variant<MonitorCommand, std::string> parse_monitor(std::string_view line);
std::string monitor_help();

}  // namespace sim::gdb
