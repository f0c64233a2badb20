// The simulator's GDB server: GDB's remote protocol over TCP, on 127.0.0.1 unless told
// otherwise, one client at a time (a second one gets an error reply naming the reason
// and is closed). A client that attaches halts the board where it is; one that detaches
// or goes away leaves the board running, or held while the server was asked to hold
// it until a debugger attaches. Malformed and over-long packets get error replies;
// nothing a client sends can end the run except `kill`.
//
// Whoever runs the board asks the server whether it may (holds_board), runs it through
// the server while a client has resumed it (run), and lets the server read and answer
// between slices (service).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/gdb/board_target.h"
#include "sim/gdb/rsp.h"
#include "sim/gdb/session.h"

namespace sim::gdb {

class Server {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    std::uint16_t port = 1234;  // 0: one the system chooses
    bool wait = false;          // the board is held while no client is attached
  };
  // Listens; throws std::runtime_error naming the address when it cannot.
  Server(Board& board, const Options& options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const { return port_; }
  const std::string& address() const { return options_.address; }

  bool attached() const { return client_ >= 0; }
  // The board must not run now: a client holds it halted, or none is attached and the
  // server waits for one.
  bool holds_board() const { return attached() ? !target_.resumed() : options_.wait; }
  // Accepts, reads and answers; waits up to `wait_ms` for something to arrive.
  void service(int wait_ms);
  // Runs the board as the client resumed it, up to `until` or until `also` holds,
  // and tells the client when it stops.
  void run(Picos until, const std::function<bool()>& also);
  bool kill_requested() const { return kill_; }
  // The run is over: a client waiting for the board to stop is told it exited.
  void finish(int exit_status);

 private:
  struct Refused {
    int fd;
    std::string seen;
    bool answered = false;
  };
  void accept_client();
  void read_client();
  void serve(const Incoming& in);
  void send(const std::vector<std::string>& payloads);
  void flush();
  void drop_client(const char* why);
  void serve_refused(Refused& r);

  Board& board_;
  Options options_;
  BoardTarget target_;
  std::unique_ptr<Session> session_;
  PacketReader reader_{kMaxPacket};
  int listen_ = -1, client_ = -1;
  std::uint16_t port_ = 0;
  std::string out_;          // what the client has still to be sent
  std::string last_packet_;  // sent again when the client asks for it (-)
  std::vector<Refused> refused_;
  bool kill_ = false;
};

}  // namespace sim::gdb
