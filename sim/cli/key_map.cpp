/*
 * Turns a run of typed bytes into keys, carrying the typing target from one byte to the next, so a
 * Tab already affects the bytes after it in the same call. It keeps no state: the caller passes in
 * the target and any unused bytes again next time.
 */
#include "sim/cli/key_map.h"

namespace sim::cli {

namespace {
constexpr char kTab = '\t', kEscape = '\x1b';

// The length of the escape sequence at the start of `s` (0: incomplete), and what it is.
std::size_t escape_sequence(std::string_view s, TypedKey& key) {
  key = {TypedKey::Unmapped, 0, kEscape};
  // An Escape at the end of the input may start an arrow key, so it waits for the next byte.
  if (s.size() < 2) return 0;
  if (s[1] != '[' && s[1] != 'O') return 1;  // a lone Escape
  // Skips parameters up to the final byte: Escape [1;5D is six bytes long and still means the left
  // button.
  std::size_t i = 2;
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) <= 0x3f) ++i;
  if (i == s.size()) return 0;
  if (s[i] == 'D') key = {TypedKey::LeftButton};
  if (s[i] == 'C') key = {TypedKey::RightButton};
  return i + 1;
}
}  // namespace

KeyMapResult map_typed(std::string_view bytes, Typing typing) {
  KeyMapResult out{{}, 0, typing};
  std::size_t i = 0;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c == kTab) {
      out.typing = out.typing == Typing::ToKeys ? Typing::ToUart : Typing::ToKeys;
      out.keys.push_back({TypedKey::Switched});
      ++i;
    } else if (out.typing == Typing::ToUart) {
      // Escape sequences are not parsed here, so an arrow key reaches UART0 byte by byte.
      out.keys.push_back({TypedKey::UartByte, 0, c});
      ++i;
    } else if (c == kEscape) {
      TypedKey key;
      const std::size_t n = escape_sequence(bytes.substr(i), key);
      if (n == 0) break;
      // Unknown sequences are dropped silently, unlike unknown plain characters, which are
      // reported below.
      if (key.kind != TypedKey::Unmapped) out.keys.push_back(key);
      i += n;
    } else {
      if (c >= '0' && c <= '9')
        out.keys.push_back({TypedKey::Key, c - '0'});
      else if (c >= 'a' && c <= 'f')
        out.keys.push_back({TypedKey::Key, c - 'a' + 10});
      else if (c >= 'A' && c <= 'F')
        out.keys.push_back({TypedKey::Key, c - 'A' + 10});
      else if (c == 'z' || c == 'Z')
        out.keys.push_back({TypedKey::LeftButton});
      else if (c == 'x' || c == 'X')
        out.keys.push_back({TypedKey::RightButton});
      else
        out.keys.push_back({TypedKey::Unmapped, 0, c});
      ++i;
    }
  }
  out.used = i;
  return out;
}

std::string key_map_help() {
  return "keys: 0-9 and a-f are the keypad's keys 0-15 (a = 10, b = 11, c = 12 ... f = 15), z or left arrow the "
         "left button, x or right arrow the right button; Tab: typing into UART0 and back; Ctrl-C quits";
}

}  // namespace sim::cli
