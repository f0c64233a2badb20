// The terminal of an interactive run with the LCD panel on it: the panel at the top with
// the board's lights beside it (the digit, the LEDs, the keys), a caption line under it,
// the status lines (where the sound goes, the debugger) under that, and below them a
// scrolling region where UART0's text goes as it arrives (the region is the terminal's
// own scroll region, so the panel stays put). A banner over the panel can tell what the
// board waits for. The panel is redrawn when what it shows or its on state changes, at
// most 25 times a second of wall-clock time; the whole screen is laid out again when the
// terminal changes size, the region's text drawn again from what it was sent.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/cli/panel_view.h"
#include "sim/cli/scroll_back.h"

namespace sim::cli {

class PanelScreen {
 public:
  static constexpr int kKeepRows = 7;     // the caption and at least six rows below it
  static constexpr int kMinUartRows = 3;  // what the status lines leave of those

  // The terminal: its size (columns, rows) and what is sent to it.
  struct Output {
    std::function<std::pair<int, int>()> size;
    std::function<void(const std::string&)> write;
  };
  // Standard output, 80 × 24 where it does not tell its size.
  static Output standard_output();

  explicit PanelScreen(PanelViewMode mode, Output out = standard_output());
  ~PanelScreen();  // the whole terminal scrolls again; the cursor goes to its last line
  PanelScreen(const PanelScreen&) = delete;
  PanelScreen& operator=(const PanelScreen&) = delete;

  // Text for the scrolling region (UART0's, the simulator's notices), sent at the next refresh.
  void write(std::string_view text);
  // The lines under the caption, each over as many rows as it takes.
  void set_status(std::vector<std::string> lines);
  // Lines over the middle of the panel, across the terminal, until they are set empty.
  void set_banner(std::vector<std::string> lines);

  struct Lights {
    std::uint8_t latch;  // the seven-segment latch
    bool left_led, right_led;
    bool typing_to_uart;  // Tab has sent typing to UART0
    bool operator==(const Lights&) const = default;
  };
  void refresh(const LcdPanel& panel, const Lights& lights);

 private:
  void layout();
  void draw(const LcdPanel& panel, const Lights& lights);
  std::vector<std::string> status_rows() const;

  PanelViewMode mode_;
  Output out_;
  int cols_ = 0, rows_ = 0, status_shown_ = 0;
  PanelView view_;
  ScrollBack scroll_back_;
  std::string pending_;  // for the region, not sent yet
  std::vector<std::string> status_, banner_;
  bool laid_out_ = false, drawn_ = false, drawn_on_ = false;
  std::uint64_t drawn_changes_ = 0;
  Lights drawn_lights_{};
  std::chrono::steady_clock::time_point last_draw_{};
};

// `text` in lines of at most `width` columns (a UTF-8 character one each), broken after
// a space where it can be.
std::vector<std::string> wrap_text(const std::string& text, int width);

}  // namespace sim::cli
