// One GDB client's conversation with the board: each packet's payload in, the payloads
// to send back out. The packets are those GDB uses for a bare-metal ARM target:
// qSupported (with a target description of r0-r15 and cpsr), g/G, p/P, m/M/X, c/s,
// C/S and vCont (with range stepping), Z0/Z1 breakpoints (ARM and Thumb), Z2/Z3/Z4
// watchpoints, ?, qAttached, the thread queries of a single thread, D, k, qRcmd
// (monitor commands), QStartNoAckMode, and bs/bc (reverse step and continue) when the
// target keeps a history. Anything else gets the empty reply that
// says "not supported"; malformed arguments get E01, memory that cannot be reached E14.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "sim/gdb/target.h"

namespace sim::gdb {

inline constexpr std::size_t kMaxPacket = 0x4000;  // the PacketSize the client is told

class Session {
 public:
  explicit Session(Target& target) : target_(target) {}

  struct Reply {
    std::vector<std::string> payloads;  // to send, in order (none when resumed)
    bool resumed = false;               // the target runs: its stop is the reply to come
    bool detach = false;                // the client leaves, the board goes on
    bool kill = false;                  // the client ends the run
  };
  Reply handle(std::string_view packet);

  // The payloads that tell the client of a stop: its message on the console, then the
  // stop reply itself.
  std::vector<std::string> stop_reply(const Stop& stop) const;
  // Once the client asked for it, and the reply to that was sent: no + and -.
  bool no_ack() const { return no_ack_; }

 private:
  std::string stop_packet(const Stop& stop) const;
  std::string read_registers() const;
  std::string write_registers(std::string_view hex);
  std::string read_register(std::string_view args) const;
  std::string write_register(std::string_view args);
  std::string read_memory(std::string_view args);
  std::string write_memory(std::string_view args, bool binary);
  std::string point(std::string_view args, bool on);
  std::string features(std::string_view args) const;
  Reply resume(std::string_view packet);
  Reply monitor(std::string_view hex);

  Target& target_;
  bool no_ack_ = false;
};

}  // namespace sim::gdb
