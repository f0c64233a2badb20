/*
 * Keeps the picture on the panel with its hash, the time it appeared and a count of changes.
 * Frames, stopped signals and resets all end in show, which alone replaces the picture and calls
 * the listeners.
 */
#include "sim/board/lcd_panel.h"

#include <cstring>

namespace sim {

namespace {
const LcdPanel::Picture kBlank{};
}  // namespace

// 64-bit FNV-1a over the pixels in order; the product wraps modulo 2^64.
std::uint64_t picture_hash(const LcdPanel::Picture& p) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::uint8_t v : p) h = (h ^ v) * 0x100000001b3ULL;
  return h;
}

LcdPanel::LcdPanel(Scheduler& sched, Diagnostics& diag) : sched_(sched), diag_(diag) {
  s_.hash = picture_hash(s_.picture);
}

void LcdPanel::signals_changed(bool running) {
  // Starting signals change nothing here; the panel waits for a frame.
  if (!running) show(kBlank, false, sched_.now());
}

void LcdPanel::reset() { show(kBlank, false, sched_.now()); }

std::vector<std::uint8_t> LcdPanel::save() const {
  std::vector<std::uint8_t> out(sizeof s_);
  std::memcpy(out.data(), &s_, sizeof s_);
  return out;
}

void LcdPanel::restore(std::span<const std::uint8_t> bytes) {
  if (bytes.size() == sizeof s_) std::memcpy(&s_, bytes.data(), sizeof s_);
  // The snapshot does not hold incoming_, so the next accepted frame must go through show even if
  // its scan finds no change.
  showing_scan_ = false;
}

bool LcdPanel::receives() const {
  for (const Input& pin : pins_)
    if (!pin.level()) return false;
  return true;
}

void LcdPanel::frame(const LcdFrame& f) {
  const Cycles at = sched_.event_time();
  if (!receives()) {
    show(kBlank, false, at);
    return;
  }
  if (f.display_mode != lcd::SingleScan4) {
    diag_.report("lcd-panel:dismode", "LCDCON1 DISMODE " + std::to_string(f.display_mode) +
                                          " drives the panel with signals it cannot show: it is a 4-bit "
                                          "single-scan panel (DISMODE 1)");
    show(kBlank, false, at);
    return;
  }
  // A frame like the last one scanned, while the panel shows that one, changes nothing.
  if (!f.scan_if_changed(incoming_, kWidth, kHeight) && showing_scan_) {
    s_.on = true;
    return;
  }
  show(incoming_, true, at);
}

void LcdPanel::show(const Picture& p, bool on, Cycles at) {
  // Compares addresses, not pixels: a blank panel does not count as showing the scan, even if the
  // scan was blank too.
  showing_scan_ = &p == &incoming_;
  const bool same = p == s_.picture;
  s_.on = on;
  // Switching on or off with an equal picture updates s_.on but calls no listener.
  if (same) return;
  s_.picture = p;
  s_.hash = picture_hash(p);
  s_.shown_at = at;
  ++s_.changes;
  for (auto& f : listeners_) f();
}

}  // namespace sim
