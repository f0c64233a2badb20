// The GDB server's socket side against a raw TCP client in the same process: what a
// client that misbehaves gets, the second client, Ctrl-C, detach, disconnect and kill.
// The server is serviced until the client has its answer (no fixed waits).
#include "sim/gdb/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/program_board.h"

namespace {

using sim::gdb::Server;

// Client and server share one thread, so the client must never block waiting for an answer:
// receive alternates between servicing the server and emptying the socket.
class Client {
 public:
  // The kernel completes the connection from the listen queue, so connect returns before the
  // server has been serviced. Tests therefore wait for attached() separately.
  explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~Client() { close(); }
  // May be called twice: a test closes early and the destructor comes later, and fd_ = -1 keeps
  // the second call from closing a descriptor that is no longer ours.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void send(const std::string& bytes) {
    // Without MSG_NOSIGNAL, sending to a connection the server has closed would raise SIGPIPE and
    // end the whole test program.
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Services the server until what the client has received holds `done` (or the
  // connection closed); returns what it received.
  std::string receive(Server& server, const std::function<bool(const std::string&)>& done) {
    // The bound on rounds turns a missing answer into a failed expectation instead of a hang.
    for (int round = 0; round < 200 && !done(got_) && !closed_; ++round) {
      server.service(20);
      pollfd p{fd_, POLLIN, 0};
      // A zero timeout takes what is there and returns to servicing.
      while (::poll(&p, 1, 0) > 0) {
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // 0 is the server's orderly close and a negative count an error such as a reset; both end
        // the connection for the tests.
        if (n <= 0) {
          closed_ = true;
          break;
        }
        got_.append(buf, static_cast<std::size_t>(n));
      }
    }
    // Empties got_ too, so that the next wait does not see this answer again.
    return std::exchange(got_, {});
  }
  // Until a whole packet (or a lone + or -) has come.
  std::string answer(Server& server) {
    return receive(server, [](const std::string& s) {
      const std::size_t hash = s.find('#');
      // The # is followed by two checksum digits: in $OK#9a it is at 3, and the packet is whole at
      // 6 characters.
      return s == "-" || (hash != std::string::npos && s.size() >= hash + 3);
    });
  }
  bool closed() const { return closed_; }

 private:
  int fd_;
  std::string got_;
  bool closed_ = false;
};

class ServerTest : public ::testing::Test {
 protected:
  // An endless loop, so the board never stops of its own accord.
  test::ProgramBoard board{{0xe2833001, 0xeafffffd}};  // 1: add r3, r3, #1; b 1b
};

TEST_F(ServerTest, AClientHaltsTheBoardAndMalformedPacketsGetErrors) {
  // Port 0 lets the system choose a free one, which port() then tells.
  Server server(board, {"127.0.0.1", 0, false});
  EXPECT_FALSE(server.holds_board()) << "no client, no --gdb-wait: the board runs";
  Client c(server.port());
  c.receive(server, [&](const std::string&) { return server.attached(); });
  EXPECT_TRUE(server.holds_board());

  c.send("$qSupported:swbreak+#8b");
  // 4000 is hexadecimal, the 16384 bytes of the error below.
  EXPECT_EQ(c.answer(server).substr(0, 17), "+$PacketSize=4000");
  c.send("$g#68");  // checksum one off
  EXPECT_EQ(c.answer(server), "-");
  // The payload is 20001 bytes. Its checksum would be 6d, not 00, but the length is what gets
  // reported.
  c.send("$m" + std::string(20000, '0') + "#00");
  EXPECT_EQ(c.answer(server), "+" + sim::gdb::frame("E.packet longer than 16384 bytes"));
  c.send("$QStartNoAckMode#b0");
  // This reply still carries its +; acknowledgements end after it.
  EXPECT_EQ(c.answer(server), "+$OK#9a");
  c.send("$g#68");
  EXPECT_EQ(c.answer(server), sim::gdb::frame("E.bad checksum")) << "no acknowledgements now: an error reply";
  c.send("$m0,4#fd");
  const std::string memory = c.answer(server);
  EXPECT_EQ(memory.size(), 1 + 8 + 3u) << memory << ": four bytes, and no + before them";
  EXPECT_EQ(memory[0], '$');
}

TEST_F(ServerTest, ASecondClientIsToldWhyAndClosed) {
  Server server(board, {"127.0.0.1", 0, true});
  EXPECT_TRUE(server.holds_board()) << "--gdb-wait: held until a client attaches";
  Client first(server.port());
  first.receive(server, [&](const std::string&) { return server.attached(); });
  Client second(server.port());
  second.send("$qSupported#37");
  const std::string refusal = second.answer(server);
  EXPECT_EQ(refusal, "+" + sim::gdb::frame("E.one debugger is attached to this board already"));
  // A condition that is never met: receive returns when the connection closes, or after its last
  // round.
  second.receive(server, [](const std::string&) { return false; });
  EXPECT_TRUE(second.closed());
  first.send("$qAttached#8f");
  EXPECT_EQ(first.answer(server), "+$1#31") << "the first goes on undisturbed";
}

TEST_F(ServerTest, CtrlCStopsARunningBoardAndLeavingLetsItRunOrHoldsIt) {
  Server server(board, {"127.0.0.1", 0, false});
  {
    Client c(server.port());
    c.receive(server, [&](const std::string&) { return server.attached(); });
    c.send("$c#63");
    EXPECT_EQ(c.receive(server, [](const std::string& s) { return !s.empty(); }), "+") << "no reply until it stops";
    const sim::Cycles before = board.now();
    // Runs the board for one emulated millisecond, in which Continue must have moved it.
    server.run(board.picos() + sim::kSecond / 1000, [] { return false; });
    EXPECT_GT(board.now(), before);
    // A bare byte and no packet, so the reply has no + before it.
    c.send("\x03");
    EXPECT_EQ(c.answer(server).substr(0, 4), "$T02") << "SIGINT";
    EXPECT_TRUE(server.holds_board());
    c.send("$D#44");
    EXPECT_EQ(c.answer(server), "+$OK#9a");
    EXPECT_FALSE(server.attached());
    EXPECT_FALSE(server.holds_board()) << "detached: the board runs on";
  }
  // A second server on the same board, this time one that holds it.
  Server waiting(board, {"127.0.0.1", 0, true});
  {
    Client c(waiting.port());
    c.receive(waiting, [&](const std::string&) { return waiting.attached(); });
    c.close();  // gone without a word
    // The client's socket is gone, so the server is serviced directly until it notices.
    for (int round = 0; round < 200 && waiting.attached(); ++round) waiting.service(20);
    EXPECT_FALSE(waiting.attached());
  }
  EXPECT_TRUE(waiting.holds_board()) << "--gdb-wait: held for the next one";
  Client last(waiting.port());
  last.receive(waiting, [&](const std::string&) { return waiting.attached(); });
  last.send("$k#6b");
  // A kill has no reply; the closed connection is all the client sees.
  last.receive(waiting, [](const std::string&) { return false; });
  EXPECT_TRUE(waiting.kill_requested());
  EXPECT_TRUE(last.closed());
}

}  // namespace
