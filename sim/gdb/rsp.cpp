/*
 * Translates between the debugger's byte stream and packets, and between binary values and the hex
 * text inside them. Incoming bytes go through a state machine that keeps its place between calls,
 * so a packet may arrive in pieces and one piece may hold several packets. Payloads are handed on
 * still escaped, and undoing that is left to whoever knows the data is binary. The parsing helpers
 * keep no state and report malformed text as nullopt.
 */
#include "sim/gdb/rsp.h"

namespace sim::gdb {

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr char kDigits[] = "0123456789abcdef";
}  // namespace

std::vector<Incoming> PacketReader::feed(std::string_view bytes) {
  std::vector<Incoming> out;
  for (const char c : bytes) {
    switch (state_) {
      case State::Outside:
        if (c == '$') {
          state_ = State::Payload;
          payload_.clear();
          too_long_ = false;
          sum_ = 0;
        } else if (c == '\x03') {
          out.push_back({Incoming::Interrupt, {}});
        } else if (c == '+') {
          out.push_back({Incoming::Ack, {}});
        } else if (c == '-') {
          out.push_back({Incoming::Nack, {}});
        }
        break;
      case State::Payload:
        if (c == '#') {
          state_ = State::Checksum1;
        } else if (c == '$') {  // a packet begun anew: the one before it was cut short
          payload_.clear();
          too_long_ = false;
          sum_ = 0;
        } else {
          // The sum covers the bytes as sent, escapes included, and goes on after max_ is reached.
          // Wraparound does no harm, as only the low eight bits are compared.
          sum_ += static_cast<unsigned char>(c);
          if (payload_.size() < max_)
            payload_ += c;
          else
            too_long_ = true;
        }
        break;
      case State::Checksum1:
        check_[0] = c;
        state_ = State::Checksum2;
        break;
      case State::Checksum2: {
        check_[1] = c;
        state_ = State::Outside;
        const int hi = hex_digit(check_[0]), lo = hex_digit(check_[1]);
        // Length is judged first: a payload with bytes dropped must not be handed on even when its
        // checksum matches.
        if (too_long_)
          out.push_back({Incoming::TooLong, {}});
        else if (hi < 0 || lo < 0 || static_cast<unsigned>(hi * 16 + lo) != (sum_ & 0xff))
          out.push_back({Incoming::BadChecksum, {}});
        else
          out.push_back({Incoming::Packet, std::move(payload_)});
        payload_.clear();
        break;
      }
    }
  }
  return out;
}

std::uint8_t checksum(std::string_view payload) {
  unsigned sum = 0;
  for (const char c : payload) sum += static_cast<unsigned char>(c);
  return static_cast<std::uint8_t>(sum);
}

std::string frame(std::string_view payload) {
  std::string body;
  body.reserve(payload.size() + 8);
  for (const char c : payload) {
    if (c == '#' || c == '$' || c == '}' || c == '*') {
      body += '}';
      // '#' (0x23) goes out as '}' and 0x03. The checksum is taken after this, over the escaped
      // body, because that is what the receiver sums.
      body += static_cast<char>(c ^ 0x20);
    } else {
      body += c;
    }
  }
  const std::uint8_t sum = checksum(body);
  return "$" + body + "#" + kDigits[sum >> 4] + kDigits[sum & 15];
}

std::optional<std::string> unescape(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '}') {
      out += data[i];
      continue;
    }
    if (++i == data.size()) return std::nullopt;
    out += static_cast<char>(data[i] ^ 0x20);
  }
  return out;
}

std::string to_hex(std::string_view bytes) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xf0 would be negative and the shift would give an
    // index outside kDigits.
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::optional<std::uint32_t> parse_hex32(std::string_view text) {
  // Eight digits fill 32 bits exactly, so the shift below never loses one. Leading zeros count
  // towards the limit.
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t v = 0;
  for (const char c : text) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  return v;
}

// 0x12345678 becomes "78563412". The bytes are taken by shifting, so the host's own byte order
// does not matter.
std::string le_hex32(std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 24)};
  return to_hex({bytes, 4});
}

std::optional<std::uint32_t> from_le_hex32(std::string_view hex) {
  if (hex.size() != 8) return std::nullopt;
  const auto bytes = from_hex(hex);
  if (!bytes) return std::nullopt;
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>((*bytes)[static_cast<std::size_t>(i)]);
  return v;
}

}  // namespace sim::gdb
