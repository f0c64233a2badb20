/*
 * Plays a parsed script on a board: one cursor, next_, moves through the steps, and each step's
 * instant is worked out from previous_, the instant of the one before. service() drives it all,
 * passing every due step to carry_out(), which puts in input, checks state or writes a file. A
 * wait leaves the cursor where it is and sets waiting_; wait_over() later finds it satisfied, or
 * service() fails it at its deadline. Panel waits are decided by a listener on the panel through
 * shared state, text waits by searching the UART0 output. Failures are not thrown: fail() records
 * the message and sets finished_, which stops the loop.
 */
#include "sim/frontend/script_runner.h"

#include <algorithm>
#include <cstdio>

#include "sim/board/keypad.h"
#include "sim/board/lcd_panel.h"
#include "sim/board/push_buttons.h"
#include "sim/board/status.h"
#include "sim/chip/uart.h"

namespace sim::frontend {

namespace {

// Counted before escaping, so the quoted form can be longer.
constexpr std::size_t kShown = 160;  // characters of UART0 output quoted in a message

// Makes the text fit on one line of a message, in the escapes the script itself accepts.
std::string escaped_text(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    // With c unsigned, bytes from 0x80 up reach the hex branch as positive values, so 0xe9 gives
    // \xe9 and not a sign-extended number.
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + static_cast<char>(c);
    else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

// The last characters of UART0's output from `from` on, quoted.
std::string sent_since(const std::string& uart, std::size_t from, const char* none) {
  if (from >= uart.size()) return none;
  // Whichever is later: `from`, or the start of the last kShown characters. With 500 characters
  // sent and `from` 100 the quote begins at 340, and the leading dots say that something was cut.
  // The size test keeps the unsigned subtraction from wrapping on short output.
  const std::size_t start = std::max(from, uart.size() > kShown ? uart.size() - kShown : std::size_t{0});
  return std::string(start > from ? "\"..." : "\"") + escaped_text(std::string_view(uart).substr(start)) + "\"";
}

std::string seconds(Picos at) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f s", at.seconds());
  return buf;
}

constexpr const char* kNoDisplay = "the display is not available in this simulator";

// The steps that check something (an end or a screenshot does not; a wait is a step).
template <typename A>
bool is_expectation(const A&) {
  return std::is_same_v<A, step::ExpectUart> || std::is_same_v<A, step::ExpectDigit> ||
         std::is_same_v<A, step::ExpectLed> || std::is_same_v<A, step::ExpectDisplay> ||
         std::is_same_v<A, step::ExpectScreen> || std::is_same_v<A, step::ExpectScreenText>;
}

// Two lines come out as "A" / "B".
std::string quoted_lines(const std::vector<std::string>& lines) {
  if (lines.empty()) return "no text";
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "\"" : " / \"") + l + "\"";
  return out;
}

// The text must lie within a single line; one that runs over two lines of the panel is not found.
// With no lines the answer is false, even for an empty text.
bool holds(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

std::string contact_name(const Contact& c) {
  if (c.kind == Contact::Key) return "key " + std::to_string(c.number);
  return c.number ? "button right" : "button left";
}

}  // namespace

// journal_ is bound to own_journal_ when none is passed in, so own_journal_ must stay declared
// before it. Time starts at the board's present instant: on a board already at 3s, a first step
// `after 1s` is due at 4s, and one `at 2s` at 3s.
ScriptRunner::ScriptRunner(Board& board, Script script, std::string file, std::string directory,
                           const std::string& uart, DisplayHooks display, InputJournal* journal)
    : board_(board),
      own_journal_(journal ? nullptr : std::make_unique<InputJournal>(board)),
      journal_(journal ? *journal : *own_journal_),
      script_(std::move(script)),
      file_(std::move(file)),
      directory_(std::move(directory)),
      uart_(uart),
      display_(std::move(display)),
      previous_(board.picos()),
      presses_end_(board.picos()),
      presses_(board) {
  // Inside the run, at the frame that changed the picture: nothing may be thrown through it.
  board_.lcd_panel().on_change([wait = panel_wait_, &board = board_] {
    // The first frame that matches is kept, so a picture that is gone again before the next
    // service() still ends the wait. The listener holds its own share of the wait's state, not a
    // pointer to the runner.
    if (wait->shows && !wait->shown && wait->shows())
      wait->shown = board.clock().picos_at(board.lcd_panel().shown_at());
  });
}

// An `at 2.5s` after a wait that ended at 3s gives 3s, so instants never run backwards from step
// to step.
Picos ScriptRunner::due(const Step& st) const {
  switch (st.when) {
    case Step::When::At: return std::max(st.picos, previous_);
    case Step::When::After: return previous_ + st.picos;
    case Step::When::Next: break;
  }
  return previous_;
}

// For a wait this is only the latest instant; ready() tells the caller when it can end sooner.
// After the last step the run goes on to presses_end_, so that releases asked for ahead still take
// place.
Picos ScriptRunner::next_instant() const {
  if (finished_) return kForever;
  if (waiting_) return wait_deadline_;
  if (next_ == script_.steps.size()) return presses_end_;
  return due(script_.steps[next_]);
}

bool ScriptRunner::ready() {
  if (!waiting_) return false;
  return uart_wait_ ? uart_wait_->find(uart_).has_value() : panel_wait_->shown.has_value();
}

// Once all steps are done and only releases are outstanding, the last step's line stands in.
std::string ScriptRunner::where_next() const {
  if (script_.steps.empty()) return file_;
  const int line = next_ < script_.steps.size() ? script_.steps[next_].line : script_.steps.back().line;
  return file_ + ":" + std::to_string(line);
}

// Loops until the next step lies in the future, a wait is still open or the run is finished, so
// one call can carry out many steps due at the same instant.
void ScriptRunner::service() {
  const Picos now = board_.picos();
  warn_of_missed_presses(now);
  while (!finished_) {
    if (waiting_) {
      const Step& st = script_.steps[next_];
      // Looked at before the deadline, so a wait satisfied exactly at its limit passes. A wait
      // that carry_out() has just begun comes here on the next turn of the loop and can end within
      // the same call.
      if (const auto seen = wait_over(now)) {
        // For a panel wait this is the frame's instant, which can be earlier than now; a following
        // `after 100ms` counts from the frame.
        previous_ = *seen;
        ++next_;
        ++steps_done_;
        continue;
      }
      if (now >= wait_deadline_) fail(st, wait_failure(st, now));
      break;
    }
    if (next_ == script_.steps.size()) {
      if (now >= presses_end_) finished_ = true;
      break;
    }
    const Step& st = script_.steps[next_];
    const Picos at = due(st);
    if (now < at) break;
    if (!carry_out(st, at)) continue;  // a wait has begun, or the step failed
    // The due instant and not now, so a late call to service() does not push back the steps timed
    // with `after`.
    previous_ = at;
    ++next_;
    ++steps_done_;
    // Reached only when carry_out() returned true, so a failed expectation is never counted.
    if (std::visit([](const auto& a) { return is_expectation(a); }, st.action)) ++expectations_held_;
  }
  // The steps just carried out may have let go of a contact at once.
  warn_of_missed_presses(now);
}

// A panel wait is decided now and at each change of the panel, by `panel_shows`.
void ScriptRunner::begin_wait(Picos at, Picos within, std::function<bool()> panel_shows) {
  waiting_ = true;
  // Compared by subtraction because at + within could overflow; a limit too long to represent
  // becomes kForever.
  wait_deadline_ = within > kForever - at ? kForever : at + within;
  if (!panel_shows) return;
  panel_wait_->shows = std::move(panel_shows);
  // The listener runs only when the panel changes, so a picture already there has to be found
  // here.
  if (panel_wait_->shows()) panel_wait_->shown = at;
}

// The instant the wait under way ended at, once it has.
std::optional<Picos> ScriptRunner::wait_over(Picos now) {
  std::optional<Picos> seen;
  if (uart_wait_) {
    const auto at = uart_wait_->find(uart_);
    if (!at) return std::nullopt;
    // The next wait searches from just past this text: found at 10 with 5 characters, it starts at
    // 15, so one occurrence cannot satisfy two waits.
    waited_to_ = *at + uart_wait_->text().size();
    seen = now;
  } else {
    seen = panel_wait_->shown;
    if (!seen) return std::nullopt;
  }
  waiting_ = false;
  // Both kinds of wait are cleared, since a set uart_wait_ is what marks a text wait and a
  // leftover `shows` would keep the listener comparing frames.
  uart_wait_.reset();
  *panel_wait_ = {};
  return seen;
}

std::string ScriptRunner::wait_failure(const Step& st, Picos now) const {
  if (std::holds_alternative<step::WaitFor>(st.action))
    return "not seen by " + seconds(now) + "; UART0 sent" + (waited_to_ ? " after the previous wait's text: " : ": ") +
           sent_since(uart_, waited_to_, "nothing");
  if (std::holds_alternative<step::WaitScreenText>(st.action))
    return "not on the panel by " + seconds(now) + ", which shows " + quoted_lines(display_.screen_text());
  // The wait itself was decided by screen_equals; screen_matches is called only now, for its
  // account of the difference.
  const auto differs = display_.screen_matches(path(std::get<step::WaitScreen>(st.action).png));
  return "not shown by " + seconds(now) + (differs ? ": " + *differs : "");
}

void ScriptRunner::warn_of_missed_presses(Picos now) {
  for (const MissedPress& m : presses_.missed(now))
    warnings_.push_back(file_ + ":" + std::to_string(m.line) + ": warning: " + contact_name(m.contact) +
                        " was pressed and let go at " + seconds(m.let_go) + " without the firmware " +
                        (m.contact.kind == Contact::Key ? "taking its keypad interrupt" : "being able to read it") +
                        (m.why.empty() ? "" : " (" + m.why + ")"));
}

// A satisfied wait counts as a step but not as an expectation, and an `end` step counts as
// neither.
std::string ScriptRunner::summary() const {
  return file_ + ": " + std::to_string(steps_done_) + " step" + (steps_done_ == 1 ? "" : "s") + " carried out, " +
         std::to_string(expectations_held_) + " expectation" + (expectations_held_ == 1 ? "" : "s") + " held, in " +
         seconds(board_.picos()) + " of emulated time";
}

// Does not leave the caller: carry_out() runs on to its return, which is then false because
// finished_ is set.
void ScriptRunner::fail(const Step& st, const std::string& what) {
  failure_ = file_ + ":" + std::to_string(st.line) + ": " + st.text + ": " + what;
  failed_step_ = {st.line, st.text};
  finished_ = true;
}

// With directory "shots", "a.png" becomes "shots/a.png", while "/tmp/a.png" stays as it is.
std::string script_path(const std::string& directory, const std::string& name) {
  if (name.empty() || name[0] == '/' || directory.empty()) return name;
  return directory + "/" + name;
}

// Paths are built just as path() builds them for carry_out(), so they equal the names given to
// write_screenshot. They come in script order, and a file written twice is listed twice.
std::vector<std::pair<int, std::string>> screenshot_files(const Script& script, const std::string& directory) {
  std::vector<std::pair<int, std::string>> files;
  for (const Step& st : script.steps)
    if (const auto* shot = std::get_if<step::Screenshot>(&st.action))
      files.emplace_back(st.line, script_path(directory, shot->png));
  return files;
}

std::string ScriptRunner::path(const std::string& name) const { return script_path(directory_, name); }

// A press's release is asked for ahead, at `at`; any other change is made now.
void ScriptRunner::change(const Step& st, const Contact& c, bool down, Picos at, const Bounce& b) {
  journal_.contact(c.kind == Contact::Key ? logged::Contact::Key : logged::Contact::Button, c.number, down, at, b);
  if (down)
    presses_.pressed(c, st.line);
  else
    presses_.released(c, at, at + b.span);
  // A contact is still moving until its bounce is over: a 200ms press at 1s with a 10ms bounce
  // ends at 1.21s. The maximum keeps a long press from being cut short by a briefer one after it.
  presses_end_ = std::max(presses_end_, at + b.span);
}

// Returns true when the step is complete and service() may move on; false when a wait has begun,
// or when the run has ended through a failure or an `end`.
bool ScriptRunner::carry_out(const Step& st, Picos at) {
  const BoardStatus status = board_.status();
  return std::visit(
      [&](const auto& a) -> bool {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, step::Change>) {
          change(st, a.contact, a.down, at, a.bounce);
        } else if constexpr (std::is_same_v<A, step::Press>) {
          change(st, a.contact, true, at, a.bounce);
          // Only asked for here; the step is over at once, so the steps below can run while the
          // contact is still down.
          change(st, a.contact, false, at + a.length, a.bounce);
        } else if constexpr (std::is_same_v<A, step::Send>) {
          journal_.uart(a.text);
        } else if constexpr (std::is_same_v<A, step::WaitFor>) {
          // Searches from the end of the last awaited text, so output that came before this step
          // but after that text also counts.
          uart_wait_.emplace(a.text, waited_to_);
          begin_wait(at, a.within);
          return false;
        } else if constexpr (std::is_same_v<A, step::WaitScreenText>) {
          // Tested before the wait starts, because calling an empty std::function throws and the
          // listener must not throw.
          if (!display_.screen_text) {
            fail(st, kNoDisplay);
            return false;
          }
          begin_wait(at, a.within, [lines = display_.screen_text, text = a.text] { return holds(lines(), text); });
          return false;
        } else if constexpr (std::is_same_v<A, step::WaitScreen>) {
          // Both hooks are needed: one decides the wait, the other words its failure.
          if (!display_.screen_equals || !display_.screen_matches) {
            fail(st, kNoDisplay);
            return false;
          }
          begin_wait(at, a.within, [equals = display_.screen_equals, png = path(a.png)] { return equals(png); });
          return false;
        } else if constexpr (std::is_same_v<A, step::ExpectUart>) {
          // Looks through everything sent since the start, whatever earlier waits have already
          // found.
          const std::size_t found = uart_.find(a.text);
          if (a.seen && found == std::string::npos)
            fail(st, "not seen; UART0 has sent " + sent_since(uart_, 0, "nothing"));
          // The quote gives up to 40 characters of context before the text: found at 100 with 5
          // characters, it covers 60 to 144, which leaves 40 after it.
          if (!a.seen && found != std::string::npos)
            fail(st,
                 "seen, in \"" + escaped_text(uart_.substr(found > 40 ? found - 40 : 0, a.text.size() + 80)) + "\"");
        } else if constexpr (std::is_same_v<A, step::ExpectDigit>) {
          if (status.segments_show != a.shows)
            fail(st, status.segments_show.empty() ? "the digit is dark" : "the digit shows " + status.segments_show);
        } else if constexpr (std::is_same_v<A, step::ExpectLed>) {
          const bool lit = a.left ? status.left_led : status.right_led;
          if (lit != a.lit)
            fail(st, std::string("the ") + (a.left ? "left" : "right") + " LED is " + (lit ? "on" : "off"));
        } else if constexpr (std::is_same_v<A, step::ExpectDisplay>) {
          if (!display_.display_on)
            fail(st, kNoDisplay);
          else if (display_.display_on() != a.on)
            fail(st, std::string("the display is ") + (a.on ? "off" : "on"));
        } else if constexpr (std::is_same_v<A, step::ExpectScreen>) {
          if (!display_.screen_matches)
            fail(st, kNoDisplay);
          else if (const auto differs = display_.screen_matches(path(a.png)))
            fail(st, *differs);
        } else if constexpr (std::is_same_v<A, step::ExpectScreenText>) {
          if (!display_.screen_text) {
            fail(st, kNoDisplay);
          } else {
            // Read once, so the message quotes the very lines that were checked.
            const std::vector<std::string> lines = display_.screen_text();
            if (!holds(lines, a.text)) fail(st, "not on the panel, which shows " + quoted_lines(lines));
          }
        } else if constexpr (std::is_same_v<A, step::Screenshot>) {
          if (!display_.write_screenshot)
            fail(st, kNoDisplay);
          else if (const auto error = display_.write_screenshot(path(a.png)))
            fail(st, *error);
        } else if constexpr (std::is_same_v<A, step::Snapshot>) {
          if (!save_snapshot_)
            fail(st, "no snapshot can be saved from this run");
          else if (const auto error = save_snapshot_(path(a.file)))
            fail(st, *error);
        } else {
          // The `end` step finishes at once, without waiting for presses_end_ as running off the
          // last step does.
          finished_ = true;
        }
        return !finished_;
      },
      st.action);
}

}  // namespace sim::frontend
