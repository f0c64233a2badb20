// The terminal of an interactive run with the LCD panel on it: the panel at the top with
// the board's lights beside it (the digit, the LEDs, the keys), a caption line under it,
// and below that a scrolling region where UART0's text goes as it arrives (the region is the terminal's own scroll
// region, so the UART0 bytes pass through untouched and the panel stays put). The panel is redrawn when what it shows
// or its on state changes, at most 25 times a second of wall-clock time, and laid out
// again when the terminal changes size.
#pragma once
#include <chrono>
#include <cstdint>

#include "sim/cli/panel_view.h"

namespace sim::cli {

class PanelScreen {
 public:
  static constexpr int kKeepRows = 7;  // the caption and at least six lines of UART0

  explicit PanelScreen(PanelViewMode mode);
  ~PanelScreen();  // the whole terminal scrolls again; the cursor goes to its last line
  PanelScreen(const PanelScreen&) = delete;
  PanelScreen& operator=(const PanelScreen&) = delete;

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

  PanelViewMode mode_;
  int cols_ = 0, rows_ = 0;
  PanelView view_;
  bool drawn_ = false, drawn_on_ = false;
  std::uint64_t drawn_changes_ = 0;
  Lights drawn_lights_{};
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace sim::cli
