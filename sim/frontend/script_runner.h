// Carries out an input script on a board, step by step in emulated time (the format is
// described in script.h). Whoever runs the board asks next_instant() how far it may run,
// runs it until then or until ready(), and calls service(). A failed expectation or a
// wait that runs out ends the script with a message naming the file, the line and what
// was seen instead. A press the firmware did not take is a warning, kept for the end.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/frontend/input_journal.h"
#include "sim/frontend/press_watch.h"
#include "sim/frontend/script.h"
#include "sim/frontend/text_watch.h"
#include "sim/board/s3cev40.h"

namespace sim::frontend {

// The panel steps reach the display through these; a step whose hook is not connected
// fails, saying that the display is not available. A panel wait is decided again after
// each change of what the board's LCD panel shows.
struct DisplayHooks {
  std::function<bool()> display_on;
  // Nothing when the panel equals the PNG; otherwise what differs (the panel's picture
  // kept beside the PNG).
  std::function<std::optional<std::string>(const std::string& png)> screen_matches;
  // Whether the panel equals the PNG, nothing written.
  std::function<bool(const std::string& png)> screen_equals;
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
  // names in the script are taken from `directory`. The presses and UART0 input go
  // through `journal` (none: one of the runner's own).
  ScriptRunner(Board& board, Script script, std::string file, std::string directory, const std::string& uart,
               DisplayHooks display, InputJournal* journal = nullptr);

  // Where `snapshot FILE` steps go: nothing when written, otherwise why not. Without
  // it such a step fails.
  void on_snapshot(std::function<std::optional<std::string>(const std::string& file)> save) {
    save_snapshot_ = std::move(save);
  }

  // The instant by which the runner wants control back.
  Picos next_instant() const;
  // What a wait is for has come (the text, or the panel showing it): wants control now.
  bool ready();
  // Carries out every step that is due.
  void service();

  bool finished() const { return finished_; }
  const std::optional<std::string>& failure() const { return failure_; }
  // The step that failed: its line and its text.
  const std::optional<std::pair<int, std::string>>& failed_step() const { return failed_step_; }
  // "FILE:LINE" of the step not yet carried out, while not finished.
  std::string where_next() const;
  // After a run that passed, one line: "FILE: N steps carried out, M expectations held".
  std::string summary() const;
  // "FILE:LINE: warning: ..." for each press the firmware did not take, in the order they
  // were let go.
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  // The panel wait under way, shared with the panel's listener.
  struct PanelWait {
    std::function<bool()> shows;  // empty while no panel wait is under way
    std::optional<Picos> shown;   // the instant of the frame that showed it
  };

  Picos due(const Step& st) const;
  bool carry_out(const Step& st, Picos instant);
  void begin_wait(Picos at, Picos within, std::function<bool()> panel_shows = {});
  std::optional<Picos> wait_over(Picos now);
  std::string wait_failure(const Step& st, Picos now) const;
  void fail(const Step& st, const std::string& what);
  std::string path(const std::string& name) const;
  void change(const Step& st, const Contact& c, bool down, Picos at, const Bounce& b);
  void warn_of_missed_presses(Picos now);

  Board& board_;
  std::unique_ptr<InputJournal> own_journal_;
  InputJournal& journal_;
  Script script_;
  std::string file_, directory_;
  const std::string& uart_;
  DisplayHooks display_;
  std::function<std::optional<std::string>(const std::string& file)> save_snapshot_;

  std::size_t next_ = 0;       // the step to carry out next
  Picos previous_;             // the instant the step above was carried out at
  Picos presses_end_;          // when the last press asked for has ended
  std::size_t waited_to_ = 0;  // UART0 text before this was found by a wait
  bool waiting_ = false;       // the step next_ is a wait under way
  std::optional<TextWatch> uart_wait_;
  std::shared_ptr<PanelWait> panel_wait_ = std::make_shared<PanelWait>();
  Picos wait_deadline_;
  bool finished_ = false;
  std::optional<std::string> failure_;
  std::optional<std::pair<int, std::string>> failed_step_;
  int steps_done_ = 0, expectations_held_ = 0;
  PressWatch presses_;
  std::vector<std::string> warnings_;
};

}  // namespace sim::frontend
