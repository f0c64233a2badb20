// The GDB server's socket side against raw TCP clients in the same process: what a
// client that misbehaves gets, second clients and a flood of them, Ctrl-C, detach,
// disconnect and kill, and accepting when no descriptor is left. The server is serviced
// until the client has its answer (no fixed waits); its timeouts run on a clock the test
// moves.
#include "sim/gdb/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>

#include <gtest/gtest.h>

#include "tests/support/program_board.h"

namespace {

using sim::gdb::Server;

// A client on a plain blocking socket, in the same thread as the server. The server moves only
// when a test calls it, so each wait here has to service it in between. Received bytes gather in
// got_ until receive() hands them over; closed_ stays set once the server's end is gone.
class Client {
 public:
  // The kernel completes a loopback connection from the listening socket's queue, so this returns
  // before the server has accepted anything. Tests therefore service the server until attached()
  // holds before they rely on it.
  explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~Client() { close(); }
  // Setting fd_ to -1 lets the destructor run after an explicit close without closing a descriptor
  // number that something else may have taken since. closed_ is left alone: it speaks of the
  // server's end.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into a failed expectation instead of a
    // SIGPIPE that ends the test process. The bytes must fit the socket buffers, since nobody
    // reads while this call blocks.
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Services the server until what the client has received holds `done` (or the
  // connection closed); returns what it received.
  std::string receive(Server& server, const std::function<bool(const std::string&)>& done) {
    // The limit on rounds makes a silent server fail the test rather than hang it; what came so
    // far is then returned. got_ is empty at the first check, so a condition that looks only at
    // the server can hold before any servicing. One that is false throughout reads up to the
    // close.
    for (int round = 0; round < 200 && !done(got_) && !closed_; ++round) {
      server.service(20);
      pollfd p{fd_, POLLIN, 0};
      // A zero timeout takes what is there and no more; a bare recv would block the thread the
      // server needs. End of stream and an error both count as closed.
      while (::poll(&p, 1, 0) > 0) {
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
          closed_ = true;
          break;
        }
        got_.append(buf, static_cast<std::size_t>(n));
      }
    }
    return std::exchange(got_, {});
  }
  // Until a whole packet (or a lone + or -) has come.
  std::string answer(Server& server) {
    // The two checksum digits after the # must be there too: in "$OK#9a" the # is at 3, so 6
    // characters are needed. A "+" alone does not end the wait, because the reply packet follows
    // it.
    return receive(server, [](const std::string& s) {
      const std::size_t hash = s.find('#');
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
  // The server's log into `log`, its timeouts on `now`.
  Server::Options options(bool wait) {
    // Port 0 lets the system choose a free one, which port() then tells. Both callbacks use the
    // fixture's members, which outlive a server declared in a test body.
    return {"127.0.0.1", 0, wait, [this](const std::string& line) { log.push_back(line); }, [this] { return now; }};
  }
  // The pattern may match anywhere in a line, so those that mean the whole line carry ^ and $.
  int log_lines(const std::string& pattern) const {
    return static_cast<int>(std::count_if(
        log.begin(), log.end(), [&](const std::string& l) { return std::regex_search(l, std::regex(pattern)); }));
  }
  // The branch counts from its own address plus 8: 4 + 8 - 12 = 0, the add again. The loop never
  // ends by itself, so a stop seen in a test comes from the debugger.
  test::ProgramBoard board{{0xe2833001, 0xeafffffd}};  // 1: add r3, r3, #1; b 1b
  std::vector<std::string> log;
  // Stands still unless a test adds to it, so a slow host cannot make a timeout expire early.
  std::chrono::steady_clock::time_point now{};
};

const std::string kRefusal = "+" + sim::gdb::frame("E.one debugger is attached to this board already");

TEST_F(ServerTest, AClientHaltsTheBoardAndMalformedPacketsGetErrors) {
  Server server(board.debugger(), {"127.0.0.1", 0, false});
  EXPECT_FALSE(server.holds_board()) << "no client, no --gdb-wait: the board runs";
  Client c(server.port());
  c.receive(server, [&](const std::string&) { return server.attached(); });
  EXPECT_TRUE(server.holds_board());

  c.send("$qSupported:swbreak+#8b");
  // 4000 is hexadecimal: 16384 bytes, the limit named in the error for the long packet below.
  EXPECT_EQ(c.answer(server).substr(0, 17), "+$PacketSize=4000");
  c.send("$g#68");  // checksum one off
  EXPECT_EQ(c.answer(server), "-");
  // The right checksum would be 6d, not 00, yet the reply is a "+" and the length error: being too
  // long is told before a wrong sum.
  c.send("$m" + std::string(20000, '0') + "#00");
  EXPECT_EQ(c.answer(server), "+" + sim::gdb::frame("E.packet longer than 16384 bytes"));
  // The OK to this packet still has its "+"; the replies after it have none.
  c.send("$QStartNoAckMode#b0");
  EXPECT_EQ(c.answer(server), "+$OK#9a");
  c.send("$g#68");
  EXPECT_EQ(c.answer(server), sim::gdb::frame("E.bad checksum")) << "no acknowledgements now: an error reply";
  c.send("$m0,4#fd");
  const std::string memory = c.answer(server);
  EXPECT_EQ(memory.size(), 1 + 8 + 3u) << memory << ": four bytes, and no + before them";
  EXPECT_EQ(memory[0], '$');
}

TEST_F(ServerTest, ASecondClientIsToldWhyAndClosed) {
  Server server(board.debugger(), options(true));
  EXPECT_TRUE(server.holds_board()) << "--gdb-wait: held until a client attaches";
  Client first(server.port());
  first.receive(server, [&](const std::string&) { return server.attached(); });
  for (const bool closes_its_end : {true, false}) {
    SCOPED_TRACE(closes_its_end ? "it closes its end once told" : "it keeps its end open");
    Client second(server.port());
    second.send("$qSupported#37");
    EXPECT_EQ(second.answer(server), kRefusal);
    // Never satisfied, so it reads until the server ends its side.
    second.receive(server, [](const std::string&) { return false; });
    EXPECT_TRUE(second.closed()) << "the end of what it gets";
    if (closes_its_end) {
      second.close();
      // The clock does not move here: the client's close alone must free the held connection.
      for (int round = 0; round < 200 && server.refused_open() > 0; ++round) server.service(20);
    } else {
      server.service(0);
      EXPECT_EQ(server.refused_open(), 1u) << "a moment for it to see the answer";
      // Moving by exactly the linger time is enough; the limit itself counts as expired.
      now += Server::kRefusedLinger;
      server.service(0);
    }
    EXPECT_EQ(server.refused_open(), 0u);
  }
  first.send("$qAttached#8f");
  EXPECT_EQ(first.answer(server), "+$1#31") << "the first goes on undisturbed";
  EXPECT_EQ(
      log_lines(
          R"(^s3cev40-sim: debugger 127\.0\.0\.1:\d+: attached; the board is halted at 0x0c100000 \(program\), )"),
      1);
  EXPECT_EQ(log_lines(R"(^s3cev40-sim: second debugger from 127\.0\.0\.1: refused \(port \d+\): one debugger is )"
                      R"(attached to this board already$)"),
            1)
      << "the first refusal; the second is counted";
}

TEST_F(ServerTest, AFloodOfConnectionsIsRefusedAndBoundedWhileTheDebuggerGoesOn) {
  Server server(board.debugger(), options(false));
  Client first(server.port());
  first.receive(server, [&](const std::string&) { return server.attached(); });
  constexpr std::size_t kFlood = 12;  // none of them sends anything
  std::vector<std::unique_ptr<Client>> flood;
  for (std::size_t i = 0; i < kFlood; ++i) {
    flood.push_back(std::make_unique<Client>(server.port()));
    // The first kMaxRefused connections wait in silence for a packet that would be answered.
    // kFlood must be larger than that, both for the other branch to run and for the later loop to
    // index flood.
    if (i < Server::kMaxRefused) {
      flood[i]->receive(server, [&](const std::string&) { return server.refused_open() == i + 1; });
      EXPECT_EQ(server.refused_open(), i + 1) << "held for its first packet";
    } else {
      EXPECT_EQ(flood[i]->receive(server, [](const std::string&) { return false; }), kRefusal);
      EXPECT_TRUE(flood[i]->closed()) << "past " << Server::kMaxRefused << " held, told and closed at once";
    }
  }
  EXPECT_EQ(server.refused_open(), Server::kMaxRefused);
  first.send("$qAttached#8f");
  EXPECT_EQ(first.answer(server), "+$1#31") << "the attached debugger goes on";

  // One jump of the clock expires them all in a single service call, and they still get the
  // refusal before the close.
  now += Server::kRefusedTimeout;
  server.service(0);
  EXPECT_EQ(server.refused_open(), 0u) << "those that said nothing, timed out";
  for (std::size_t i = 0; i < Server::kMaxRefused; ++i) {
    EXPECT_EQ(flood[i]->receive(server, [](const std::string&) { return false; }), kRefusal);
    EXPECT_TRUE(flood[i]->closed());
  }
  first.close();
  for (int round = 0; round < 200 && server.attached(); ++round) server.service(20);
  // Twelve refusals make two lines: the first in full, the other 11 as a count when the debugger
  // leaves.
  EXPECT_EQ(log_lines("refused"), 2) << testing::PrintToString(log);
  EXPECT_EQ(
      log_lines(R"(^s3cev40-sim: second debugger from 127\.0\.0\.1: 11 more like this \(refused\) in the last 2 s$)"),
      1)
      << "counted, and the count written as the debugger leaves: " << testing::PrintToString(log);
}

TEST_F(ServerTest, OutOfDescriptorsItTriesAgainLessOftenInsteadOfSpinningAndServesOnceOneIsFree) {
  using std::chrono::steady_clock;
  Server server(board.debugger(), {"127.0.0.1", 0, true, [this](const std::string& line) { log.push_back(line); }});
  // Must come before the limit is lowered, as the client needs a descriptor of its own.
  Client client(server.port());  // its connection waits to be accepted
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Puts the limit back even when an ASSERT leaves the test early; later tests in this process
  // would otherwise find no descriptor.
  struct Restore {
    rlimit limit;
    ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
  } restore{saved};
  // dup gives the lowest free number. If that is 7, a limit of 7 allows 0 to 6, all taken, so
  // accept fails while the open ones go on working.
  const int lowest_free = ::dup(0);
  ::close(lowest_free);
  rlimit none = saved;
  none.rlim_cur = static_cast<rlim_t>(lowest_free);  // every descriptor the process may have is in use
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  // CPU time of the process, which stands still while the server sleeps in its wait.
  auto cpu_seconds = [] {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };

  const auto start = steady_clock::now();
  const double cpu_start = cpu_seconds();
  // Time ends the loop, whether service() waits or returns at once; the count is a second bound.
  for (long round = 0; round < 10'000'000 && steady_clock::now() - start < std::chrono::seconds(1); ++round)
    server.service(50);
  const double wall = std::chrono::duration<double>(steady_clock::now() - start).count();
  const double cpu = cpu_seconds() - cpu_start;
  EXPECT_FALSE(server.attached());
  EXPECT_EQ(log_lines(R"(^s3cev40-sim: debugger server on 127\.0\.0\.1:\d+: cannot accept a connection )"
                      R"(\(Too many open files\): trying again in 100 ms)"),
            1)
      << testing::PrintToString(log);

  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  const auto freed = steady_clock::now();
  for (int round = 0; round < 100 && !server.attached(); ++round) server.service(50);
  const double served = std::chrono::duration<double>(steady_clock::now() - freed).count();
  EXPECT_TRUE(server.attached()) << "served once a descriptor is free";
  std::printf(
      "accept with no descriptor free: %.3f s of CPU time in %.2f s (a spinning server spends about all of "
      "it); the client served %.2f s after one was free\n",
      cpu, wall, served);
  EXPECT_LT(cpu, 0.25 * wall) << "it spins";
}

TEST_F(ServerTest, CtrlCStopsARunningBoardAndLeavingLetsItRunOrHoldsIt) {
  Server server(board.debugger(), {"127.0.0.1", 0, false});
  {
    Client c(server.port());
    c.receive(server, [&](const std::string&) { return server.attached(); });
    c.send("$c#63");
    // Waits for any byte, since answer() would hold out for a packet that a running board does not
    // send.
    EXPECT_EQ(c.receive(server, [](const std::string& s) { return !s.empty(); }), "+") << "no reply until it stops";
    const sim::Cycles before = board.now();
    // One millisecond of board time, with no other reason to stop.
    server.run(board.picos() + sim::kSecond / 1000, [] { return false; });
    EXPECT_GT(board.now(), before);
    // A bare byte, not a packet, so the stop reply comes without a "+" before it.
    c.send("\x03");
    EXPECT_EQ(c.answer(server).substr(0, 4), "$T02") << "SIGINT";
    EXPECT_TRUE(server.holds_board());
    c.send("$D#44");
    EXPECT_EQ(c.answer(server), "+$OK#9a");
    EXPECT_FALSE(server.attached());
    EXPECT_FALSE(server.holds_board()) << "detached: the board runs on";
  }
  Server waiting(board.debugger(), {"127.0.0.1", 0, true});
  {
    Client c(waiting.port());
    c.receive(waiting, [&](const std::string&) { return waiting.attached(); });
    c.close();  // gone without a word
    for (int round = 0; round < 200 && waiting.attached(); ++round) waiting.service(20);
    EXPECT_FALSE(waiting.attached());
  }
  EXPECT_TRUE(waiting.holds_board()) << "--gdb-wait: held for the next one";
  Client last(waiting.port());
  last.receive(waiting, [&](const std::string&) { return waiting.attached(); });
  // Kill has no reply: the closed connection and kill_requested() are what can be seen of it.
  last.send("$k#6b");
  last.receive(waiting, [](const std::string&) { return false; });
  EXPECT_TRUE(waiting.kill_requested());
  EXPECT_TRUE(last.closed());
}

}  // namespace
