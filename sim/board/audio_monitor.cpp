/*
 * Counts a run of starved slots as underruns or idle slots only when the next value arrives, so
 * status() leaves out a run still going on.
 */
#include "sim/board/audio_monitor.h"

namespace sim {

void AudioMonitor::slot(const IisSlot& slot) {
  if (!slot.data) {
    if (!s.starved) {
      // Sampled at the first starved slot of the run, because the transfer may be over by the time
      // a value comes.
      s.gap_in_transfer = slot.dma || (program_held_ && program_held_());
      s.gap = clock_.picos_at(slot.at);
    }
    ++s.starved;
    return;
  }
  if (s.starved) {
    const bool late = s.started && slot.at - s.last < clock_.cycles_for_seconds(kLateValueSeconds);
    if (s.started && (s.gap_in_transfer || late)) {
      if (!s.underruns) s.first_underrun = s.gap;
      s.underruns += s.starved;
    } else {
      s.idle_slots += s.starved;
    }
  }
  s.starved = 0;
  s.started = true;
  s.last = slot.at;
}

AudioStatus AudioMonitor::status() const {
  AudioStatus st{s.underruns, std::nullopt, s.idle_slots};
  if (s.underruns) st.first_underrun = s.first_underrun.seconds();
  return st;
}

}  // namespace sim
