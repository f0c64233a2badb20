/*
 * Turns the text typed after `monitor` into a MonitorCommand, or into a message for the user;
 * nothing here touches the board. The line is cut into words, the first word picks the command,
 * and its operands are checked before a command is returned, so numbers in it are already in
 * range. Save and restore go back to the raw line, because a file name may hold blanks.
 */
#include "sim/gdb/monitor_commands.h"

#include <charconv>
#include <optional>
#include <vector>

namespace sim::gdb {

namespace {

// The words are views into `line`, valid only while the caller's text lives. A run of blanks
// separates once, and a line of blanks gives no words.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Trailing blanks leave nothing after them; untested, "key 5 " would gain an empty third word.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Decimal only, and the whole word must be used up: "5x" stops at the x and is refused, as is a
// value too large for long.
std::optional<long> number(std::string_view w) {
  long v = 0;
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc{} || end != w.data() + w.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string monitor_help() {
  return "monitor reset                 the board's reset: the monitor enters the image again\n"
         "monitor status                what the board shows, the CPU's mode and the first fault\n"
         "monitor time                  emulated time, cycles and instructions so far\n"
         "monitor key N [MS]            presses keypad key N (0..15) for MS milliseconds (150)\n"
         "monitor button left|right [MS]  presses a push button for MS milliseconds (150)\n"
         "monitor save FILE             the whole board to the snapshot file FILE\n"
         "monitor restore FILE          the board back to the snapshot in FILE (made from this image)\n"
         "monitor history               how far back reverse-stepi and reverse-continue can go\n"
         "monitor reg NAME              a device register (UCON0): its address, value and fields, read without effect\n"
         "monitor regs DEVICE           every register of a device (UART0, IIS, GPIO, ...) so\n"
         "monitor help                  this list\n"
         "A press starts at the board's present instant and takes effect as it runs on.";
}

std::variant<MonitorCommand, std::string> parse_monitor(std::string_view line) {
  const auto w = words(line);
  if (w.empty()) return MonitorCommand{MonitorCommand::Help};
  const std::string name(w[0]);
  // For commands without operands: an extra word is refused, not ignored, so "reset now" resets
  // nothing.
  auto plain = [&](MonitorCommand::Kind k) -> std::variant<MonitorCommand, std::string> {
    if (w.size() > 1) return "monitor " + name + " takes nothing after it, found \"" + std::string(w[1]) + "\"";
    return MonitorCommand{k};
  };
  if (name == "help") return plain(MonitorCommand::Help);
  if (name == "reset") return plain(MonitorCommand::Reset);
  if (name == "status") return plain(MonitorCommand::Status);
  if (name == "time") return plain(MonitorCommand::Time);
  if (name == "save" || name == "restore") {
    // Only blanks can precede the first word, so the first match is the command itself. "save my
    // run.snap " gives the file "my run.snap".
    const std::size_t at = line.find(w[0]) + w[0].size();
    std::string_view file = line.substr(at);
    while (!file.empty() && (file.front() == ' ' || file.front() == '\t')) file.remove_prefix(1);
    while (!file.empty() && (file.back() == ' ' || file.back() == '\t')) file.remove_suffix(1);
    if (file.empty()) return "monitor " + name + " FILE: name the snapshot file";
    MonitorCommand c{name == "save" ? MonitorCommand::Save : MonitorCommand::Restore};
    c.file = file;
    return c;
  }
  if (name == "history") return plain(MonitorCommand::History);
  if (name == "reg" || name == "regs") {
    const bool one = name == "reg";
    // The count includes the command word. Whether such a register or device exists is not checked
    // here.
    if (w.size() != 2)
      return "monitor " + name + (one ? " NAME: name one register (UCON0)" : " DEVICE: name one device (UART0)");
    MonitorCommand c{one ? MonitorCommand::Reg : MonitorCommand::Regs};
    c.name = w[1];
    return c;
  }
  if (name == "key" || name == "button") {
    MonitorCommand c{name == "key" ? MonitorCommand::Key : MonitorCommand::Button};
    if (w.size() < 2 || w.size() > 3)
      return "monitor " + name + (c.kind == MonitorCommand::Key ? " N [MS]: a key number 0..15" : " left|right [MS]") +
             ", then optionally how many milliseconds it is held";
    if (c.kind == MonitorCommand::Key) {
      const auto k = number(w[1]);
      if (!k || *k < 0 || *k > 15) return "monitor key: no key \"" + std::string(w[1]) + "\"; the keys are 0..15";
      c.number = static_cast<int>(*k);
    } else if (w[1] == "left" || w[1] == "right") {
      c.number = w[1] == "left" ? 0 : 1;
    } else {
      return "monitor button: no button \"" + std::string(w[1]) + "\"; the buttons are left and right";
    }
    if (w.size() == 3) {
      const auto ms = number(w[2]);
      // The upper limit also keeps the product below small: 60000 ms is 6 * 10^13 ps, far inside
      // 64 bits. Without a third word the default length of MonitorCommand stays.
      if (!ms || *ms < 1 || *ms > 60000)
        return "monitor " + name + ": \"" + std::string(w[2]) + "\" is not a number of milliseconds from 1 to 60000";
      c.length = Picos(static_cast<std::uint64_t>(*ms) * 1'000'000'000ULL);
    }
    return c;
  }
  return "no monitor command \"" + name + "\"; \"monitor help\" lists them";
}

}  // namespace sim::gdb
