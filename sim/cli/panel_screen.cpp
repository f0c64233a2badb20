/*
 * Paints the panel, the lights and the caption at fixed places with escape sequences, and leaves
 * the rows under them to a scroll region of the terminal. The constructor lays the screen out;
 * after that each refresh compares the terminal's size and the shown state with what was last
 * drawn, lays out again if the size differs, and calls draw only when something is stale. A layout
 * clears the screen, so it also clears drawn_, which makes the next refresh draw whatever the
 * state and the time.
 */
#include "sim/cli/panel_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sim/cli/board_lights.h"

namespace sim::cli {

namespace {
constexpr auto kMinInterval = std::chrono::milliseconds(40);

void terminal_size(int& cols, int& rows) {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  } else {
    cols = 80;
    rows = 24;
  }
}

std::string at(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }
}  // namespace

PanelScreen::PanelScreen(PanelViewMode mode) : mode_(mode) { layout(); }

PanelScreen::~PanelScreen() {
  // Resetting the scroll region also sends the cursor home, so the move to the last line has to
  // come after it.
  std::fputs(("\x1b[r" + at(rows_, 1) + "\x1b[0m\n").c_str(), stdout);
  std::fflush(stdout);
}

void PanelScreen::layout() {
  terminal_size(cols_, rows_);
  view_ = choose_panel_view(cols_, rows_, kKeepRows, mode_);
  const int top = view_.rows + 2;  // below the panel and its caption
  std::string out = "\x1b[0m\x1b[2J";
  // In an 80 × 24 terminal with a view of 17 rows, top is 19 and the region is rows 19 to 24, six
  // lines.
  if (view_.cols) out += "\x1b[" + std::to_string(top) + ";" + std::to_string(rows_) + "r";
  out += at(view_.cols ? top : 1, 1);
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
  drawn_ = false;
}

void PanelScreen::refresh(const LcdPanel& panel, const Lights& lights) {
  int cols = 0, rows = 0;
  terminal_size(cols, rows);
  if (cols != cols_ || rows != rows_) layout();
  if (!view_.cols) return;
  if (drawn_ && panel.changes() == drawn_changes_ && panel.on() == drawn_on_ && lights == drawn_lights_) return;
  const auto now = std::chrono::steady_clock::now();
  // A change skipped here is not lost: the drawn_ fields keep their old values, so a later refresh
  // still sees the difference.
  if (drawn_ && now - last_draw_ < kMinInterval) return;
  last_draw_ = now;
  draw(panel, lights);
}

void PanelScreen::draw(const LcdPanel& panel, const Lights& lights) {
  // ESC 7 saves the cursor and ESC 8 below restores it, so UART0's text goes on where it stopped.
  // The literals are split because \x1b7 would be read as one longer hexadecimal escape.
  std::string out =
      "\x1b"
      "7\x1b[?25l";
  const auto lines = render_panel(panel.picture(), view_);
  for (std::size_t i = 0; i < lines.size(); ++i) out += at(static_cast<int>(i) + 1, 1) + lines[i];
  // The board's lights beside the panel, where the terminal leaves room.
  const int side = view_.cols + 3, room = cols_ - side + 1;
  if (room >= 20) {
    const auto column = board_lights(lights.latch, lights.left_led, lights.right_led, lights.typing_to_uart, room);
    for (std::size_t i = 0; i < column.size() && static_cast<int>(i) < view_.rows; ++i)
      out += at(static_cast<int>(i) + 1, side) + "\x1b[K" + column[i];
  }
  const char* style = view_.style == PanelStyle::Braille ? ", 320x240 (a dot a pixel)"
                      : view_.style == PanelStyle::Text  ? ", its text (160x67 shows the pixels)"
                                                         : ", 320x240 (reduced)";
  std::string caption = std::string(" LCD ") + (panel.on() ? "on" : "off") + style +
                        (lights.typing_to_uart ? "; TYPING INTO UART0" : "; UART0 below") + "; Ctrl-C quits";
  // A longer caption would wrap into the UART0 region. It is plain ASCII, so bytes count as
  // columns.
  if (static_cast<int>(caption.size()) > cols_) caption.resize(static_cast<std::size_t>(cols_));
  out += at(view_.rows + 1, 1) + "\x1b[2K\x1b[2m" + caption +
         "\x1b[0m\x1b"
         "8\x1b[?25h";
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
  drawn_ = true;
  drawn_changes_ = panel.changes();
  drawn_on_ = panel.on();
  drawn_lights_ = lights;
}

}  // namespace sim::cli
