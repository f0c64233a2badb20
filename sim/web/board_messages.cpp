/*
 * Builds the messages for the page as strings and sends none itself; no state is kept between
 * calls. Binary ones are a kind byte followed by raw little-endian data, and JSON ones with
 * variable content go through text(), which escapes it. status_message and registers_message also
 * draw on the simulator's own status and register views.
 */
#include "sim/web/board_messages.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <cstring>

#include "sim/core/register_view.h"
#include "sim/frontend/status_writer.h"

namespace sim::web {

namespace {
static_assert(std::endian::native == std::endian::little, "the page reads little-endian numbers");

void append_double(std::string& out, double v) {
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  out.append(bytes, sizeof v);
}

// Compact output, with bytes that are not valid UTF-8 replaced; the library's default would throw
// on them, and names and logs come from outside.
std::string text(const nlohmann::json& j) { return j.dump(-1, '?', false, nlohmann::json::error_handler_t::replace); }
}  // namespace

// Takes levels in pairs, so the picture must hold an even number: levels 10 and 3 become the byte
// 0xA3.
std::string screen_message(const LcdPanel::Picture& picture, bool on) {
  std::string out{static_cast<char>(BinaryKind::Screen), static_cast<char>(on), 0, 0};
  out.reserve(4 + picture.size() / 2);
  for (std::size_t i = 0; i < picture.size(); i += 2)
    out += static_cast<char>(((picture[i] & 15) << 4) | (picture[i + 1] & 15));
  return out;
}

std::string audio_message(double frame_rate, double start_seconds, std::span<const StereoFrame> frames) {
  std::string out{static_cast<char>(BinaryKind::Audio), 0, 0, 0};
  append_double(out, frame_rate);
  append_double(out, start_seconds);
  const std::size_t at = out.size();
  // Frames start at byte 20, after the 4-byte head and two doubles, so frame 2's right sample
  // lands at 20 + 8 + 2 = 30.
  out.resize(at + frames.size() * 4);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::memcpy(&out[at + 4 * i], &frames[i].left, 2);
    std::memcpy(&out[at + 4 * i + 2], &frames[i].right, 2);
  }
  return out;
}

std::string uart_message(std::string_view bytes) {
  // Parentheses matter: braces would make a two-character string of 1 and the kind.
  std::string out(1, static_cast<char>(BinaryKind::Uart));
  return out.append(bytes);
}

std::string hello_message() { return R"({"type":"hello"})"; }

std::string status_message(const BoardStatus& board, const RunState& run) {
  nlohmann::json j = {{"type", "status"},
                      {"paused", run.paused},
                      {"realtime", run.realtime},
                      {"factor", run.factor},
                      {"microphone", run.microphone},
                      {"history", run.history_from ? nlohmann::json{{"from", *run.history_from}} : nlohmann::json()}};
  // The board's part is the status file's own JSON, so the page reads the same names.
  std::string out = text(j);
  // Drops the closing brace so that the board's ready-made JSON can be spliced in as one more
  // member; this needs text() to end exactly in that brace.
  out.pop_back();
  return out + ",\"board\":" + frontend::status_json(board) + "}";
}

std::string refused_message(std::string_view reason) {
  return text({{"type", "refused"}, {"reason", std::string(reason)}});
}

std::string microphone_message(std::string_view name) {
  return text({{"type", "microphone"}, {"name", std::string(name)}});
}

std::string reset_message() { return R"({"type":"reset"})"; }

std::string input_log_ended_message(std::string_view why) {
  return text({{"type", "input-log-ended"}, {"why", std::string(why)}});
}

// BoardPage compares this text with the last one sent and skips it when equal, so it must depend
// on the registers alone: a time or counter in it would send it at every check.
std::string registers_message(const Bus& bus, const Device& device) {
  nlohmann::json rows = nlohmann::json::array();
  for (const Register& r : device.registers()) {
    const NamedRegister named{&device, &r, device.base() + r.offset};
    // Read once, so that the value shown and the fields decoded from it agree.
    const std::uint32_t v = peek_register(bus, named);
    nlohmann::json fields = nlohmann::json::array();
    for (const FieldValue& f : field_values(r, v))
      fields.push_back({{"name", f.name}, {"low", f.low}, {"bits", f.bits}, {"value", f.value}});
    rows.push_back({{"name", r.name},
                    {"address", hex32(named.address)},
                    {"value", hex32(v)},
                    {"access", access_name(r.access)},
                    {"fields", std::move(fields)}});
  }
  return text({{"type", "registers"},
               {"device", device_label(device)},
               {"devices", device_labels(bus)},
               {"registers", std::move(rows)}});
}

std::string rewound_message(double seconds) { return text({{"type", "rewound"}, {"seconds", seconds}}); }

std::string snapshot_loaded_message(std::string_view name, double seconds) {
  return text({{"type", "snapshot-loaded"}, {"name", std::string(name)}, {"seconds", seconds}});
}

// The log's line breaks are escaped, so the whole log travels as one JSON string.
std::string input_log_message(std::string_view log, bool whole) {
  return text({{"type", "input-log"}, {"text", std::string(log)}, {"whole", whole}});
}

}  // namespace sim::web
