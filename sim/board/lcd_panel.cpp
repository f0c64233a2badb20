#include "sim/board/lcd_panel.h"

#include <cstring>

#include "sim/chip/gpio.h"
#include "sim/chip/lcd_controller.h"

namespace sim {

namespace {
constexpr int kLcdFunction = 2;  // PCOND field of VD0..VD3, VCLK, VLINE, VM, VFRAME
const LcdPanel::Picture kBlank{};
}  // namespace

std::uint64_t picture_hash(const LcdPanel::Picture& p) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::uint8_t v : p) h = (h ^ v) * 0x100000001b3ULL;
  return h;
}

LcdPanel::LcdPanel(LcdController& controller, const Gpio& gpio, Scheduler& sched, Diagnostics& diag)
    : controller_(controller), gpio_(gpio), sched_(sched), diag_(diag) {
  controller_.on_frame([this] { frame(); });
  controller_.on_output([this](bool running) {
    if (!running) show(kBlank, false, sched_.now());
  });
  s_.hash = picture_hash(s_.picture);
}

void LcdPanel::reset() { show(kBlank, false, sched_.now()); }

std::vector<std::uint8_t> LcdPanel::save() const {
  std::vector<std::uint8_t> out(sizeof s_);
  std::memcpy(out.data(), &s_, sizeof s_);
  return out;
}

void LcdPanel::restore(std::span<const std::uint8_t> bytes) {
  if (bytes.size() == sizeof s_) std::memcpy(&s_, bytes.data(), sizeof s_);
  showing_scan_ = false;
}

bool LcdPanel::receives() const {
  for (int pin = 0; pin < 8; ++pin)
    if (gpio_.function(Port::D, pin) != kLcdFunction) return false;
  return true;
}

void LcdPanel::frame() {
  const Cycles at = sched_.event_time();
  if (!receives()) {
    show(kBlank, false, at);
    return;
  }
  if (controller_.display_mode() != lcd::SingleScan4) {
    diag_.report("lcd-panel:dismode", "LCDCON1 DISMODE " + std::to_string(controller_.display_mode()) +
                                          " drives the panel with signals it cannot show: it is a 4-bit "
                                          "single-scan panel (DISMODE 1)");
    show(kBlank, false, at);
    return;
  }
  // A frame like the last one scanned, while the panel shows that one, changes nothing.
  if (!controller_.scan_if_changed(incoming_, kWidth, kHeight) && showing_scan_) {
    s_.on = true;
    return;
  }
  show(incoming_, true, at);
}

void LcdPanel::show(const Picture& p, bool on, Cycles at) {
  showing_scan_ = &p == &incoming_;
  const bool same = p == s_.picture;
  s_.on = on;
  if (same) return;
  s_.picture = p;
  s_.hash = picture_hash(p);
  s_.shown_at = at;
  ++s_.changes;
  for (auto& f : listeners_) f();
}

}  // namespace sim
