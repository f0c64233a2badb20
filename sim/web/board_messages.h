// What the board tells its page. Binary WebSocket messages start with a kind byte:
//
//   1 screen  [1][on][0][0] then the panel's 76,800 levels packed two to a byte, row by
//             row from the top, the left pixel of each pair in the high nibble (38,400 bytes)
//   2 audio   [2][0][0][0][frame rate, float64][emulated seconds at which the first frame
//             starts, float64] then the loudspeaker's frames, int16 left and right
//             interleaved; a message holds frames that follow one another without a gap
//   3 uart    [3] then the bytes UART0 sent
//
// (numbers little-endian). Text messages are JSON objects with a "type": "hello" (first
// on every connection), "status", "refused", "microphone", "reset", "input-log", "input-log-ended",
// "snapshot-loaded", "rewound", "registers".
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/board/lcd_panel.h"
#include "sim/board/status.h"
#include "sim/core/bus.h"
#include "sim/core/audio.h"

namespace sim::web {

enum class BinaryKind : std::uint8_t { Screen = 1, Audio = 2, Uart = 3 };

std::string screen_message(const LcdPanel::Picture& picture, bool on);
std::string audio_message(double frame_rate, double start_seconds, std::span<const StereoFrame> frames);
std::string uart_message(std::string_view bytes);

// How the page's board is being run, beside what the board shows.
struct RunState {
  bool paused = false;
  bool realtime = true;
  double factor = 0;                   // emulated seconds per wall-clock second, lately
  std::string microphone;              // the name of the sound file the microphone hears ("" none)
  std::optional<double> history_from;  // the first emulated second the history reaches back to (none: no history)
};

std::string hello_message();
std::string status_message(const BoardStatus& board, const RunState& run);
std::string refused_message(std::string_view reason);
std::string microphone_message(std::string_view name);
std::string reset_message();
// The input log of the run (sim/frontend/input_log.h) as far as it was recorded; `whole`
// false when the recording ended before now (see BoardPage).
std::string input_log_message(std::string_view log, bool whole);
// The recording of the input log ended, and why.
std::string input_log_ended_message(std::string_view why);
// The registers of `device` as they read now (peeked), each with its address, value and
// fields, and the names of every device on the bus:
//   {"type":"registers","device":"UART0","devices":["SYSTEM_CONFIG",...],"registers":[{"name":"UCON0",
//    "address":"0x01d00004","value":"0x00000005","access":"read-write","fields":[{"name":"RX_MODE","low":0,
//    "bits":2,"value":1},...]},...]}
std::string registers_message(const Bus& bus, const Device& device);
// The board is back in its history, at emulated second `seconds`.
std::string rewound_message(double seconds);
// The board is back at the snapshot in the file `name`, at emulated second `seconds`.
std::string snapshot_loaded_message(std::string_view name, double seconds);

}  // namespace sim::web
