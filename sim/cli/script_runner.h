// Carries out an input script on a board, step by step in emulated time (the format is
// described in script.h). Whoever runs the board asks next_instant() how far it may run,
// runs it until then or until ready(), and calls service(). A failed expectation or a
// wait that runs out ends the script with a message naming the file, the line and what
// was seen instead.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/cli/script.h"
#include "sim/cli/text_watch.h"
#include "sim/board/s3cev40.h"

namespace sim::cli {

// The panel steps reach the display through these; a step whose hook is not connected
// fails, saying that the display is not available.
struct DisplayHooks {
  std::function<bool()> display_on;
  // Nothing when the panel equals the PNG; otherwise what differs.
  std::function<std::optional<std::string>(const std::string& png)> screen_matches;
  // Nothing when written; otherwise why not.
  std::function<std::optional<std::string>(const std::string& png)> write_screenshot;
  // The lines of text on the panel.
  std::function<std::vector<std::string>()> screen_text;
};

// A file a script names, taken from the script's directory unless it is absolute.
std::string script_path(const std::string& directory, const std::string& name);
// The files the script's screenshot steps write, with their lines.
std::vector<std::pair<int, std::string>> screenshot_files(const Script& script, const std::string& directory);

class ScriptRunner {
 public:
  static constexpr Picos kForever = Picos::max();

  // `uart` is everything UART0 has sent, kept up to date by the caller; relative file
  // names in the script are taken from `directory`.
  ScriptRunner(Board& board, Script script, std::string file, std::string directory, const std::string& uart,
               DisplayHooks display);

  // The instant by which the runner wants control back.
  Picos next_instant() const;
  // The text a wait is for has arrived: wants control now.
  bool ready();
  // Carries out every step that is due.
  void service();

  bool finished() const { return finished_; }
  const std::optional<std::string>& failure() const { return failure_; }
  // "FILE:LINE" of the step not yet carried out, while not finished.
  std::string where_next() const;
  // After a run that passed, one line: "FILE: N steps carried out, M expectations held".
  std::string summary() const;

 private:
  Picos due(const Step& st) const;
  bool carry_out(const Step& st, Picos instant);
  void fail(const Step& st, const std::string& what);
  std::string path(const std::string& name) const;
  void change(const Contact& c, bool down, Picos at, const Bounce& b);

  Board& board_;
  Script script_;
  std::string file_, directory_;
  const std::string& uart_;
  DisplayHooks display_;

  std::size_t next_ = 0;       // the step to carry out next
  Picos previous_;             // the instant the step above was carried out at
  Picos presses_end_;          // when the last press asked for has ended
  std::size_t waited_to_ = 0;  // UART0 text before this was found by a wait
  std::optional<TextWatch> waiting_;
  Picos wait_deadline_;
  bool finished_ = false;
  std::optional<std::string> failure_;
  int steps_done_ = 0, expectations_held_ = 0;
};

}  // namespace sim::cli
