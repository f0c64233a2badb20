/*
 * Builds the JSON text of a BoardStatus by hand, one member after another, and writes it to a
 * file. Each helper returns a complete JSON value, which status_json sets behind its key; strings
 * that come from the board go through json_string, so quotes or control characters in them cannot
 * break the document.
 */
#include "sim/frontend/status_writer.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "lib/whole_file.h"
#include "sim/board/audio_monitor.h"
#include "sim/board/codec.h"
#include "sim/board/status.h"
#include "sim/chip/iis.h"

namespace sim::frontend {

std::string json_string(const std::string& s) {
  std::string out = "\"";
  // Taken as unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not count as below 0x20
  // and pass through unchanged.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

namespace {
// The bare word null, without quotes, keeps "not there" apart from a string that is empty or reads
// "null".
std::string optional_string(const std::optional<std::string>& s) { return s ? json_string(*s) : "null"; }
// Bit k stands for key k: 0x0005 gives [0, 2]. A length above 1 means that something follows the
// bracket already, so a comma is due.
std::string key_list(std::uint16_t keys) {
  std::string out = "[";
  for (int k = 0; k < 16; ++k)
    if ((keys >> k) & 1) out += (out.size() > 1 ? ", " : "") + std::to_string(k);
  return out + "]";
}

const char* boolean(bool b) { return b ? "true" : "false"; }

std::string iis_json(const IisStatus& i, const AudioStatus& a) {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.3f", i.frame_rate);
  std::ostringstream o;
  o << "{\"running\": " << boolean(i.running) << ", \"frame_rate\": " << rate << ", \"sent\": " << i.sent
    << ", \"underruns\": " << a.underruns << ", \"first_underrun\": ";
  // Null until there has been an underrun, so that 0.000000 can only mean one at power-on.
  if (a.first_underrun) {
    char at[32];
    std::snprintf(at, sizeof at, "%.6f", *a.first_underrun);
    o << at;
  } else {
    o << "null";
  }
  o << ", \"idle_slots\": " << a.idle_slots << ", \"received\": " << i.received << ", \"overruns\": " << i.overruns
    << "}";
  return o.str();
}

std::string codec_json(const CodecStatus& c) {
  std::ostringstream o;
  o << "{\"reset\": " << boolean(c.reset) << ", \"system_clock_fs\": " << c.system_clock_fs
    << ", \"format\": " << json_string(c.format) << ", \"dac\": " << boolean(c.dac) << ", \"adc\": " << boolean(c.adc)
    << ", \"volume_register\": " << c.volume << ", \"volume_db\": ";
  // JSON has no way to write infinity, so an infinite level becomes null.
  if (std::isinf(c.volume_db))
    o << "null";
  else
    o << c.volume_db;
  o << ", \"mute\": " << boolean(c.mute) << ", \"mixer_mode\": " << json_string(c.mixer_mode) << "}";
  return o.str();
}

std::string text_list(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (const std::string& l : lines) out += (out.size() > 1 ? ", " : "") + json_string(l);
  return out + "]";
}
}  // namespace

// `final`, `bundle` and the display's "text" are left out entirely when not given, while the
// board's own optional values keep their key and show null. A reader must allow for both.
std::string status_json(const BoardStatus& s, const ScreenText& screen_text, std::optional<bool> final,
                        const std::optional<std::string>& bundle) {
  char seconds[32], segs[8], frame_hash[24];
  std::snprintf(seconds, sizeof seconds, "%.6f", s.seconds);
  std::snprintf(segs, sizeof segs, "0x%02x", s.segments);
  // Given as a hexadecimal string and not as a number, because many JSON readers hold numbers as
  // doubles, which are exact only up to 53 bits and would alter a 64-bit hash.
  std::snprintf(frame_hash, sizeof frame_hash, "0x%016llx", static_cast<unsigned long long>(s.frame_hash));
  std::ostringstream o;
  o << "{\n"
    << "  \"seconds\": " << seconds << ",\n"
    << (final ? std::string("  \"final\": ") + boolean(*final) + ",\n" : "")
    << (bundle ? "  \"bundle\": " + json_string(*bundle) + ",\n" : "") << "  \"seven_segment\": {\"latch\": \"" << segs
    << "\", \"shows\": " << json_string(s.segments_show) << "},\n"
    << "  \"leds\": {\"left\": " << (s.left_led ? "true" : "false")
    << ", \"right\": " << (s.right_led ? "true" : "false") << "},\n"
    << "  \"keys_down\": " << key_list(s.keys_down) << ",\n"
    << "  \"buttons_down\": {\"left\": " << (s.left_button ? "true" : "false")
    << ", \"right\": " << (s.right_button ? "true" : "false") << "},\n"
    << "  \"display\": {\"on\": " << (s.display_on ? "true" : "false") << ", \"frame_hash\": \"" << frame_hash
    << "\", \"changes\": " << s.frame_changes << (screen_text ? ", \"text\": " + text_list(*screen_text) : "") << "},\n"
    << "  \"catching_handler\": " << optional_string(s.catching_handler) << ",\n"
    << "  \"monitor_report\": " << optional_string(s.monitor_report) << ",\n"
    << "  \"fault\": " << optional_string(s.fault) << ",\n"
    << "  \"main_returned\": " << (s.main_returned ? "true" : "false") << ",\n"
    << "  \"watchdog_resets\": " << s.resets << ",\n"
    << "  \"instructions\": " << s.instructions << ",\n"
    << "  \"stray_stores\": " << (s.stray_stores ? std::to_string(*s.stray_stores) : "null") << ",\n"
    << "  \"iis\": " << iis_json(s.iis, s.audio) << ",\n"
    << "  \"codec\": " << codec_json(s.codec) << "\n"
    << "}\n";
  return o.str();
}

void write_status(const std::string& path, const BoardStatus& s, const ScreenText& screen_text, bool final,
                  const std::optional<std::string>& bundle) {
  wholefile::write(path, status_json(s, screen_text, final, bundle));
}

}  // namespace sim::frontend
