// What a person looking at the board (or its status file) would see, read off the
// machine (sim/board/hardware.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "sim/board/audio_monitor.h"
#include "sim/board/codec.h"
#include "sim/chip/iis.h"

namespace sim {

class Hardware;

struct BoardStatus {
  static constexpr int kKeys = 16;  // the keypad's: bits of keys_down
  double seconds = 0;
  std::uint8_t segments = 0xff;  // the seven-segment latch
  std::string segments_show;     // what it shows ("" when dark)
  bool left_led = false, right_led = false;
  std::uint16_t keys_down = 0;  // bit k: keypad key k is down
  bool left_button = false, right_button = false;
  bool display_on = false;                      // the LCD panel shows a driven picture
  std::uint64_t frame_hash = 0;                 // of the picture it shows (see picture_hash)
  std::uint64_t frame_changes = 0;              // times what it shows has changed
  std::optional<std::string> catching_handler;  // the firmware's catching handler the CPU entered
  std::optional<std::string> monitor_report;    // an exception that reached the ROM monitor
  std::optional<std::string> fault;             // the firmware's first fault, in one line
  bool main_returned = false;
  int resets = 0;  // watchdog resets so far
  std::uint64_t instructions = 0;
  std::optional<std::uint64_t> stray_stores;  // stores into protected memory, while the store check is on
  IisStatus iis;                              // the audio interface: frame clock, values moved, overruns
  AudioStatus audio;                          // the sound's underruns and pauses (sim/board/audio_monitor.h)
  CodecStatus codec;                          // the UDA1341TS as the firmware set it up
};

BoardStatus board_status(const Hardware& hw);

}  // namespace sim
