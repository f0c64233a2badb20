/*
 * Takes a snapshot of the machine as one BoardStatus value: device state first, then the run's
 * records, first fault, counters and the audio parts.
 */
#include "sim/board/status.h"

#include "sim/board/hardware.h"

namespace sim {

// The header has its own copy of the key count; a change to just one of them stops the build here.
static_assert(BoardStatus::kKeys == Keypad::kKeys);

BoardStatus board_status(const Hardware& hw) {
  const S3cev40Devices& p = hw.parts();
  BoardStatus st;
  st.seconds = hw.seconds();
  st.segments = p.seven_segment.latch();
  st.segments_show = seven_segment_shows(st.segments);
  st.left_led = p.leds.left();
  st.right_led = p.leds.right();
  st.keys_down = p.keypad.keys_down();
  st.left_button = p.push_buttons.down(Button::Left);
  st.right_button = p.push_buttons.down(Button::Right);
  st.display_on = p.lcd_panel.on();
  st.frame_hash = p.lcd_panel.hash();
  st.frame_changes = p.lcd_panel.changes();
  const Hardware::Records& r = hw.records();
  st.catching_handler = r.catching_handler;
  st.monitor_report = r.monitor_report;
  if (hw.faults().first()) st.fault = hw.faults().first()->report;
  st.main_returned = r.main_returned;
  st.resets = r.resets;
  st.instructions = hw.cpu().instructions();
  // Unset means the check is off, which a count of 0 could not tell.
  if (hw.store_check().on()) st.stray_stores = hw.store_check().stray_stores();
  st.iis = p.iis.status();
  st.audio = p.audio_monitor.status();
  st.codec = p.codec.status();
  return st;
}

}  // namespace sim
