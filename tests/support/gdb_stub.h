// The simulator's GDB server (sim/gdb) over a board that stays where it is, for tests
// that drive it with a real gdb-multiarch as a JTAG probe's GDB server serves a halted
// board: one connection at a time on 127.0.0.1, served on a thread of its own. Nothing
// runs the board meanwhile, so the commands of a loading script (registers, memory,
// `restore`, `compare-sections`) see it as it was left; a `continue` would wait.
#pragma once
#include <atomic>
#include <thread>

#include "sim/gdb/server.h"

namespace test {

class GdbStub {
 public:
  // Listens on an ephemeral port; the board must not be touched until this is gone.
  explicit GdbStub(sim::Debugger& board);
  ~GdbStub();
  GdbStub(const GdbStub&) = delete;
  GdbStub& operator=(const GdbStub&) = delete;

  int port() const { return server_.port(); }

 private:
  sim::gdb::Server server_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace test
