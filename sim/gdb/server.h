// The simulator's GDB server: GDB's remote protocol over TCP, on 127.0.0.1 unless told
// otherwise, one client at a time. A client that attaches halts the board where it is;
// one that detaches or goes away leaves the board running, or held while the server was
// asked to hold it until a debugger attaches. Malformed and over-long packets get error
// replies; nothing a client sends can end the run except `kill`.
//
// A second client is refused: its first packet is answered with an error reply naming
// the reason, and it is closed once it closes its end or a short while after the answer.
// At most kMaxRefused such connections are open at once: more are answered and closed
// at once; one that sends nothing is answered and closed after kRefusedTimeout. When
// the system has no descriptor left for a new connection, the server tries again after
// 100 ms, then less and less often, up to once a second, instead of spinning. Its log
// lines (attached, refused, left, cannot accept) go through a serverlog::ServerLog, so
// that a flood of connections writes a few lines and a count.
//
// Whoever runs the board asks the server whether it may (holds_board), runs it through
// the server while a client has resumed it (run), and lets the server read and answer
// between slices (service).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/server_log.h"
#include "sim/gdb/board_target.h"
#include "sim/gdb/rsp.h"
#include "sim/gdb/session.h"

namespace sim::gdb {

class Server {
 public:
  using Clock = serverlog::ServerLog::Clock;
  struct Options {
    std::string address = "127.0.0.1";
    std::uint16_t port = 1234;                     // 0: one the system chooses
    bool wait = false;                             // the board is held while no client is attached
    serverlog::ServerLog::Sink log = {};           // where the log's lines go: standard error unless told
    Clock clock = {};                              // the timeouts' and the log's: the steady clock unless told
    std::optional<History::Options> history = {};  // checkpoints to go backwards with (none: no reverse)
  };
  // A refused connection is closed as soon as it closes its end, kRefusedLinger after its
  // answer, or kRefusedTimeout after it connected; at most kMaxRefused are open at once.
  static constexpr std::size_t kMaxRefused = 4;
  static constexpr std::chrono::milliseconds kRefusedTimeout{2000};
  static constexpr std::chrono::milliseconds kRefusedLinger{250};
  // Listens; throws std::runtime_error naming the address when it cannot.
  Server(Debugger& board, const Options& options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const { return port_; }
  const std::string& address() const { return options_.address; }

  bool attached() const { return client_ >= 0; }
  // Refused connections not closed yet.
  std::size_t refused_open() const { return refused_.size(); }
  // The board must not run now: a client holds it halted, or none is attached and the
  // server waits for one.
  bool holds_board() const { return attached() ? !target_.resumed() : options_.wait; }
  // Accepts, reads and answers; waits up to `wait_ms` for something to arrive.
  void service(int wait_ms);
  // Runs the board as the client resumed it, up to `until` or until `also` holds,
  // and tells the client when it stops; with no client attached, runs it alone.
  void run(Picos until, const std::function<bool()>& also);
  bool kill_requested() const { return kill_; }
  // The target, for what the front end hands it: the inputs' routing, the snapshot files.
  BoardTarget& target() { return target_; }
  // The run is over: a client waiting for the board to stop is told it exited.
  void finish(int exit_status);

 private:
  using Instant = std::chrono::steady_clock::time_point;
  struct Refused {
    int fd;
    std::string seen;  // what it sent, until its first packet is whole
    Instant close_at;
    bool answered = false;
  };
  int poll_timeout(int wait_ms, Instant now) const;
  void accept_clients();
  void accept_failed(int error, Instant now);
  std::string server_name() const;
  void attach(int fd, const std::string& peer);
  void refuse(int fd, const std::string& host, unsigned port, Instant now);
  void read_client();
  void serve(const Incoming& in);
  void send(const std::vector<std::string>& payloads);
  void flush();
  void drop_client(const char* why);
  // Reads what it sent; false once it is to be closed.
  bool serve_refused(Refused& r, Instant now);
  // Its answer, and its close soon after.
  void answer_refused(Refused& r, Instant now);

  Debugger& board_;
  Options options_;
  BoardTarget target_;
  std::unique_ptr<Session> session_;
  PacketReader reader_{kMaxPacket};
  int listen_ = -1, client_ = -1;
  std::uint16_t port_ = 0;
  std::string out_;          // what the client has still to be sent
  std::string last_packet_;  // sent again when the client asks for it (-)
  std::string peer_;         // the client, as the log names it
  std::vector<Refused> refused_;
  std::vector<std::string> refusing_;  // the log's names for the hosts refused while this client is attached
  Instant accept_again_{};             // after an accept that failed: the next try
  serverlog::AcceptBackoff backoff_;
  bool kill_ = false;
  Clock clock_;
  serverlog::ServerLog log_;
};

}  // namespace sim::gdb
