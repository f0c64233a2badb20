/*
 * Turns the text of one WebSocket message into a typed command, or into a refusal that says what
 * is wrong; it acts on nothing and keeps no state between calls. The checks run from the outside
 * in: JSON, object, "type" string, then by type the set of fields, and last the kind and range of
 * each value. That order matters, since the later steps read fields by name without asking again
 * whether they are there.
 */
#include "sim/web/page_messages.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <initializer_list>

namespace sim::web {

namespace {
using nlohmann::json;

// A name from the page as it goes into a reason: printable, and short.
std::string shown(const std::string& name) {
  std::string out;
  for (unsigned char c : name.substr(0, 32)) out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  return name.size() > 32 ? out + "..." : out;
}

// The fields of `m` besides "type" are exactly `names`; the first that is not, otherwise.
std::optional<std::string> odd_field(const json& m, std::initializer_list<const char*> names) {
  // Missing fields are looked for before surplus ones, so a message with a misspelt field is told
  // of the one it lacks.
  for (const char* n : names)
    if (!m.contains(n)) return std::string("has no \"") + n + "\"";
  for (const auto& [key, value] : m.items()) {
    if (key == "type") continue;
    bool listed = false;
    for (const char* n : names) listed = listed || key == n;
    if (!listed) return "has a field \"" + shown(key) + "\" that it does not take";
  }
  return std::nullopt;
}

// UTF-8 text as the bytes U+0000..U+00FF stand for; nothing if a character lies beyond.
std::optional<std::string> latin1(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xc2 || c == 0xc3) && i + 1 < utf8.size()) {
      // The two lead bytes 0xc2 and 0xc3 cover U+0080 to U+00FF. For é, 0xc3 0xa9, the lead gives
      // 3 << 6 = 0xc0 and the second byte 0x29, together 0xe9. The ++i steps over that second
      // byte, which the loop must not take for a character of its own.
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3f));
    } else {
      return std::nullopt;  // the parser let only valid UTF-8 through, so this is past U+00FF
    }
  }
  return out;
}
}  // namespace

std::variant<PageCommand, Refusal> parse_page_message(std::string_view text) {
  // With exceptions turned off by the last argument, broken text comes back as a discarded value.
  const json m = json::parse(text, nullptr, false);
  if (m.is_discarded()) return Refusal{"not JSON"};
  if (!m.is_object()) return Refusal{"not a JSON object"};
  const auto type_it = m.find("type");
  if (type_it == m.end() || !type_it->is_string()) return Refusal{"has no \"type\" string"};
  const std::string type = *type_it;
  auto refuse = [&](const std::string& why) { return Refusal{"a \"" + shown(type) + "\" message " + why}; };

  if (type == "key" || type == "button") {
    const char* part = type == "key" ? "key" : "button";
    if (auto odd = odd_field(m, {part, "down"})) return refuse(*odd);
    if (!m["down"].is_boolean()) return refuse("has a \"down\" that is not true or false");
    const bool down = m["down"];
    if (type == "button") {
      // A JSON value of another kind merely compares unequal to a string, so a number or null here
      // ends in the refusal below.
      const json& b = m["button"];
      if (b == "left") return ButtonChange{Button::Left, down};
      if (b == "right") return ButtonChange{Button::Right, down};
      return refuse("names no push button (\"left\" or \"right\")");
    }
    const json& k = m["key"];
    // The range is tested on the JSON number before get<int>() narrows it, so a huge number is
    // refused instead of wrapping into 0 to 15. A key written as 3.0 is no integer to the parser
    // and is refused too.
    if (!k.is_number_integer() || k < 0 || k > 15) return refuse("names no key of the keypad (0 to 15)");
    return KeyChange{k.get<int>(), down};
  }
  if (type == "uart") {
    if (auto odd = odd_field(m, {"text"})) return refuse(*odd);
    if (!m["text"].is_string()) return refuse("has a \"text\" that is not a string");
    const auto bytes = latin1(m["text"]);
    if (!bytes) return refuse("has a character past U+00FF, which is no byte for UART0");
    // Counted after the conversion: 256 times é is 512 bytes of UTF-8 but 256 bytes here, and
    // fits.
    if (bytes->size() > kMaxUartText)
      return refuse("has " + std::to_string(bytes->size()) + " characters, more than " + std::to_string(kMaxUartText));
    return UartInput{*bytes};
  }
  if (type == "speed") {
    if (auto odd = odd_field(m, {"mode"})) return refuse(*odd);
    if (m["mode"] == "realtime") return SetSpeed{true};
    if (m["mode"] == "fast") return SetSpeed{false};
    return refuse("has a \"mode\" that is neither \"realtime\" nor \"fast\"");
  }
  if (type == "back" || type == "go-to") {
    if (auto odd = odd_field(m, {"seconds"})) return refuse(*odd);
    const json& sec = m["seconds"];
    const bool back = type == "back";
    // Zero divides the two types: "go-to" 0 is the start of the run, while "back" 0 is refused.
    // is_number() has to come first, as get<double>() throws on other kinds.
    if (!sec.is_number() || !std::isfinite(sec.get<double>()) || (back ? sec <= 0 : sec < 0))
      return refuse(back ? "has no \"seconds\" above 0" : "has no \"seconds\" of 0 or more");
    return Rewind{sec.get<double>(), back};
  }
  if (type == "registers") {
    if (auto odd = odd_field(m, {"device"})) return refuse(*odd);
    // The length is in UTF-8 bytes, and an empty name passes, since it ends the watching.
    if (!m["device"].is_string() || m["device"].get_ref<const std::string&>().size() > kMaxDeviceName)
      return refuse("has no \"device\" string of at most " + std::to_string(kMaxDeviceName) + " bytes");
    return WatchRegisters{m["device"]};
  }
  if (type == "pause" || type == "resume" || type == "reset" || type == "input-log") {
    if (auto odd = odd_field(m, {})) return refuse(*odd);
    if (type == "pause") return Pause{};
    if (type == "resume") return Resume{};
    if (type == "input-log") return InputLogWanted{};
    return Reset{};
  }
  return Refusal{"has the type \"" + shown(type) + "\", which the board does not take"};
}

}  // namespace sim::web
