// GDB's remote serial protocol on the wire: packets framed as $payload#checksum (the
// checksum is the sum of the payload's bytes modulo 256, two hex digits), answered by
// + (received) or - (send again) until no-acknowledgement mode is agreed on; a 0x03
// byte outside a packet is an interrupt (Ctrl-C). Binary data (X packets, qXfer
// replies) escapes #, $, } and * as } followed by the byte XOR 0x20.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::gdb {

struct Incoming {
  enum Kind {
    Packet,       // a whole packet with a good checksum: `payload` holds it, escapes and all
    Interrupt,    // 0x03
    Ack,          // +
    Nack,         // -
    BadChecksum,  // a whole packet whose checksum does not match (or is not hex)
    TooLong,      // a packet longer than the reader takes: its bytes were dropped
  } kind;
  std::string payload;
};

// Cuts a byte stream into packets. Bytes outside packets other than +, - and 0x03 are
// ignored; a packet of more than `max_payload` bytes is dropped as it comes, so a
// client cannot make the reader hold more than that.
class PacketReader {
 public:
  explicit PacketReader(std::size_t max_payload) : max_(max_payload) {}
  std::vector<Incoming> feed(std::string_view bytes);

 private:
  enum class State { Outside, Payload, Checksum1, Checksum2 } state_ = State::Outside;
  std::size_t max_;
  std::string payload_;
  bool too_long_ = false;
  unsigned sum_ = 0;
  char check_[2] = {};
};

std::uint8_t checksum(std::string_view payload);
// The packet that carries `payload`: escaped where it must be, framed, checksummed.
std::string frame(std::string_view payload);
// The escapes of binary data undone; nullopt when it ends in the middle of one.
std::optional<std::string> unescape(std::string_view data);

std::string to_hex(std::string_view bytes);
std::optional<std::string> from_hex(std::string_view hex);  // nullopt: odd length or not hex
// A hexadecimal number of at most 8 digits (an address, a length, a register value as
// written in a packet's text); nullopt for anything else.
std::optional<std::uint32_t> parse_hex32(std::string_view text);
// A 32-bit value as the target holds it in memory and registers: little-endian hex.
std::string le_hex32(std::uint32_t v);
std::optional<std::uint32_t> from_le_hex32(std::string_view hex);

}  // namespace sim::gdb
