// A GDB remote-protocol stub over the simulated board, for tests that drive it with a
// real gdb-multiarch as a JTAG probe's GDB server serves a halted board: one connection
// on 127.0.0.1, memory as the processor sees it, the registers of its current mode
// (r0..r15 and the CPSR; writing the CPSR switches the mode and its banked registers).
// Enough of the protocol for the commands of a loading script (registers, memory,
// `restore`, `compare-sections`); a request to run is answered as a stop at once.
#pragma once
#include <thread>

#include "sim/core/board.h"

namespace test {

class GdbStub {
 public:
  // Listens on an ephemeral port and serves one connection on a thread of its own;
  // the board must not be touched until that connection ends (the destructor waits).
  explicit GdbStub(sim::Board& board);
  ~GdbStub();
  GdbStub(const GdbStub&) = delete;
  GdbStub& operator=(const GdbStub&) = delete;

  int port() const { return port_; }

 private:
  void serve();
  std::string answer(const std::string& packet);

  sim::Board& board_;
  int listener_ = -1, port_ = 0;
  std::thread thread_;
};

}  // namespace test
