/*
 * Splits a terminal into a fixed upper part, with the LCD panel, a caption and status lines, and a
 * scrolling region below for UART0's output. write() only queues text; refresh() lays the screen
 * out again after a change of size, sends the queue, and redraws the upper part when something in
 * it changed. Setters mark the drawing as stale and leave the output to the next refresh. Without
 * room for a panel the whole terminal is UART0's.
 */
#include "sim/cli/panel_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "sim/cli/board_lights.h"

namespace sim::cli {

namespace {
// At most 25 drawings a second.
constexpr auto kMinInterval = std::chrono::milliseconds(40);

std::string cursor_at(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

// Counts the bytes that do not continue a UTF-8 character, so a three-byte Braille sign is one
// column. Escape sequences would be counted too, so the text must hold none.
int columns(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xc0) != 0x80; }));
}

// The bytes of the first `n` characters of `text` (all of it when it has fewer).
std::size_t bytes_of(std::string_view text, int n) {
  std::size_t end = 0;
  for (; n > 0 && end < text.size(); --n)
    for (++end; end < text.size() && (text[end] & 0xc0) == 0x80;) ++end;
  return end;
}
}  // namespace

std::vector<std::string> wrap_text(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (width > 0 && columns(rest) > width) {
    // At the last space that leaves at most `width` columns before it, else at `width`.
    const std::size_t end = bytes_of(rest, width), space = rest.substr(0, end + 1).rfind(' ');
    const bool at_space = space != std::string_view::npos && space > 0;
    lines.emplace_back(rest.substr(0, at_space ? space : end));
    rest.remove_prefix(at_space ? space + 1 : end);
  }
  lines.emplace_back(rest);
  return lines;
}

PanelScreen::Output PanelScreen::standard_output() {
  return {[] {
            winsize ws{};
            if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row)
              return std::pair<int, int>(ws.ws_col, ws.ws_row);
            return std::pair<int, int>(80, 24);
          },
          [](const std::string& text) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
          }};
}

PanelScreen::PanelScreen(PanelViewMode mode, Output out) : mode_(mode), out_(std::move(out)) { layout(); }

// Sends what is still queued, gives the whole screen back to scrolling and leaves the cursor below
// everything for the shell.
PanelScreen::~PanelScreen() { out_.write(pending_ + "\x1b[r" + cursor_at(rows_, 1) + "\x1b[0m\n"); }

void PanelScreen::write(std::string_view text) {
  // The text is kept twice: pending_ goes out at the next refresh, while scroll_back_ lets
  // layout() restore the lower region after clearing the screen.
  scroll_back_.add(text);
  pending_.append(text);
}

void PanelScreen::set_status(std::vector<std::string> lines) {
  if (lines == status_) return;
  status_ = std::move(lines);
  // The scrolling region starts below the status rows, so a different number of rows needs a new
  // layout; new words in the same rows need only a redraw.
  laid_out_ = laid_out_ && static_cast<int>(status_rows().size()) == status_shown_;
  drawn_ = false;
}

void PanelScreen::set_banner(std::vector<std::string> lines) {
  if (lines == banner_) return;
  banner_ = std::move(lines);
  // The banner covers panel rows and moves nothing, so a redraw is enough both to show it and to
  // uncover the picture.
  drawn_ = false;
}

// As many rows of the status lines as leave kMinUartRows for UART0 (none without a panel).
std::vector<std::string> PanelScreen::status_rows() const {
  std::vector<std::string> rows;
  if (!view_.cols) return rows;
  for (const std::string& line : status_)
    for (std::string& row : wrap_text(line, cols_)) rows.push_back(std::move(row));
  // The 1 is the caption's row. Clamping at 0 keeps a negative count from becoming a huge size.
  rows.resize(std::min<std::size_t>(rows.size(), std::max(rows_ - view_.rows - 1 - kMinUartRows, 0)));
  return rows;
}

void PanelScreen::layout() {
  std::tie(cols_, rows_) = out_.size();
  view_ = choose_panel_view(cols_, rows_, kKeepRows, mode_);
  // status_rows() uses cols_, rows_ and view_, so it must come after they are set.
  status_shown_ = static_cast<int>(status_rows().size());
  // With 17 panel rows and 2 status rows, the caption is on row 18, the status on 19 and 20, and
  // UART0 starts at 21.
  const int top = view_.cols ? view_.rows + 2 + status_shown_ : 1;  // below the panel, its caption and the status
  std::string out = "\x1b[0m\x1b[2J";
  if (view_.cols) out += "\x1b[" + std::to_string(top) + ";" + std::to_string(rows_) + "r";
  out += cursor_at(top, 1) + scroll_back_.tail(rows_ - top + 1);
  out_.write(out);
  // The queued text is already in the tail just written; keeping it would print it twice.
  pending_.clear();
  laid_out_ = true;
  drawn_ = false;
}

void PanelScreen::refresh(const LcdPanel& panel, const Lights& lights) {
  if (out_.size() != std::pair(cols_, rows_) || !laid_out_) layout();
  if (!pending_.empty()) out_.write(pending_);
  pending_.clear();
  if (!view_.cols) return;
  if (drawn_ && panel.changes() == drawn_changes_ && panel.on() == drawn_on_ && lights == drawn_lights_) return;
  const auto now = std::chrono::steady_clock::now();
  // Returning here leaves the drawn_ values as they were, so the change is picked up by a later
  // refresh. A stale drawing skips the wait.
  if (drawn_ && now - last_draw_ < kMinInterval) return;
  last_draw_ = now;
  draw(panel, lights);
}

void PanelScreen::draw(const LcdPanel& panel, const Lights& lights) {
  // ESC 7 saves the cursor, which stands in UART0's text, and ESC 8 restores it at the end. The
  // literal is split because "\x1b7" would be read as one longer hexadecimal escape.
  std::string out =
      "\x1b"
      "7\x1b[?25l";
  const auto lines = render_panel(panel.picture(), view_);
  // Clearing to the end of each row also wipes the lights beside the panel, so they are drawn
  // after it.
  for (std::size_t i = 0; i < lines.size(); ++i) out += cursor_at(static_cast<int>(i) + 1, 1) + lines[i] + "\x1b[K";
  // The board's lights beside the panel, where the terminal leaves room.
  const int side = view_.cols + 3, room = cols_ - side + 1;
  if (room >= kLightsCols) {
    const auto column = board_lights(lights.latch, lights.left_led, lights.right_led, lights.typing_to_uart, room);
    for (std::size_t i = 0; i < column.size() && static_cast<int>(i) < view_.rows; ++i)
      out += cursor_at(static_cast<int>(i) + 1, side) + column[i];
  }
  const char* style = view_.style == PanelStyle::Braille ? ", 320x240 (a dot a pixel)"
                      : view_.style == PanelStyle::Text  ? ", its text (160x67 shows the pixels)"
                                                         : ", 320x240 (reduced)";
  std::string caption = std::string(" LCD ") + (panel.on() ? "on" : "off") + style +
                        (lights.typing_to_uart ? "; TYPING INTO UART0" : "; UART0 below") + "; Ctrl-C quits";
  // The caption is plain ASCII, so cutting bytes cuts columns.
  if (static_cast<int>(caption.size()) > cols_) caption.resize(static_cast<std::size_t>(cols_));
  out += cursor_at(view_.rows + 1, 1) + "\x1b[2K\x1b[2m" + caption + "\x1b[0m";
  const auto status = status_rows();
  for (std::size_t i = 0; i < status.size(); ++i)
    out += cursor_at(view_.rows + 2 + static_cast<int>(i), 1) + "\x1b[2K" + status[i];
  // The banner: its lines between two empty ones, in reverse video across the terminal.
  std::vector<std::string> band;
  if (!banner_.empty()) {
    band.emplace_back();
    for (const std::string& line : banner_)
      for (std::string& row : wrap_text(line, cols_ - 2)) band.push_back(std::move(row));
    band.emplace_back();
    // Cut to the panel's height so that the banner never reaches the caption. It is then centred:
    // 5 rows over a panel of 20 start at row 8.
    band.resize(std::min<std::size_t>(band.size(), static_cast<std::size_t>(view_.rows)));
  }
  const int band_top = 1 + (view_.rows - static_cast<int>(band.size())) / 2;
  for (std::size_t i = 0; i < band.size(); ++i) {
    std::string row = " " + band[i];
    row.append(static_cast<std::size_t>(std::max(cols_ - columns(row), 0)), ' ');
    out += cursor_at(band_top + static_cast<int>(i), 1) + "\x1b[7m" + row + "\x1b[0m";
  }
  out_.write(out +
             "\x1b"
             "8\x1b[?25h");
  drawn_ = true;
  drawn_changes_ = panel.changes();
  drawn_on_ = panel.on();
  drawn_lights_ = lights;
}

}  // namespace sim::cli
