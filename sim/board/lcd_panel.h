// The board's LCD panel: 320×240 pixels, sixteen grey levels (0 white to 15 black), a
// 4-bit single-scan STN panel. Wires in: the LCD controller's VD0..VD3, VCLK, VLINE, VM
// and VFRAME, which reach it only through PD0..PD7 in their LCD function (PCOND field 2).
//
// At the end of every frame the controller sends, the panel shows that frame: the first
// 320 pixels of each of its first 240 lines. It is blank (every level 0, the white of an
// unlit panel) while the controller sends nothing (ENVID 0, the LCD clock off), while any
// of the port D pins is in another function, and while the signals are not those of a
// 4-bit single-scan panel (another DISMODE, reported once). Each change of what it shows
// counts once and gets a new hash; a frame equal to the one shown changes nothing.
// Not modelled: the panel's response time and contrast, the flicker of grey levels.
#pragma once
#include <array>
#include <functional>
#include <vector>

#include "sim/chip/lcd_controller.h"
#include "sim/core/diagnostics.h"
#include "sim/core/scheduler.h"
#include "sim/core/stateful.h"
#include "sim/core/wire.h"

namespace sim {

class LcdPanel : public Stateful {
 public:
  static constexpr int kWidth = 320, kHeight = 240;
  using Picture = std::array<std::uint8_t, kWidth * kHeight>;  // levels, row by row from the top

  LcdPanel(Scheduler& sched, Diagnostics& diag);
  // Pin `n` of the panel's connector: high while PDn is in its LCD function (VD0..VD3,
  // VCLK, VLINE, VM, VFRAME); the panel receives only while all eight are.
  static constexpr int kPins = 8;
  Input& pin(int n) { return pins_[static_cast<std::size_t>(n)]; }

  // The controller's side: each frame it sends, and its signals stopping.
  void frame(const LcdFrame& f);
  void signals_changed(bool running);

  // The board's reset: blank (a change like any other when it showed something).
  void reset() override;
  std::vector<std::uint8_t> save() const override;
  void restore(std::span<const std::uint8_t> bytes) override;

  bool on() const { return s_.on; }  // a driven picture is shown
  const Picture& picture() const { return s_.picture; }
  std::uint8_t level(int x, int y) const { return s_.picture[static_cast<std::size_t>(y * kWidth + x)]; }
  std::uint64_t hash() const { return s_.hash; }
  std::uint64_t changes() const { return s_.changes; }
  Cycles shown_at() const { return s_.shown_at; }  // the cycle the picture shown appeared

  // Called after every change of what the panel shows.
  void on_change(std::function<void()> f) { listeners_.push_back(std::move(f)); }

 private:
  struct State {
    Picture picture;
    bool on;
    std::uint64_t hash, changes;
    Cycles shown_at;
  };

  bool receives() const;
  void show(const Picture& p, bool on, Cycles at);

  std::array<Input, kPins> pins_;
  Scheduler& sched_;
  Diagnostics& diag_;
  static_assert(std::is_trivially_copyable_v<State>, "the panel's state is copied whole");
  State s_{};
  Picture incoming_{};
  bool showing_scan_ = false;  // what the panel shows is incoming_, the last frame scanned
  std::vector<std::function<void()>> listeners_;
};

// FNV-1a over the levels of a picture.
std::uint64_t picture_hash(const LcdPanel::Picture& p);

}  // namespace sim
