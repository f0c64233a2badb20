// The board's server against clients that mean it harm, on loopback: one that sends and
// never reads, more connections than it takes, the process out of descriptors, requests
// with bodies it will not read and hosts that are none, connections left idle or half
// open. Each time what it costs is bounded, the offender goes, and the next page is served.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/web/served.h"

// AddressSanitizer holds freed memory back for a while: there, resident memory measures
// all that was ever allocated, not what the server holds.
#if defined(__SANITIZE_ADDRESS__)
#define FREED_MEMORY_HELD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The two conditions are nested because a compiler without __has_feature could not parse its use
// in the same line as the test for it.
#define FREED_MEMORY_HELD 1
#endif
#endif
#ifndef FREED_MEMORY_HELD
// Always defined, as 0 or 1, because the test reads it in an ordinary `if` and not in the
// preprocessor.
#define FREED_MEMORY_HELD 0
#endif

namespace {

using namespace webtest;

// A figure of this process's memory (the server runs in it) from /proc/self/status, in kB.
long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  // The colon keeps a field from matching a longer name that starts with it. std::stol skips the
  // blanks before the number and stops at the unit after it.
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  // A field that is not there reads as 0.
  return 0;
}

// The most resident memory from now on, VmHWM, is counted afresh.
void count_peak_afresh() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Counts the CPU time of all threads of the process, so the server's work is in it although the
// test's own thread asks.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

TEST(HostileClients, APageThatFloodsAndNeverReadsCostsLittleIsDisconnectedAndTheNextPageIsServed) {
  constexpr int kClients = 2, kMessages = 200'000;
  Served served;
  // Built once, before memory is measured, and shared by the senders, so its own size is not
  // counted as a cost of the server.
  std::string flood;
  for (int i = 0; i < kMessages; ++i) flood += RawClient::text_frame("x");  // "not JSON"
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.push_back(std::make_unique<RawClient>(served.endpoint(), 4096));
    ASSERT_TRUE(clients.back()->open_page(served.host()));
  }
  // The order matters: the flood and the open pages exist already, the peak is reset to what is
  // resident now, and only then is the baseline read. What the peak rises above it comes from the
  // flood.
  count_peak_afresh();
  const long before = status_kb("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> senders;
  // The result of the send is left unchecked, because a server that disconnects the page makes it
  // fail midway. Each thread has a client of its own and only reads the shared text; `clients`
  // must not change until they are joined.
  for (auto& c : clients) senders.emplace_back([&flood, &c] { c->send(flood); });  // until cut off, if it is
  for (std::thread& t : senders) t.join();
  ASSERT_TRUE(served.until([&] { return served.left == kClients; }));
  // The count of each comes when its connection is gone, just after it has left.
  const std::string counted = " more like this (refused a message: not JSON) in the last ";
  ASSERT_TRUE(served.until([&] {
    return std::count_if(served.log.begin(), served.log.end(),
                         [&](const std::string& l) { return l.find(counted) != l.npos; }) == kClients;
  }));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Takes the peak and not the present figure, so memory that was used during the flood and freed
  // since still counts.
  const long growth = status_kb("VmHWM") - before;
  const std::size_t lines = served.lines_with("page at").size();
  std::printf("resident memory per hostile client: %.2f MB (%d clients, %d one-byte messages each)\n",
              static_cast<double>(growth) / 1024.0 / kClients, kClients, kMessages);
  std::printf("log lines per second under a flood: %.1f (%zu lines in %.2f s)\n", static_cast<double>(lines) / took,
              lines, took);
  // The bound is in kB, so 64 << 10 is 64 MB, for both clients together.
  if (!FREED_MEMORY_HELD) {
    EXPECT_LT(growth, 64 << 10) << "kB";
  }
  for (auto& c : clients) {
    const std::string port = c->port();
    SCOPED_TRACE(port);
    EXPECT_TRUE(c->closed_by_server());
    // The colon and space after the port keep a port from matching another that begins with the
    // same digits.
    const auto of_it = served.lines_with("page at 127.0.0.1:" + port + ": ");
    // 200,000 refused messages may leave at most four lines per page; three of them are required
    // below, once each.
    EXPECT_LE(of_it.size(), 4u);
    auto said = [&](const std::string& text) {
      return std::count_if(of_it.begin(), of_it.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
    };
    // The colon in front tells the first refusal from the later count, which has the same words
    // after a bracket.
    EXPECT_EQ(said(": refused a message: not JSON"), 1);
    EXPECT_EQ(said(": sent more than 1000 messages that were refused while not reading the answers; disconnected"), 1);
    EXPECT_EQ(said(counted), 1);
  }
  EXPECT_EQ(get(served.endpoint(), served.host()), (std::pair<int, std::string>{200, "<p>board"}));
  EXPECT_EQ(first_message(served.endpoint(), served.host()), R"({"type":"hello"})");
}

TEST(HostileClients, ConnectionsPastTheCapAreRefusedWhileAnOpenPageKeepsWorking) {
  Served served;
  RawClient page(served.endpoint());
  ASSERT_TRUE(page.open_page(served.host()));
  ASSERT_EQ(page.message(), R"({"type":"hello"})");
  std::vector<std::unique_ptr<RawClient>> held;  // the rest of the cap, idle HTTP connections
  // Starts at 1 because the open page already takes one place: with a cap of 32, this adds 31
  // connections.
  for (std::size_t i = 1; i < WebServer::kMaxConnections; ++i)
    held.push_back(std::make_unique<RawClient>(served.endpoint()));
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    RawClient over(served.endpoint());
    ASSERT_TRUE(over.send("GET / HTTP/1.1\r\nHost: " + served.host() + "\r\n\r\n"));
    const std::string answer = over.answer();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 503 ")) << answer;
    EXPECT_TRUE(
        answer.ends_with("\r\n\r\nrefused: the board's server has 32 connections open already, the most it "
                         "takes; close a page of it and try again\n"))
        << answer;
    EXPECT_TRUE(over.closed_by_server());
  }
  // The page open all along is still told what is published, and answered.
  served.server.publish(WebServer::Channel::Notice, R"({"type":"reset"})", false);
  EXPECT_EQ(page.message(), R"({"type":"reset"})");
  ASSERT_TRUE(page.send(RawClient::text_frame("x")));
  EXPECT_EQ(page.message(), R"({"reason":"not JSON","type":"refused"})");
  // Forty connections were refused, yet the log holds one line about it: a client that keeps
  // trying cannot fill the log.
  EXPECT_EQ(served.lines_with("refused a connection from 127.0.0.1:").size(), 1u);
  // Once the idle ones close, connections are taken again (at once, or as soon as the
  // server has seen them close).
  held.clear();
  // The status starts at 0, so the loop asks at least once; it stops at the first 200 and gives up
  // after 100 tries.
  std::pair<int, std::string> got;
  for (int attempt = 0; attempt < 100 && got.first != 200; ++attempt) got = get(served.endpoint(), served.host());
  EXPECT_EQ(got, (std::pair<int, std::string>{200, "<p>board"}));
}

// RLIMIT_NOFILE lowered for the test's span, then as it was.
struct DescriptorLimit {
  rlimit was{};
  explicit DescriptorLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &was);
    // A copy of the old limits keeps the hard limit as it was, which lets the destructor raise the
    // soft one again without privileges.
    rlimit lower = was;
    lower.rlim_cur = soft;
    // Descriptors already open stay usable under the lower limit; only opening new ones fails.
    setrlimit(RLIMIT_NOFILE, &lower);
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &was); }
};

TEST(HostileClients, OutOfDescriptorsTheServerWaitsRatherThanSpinsAndServesOnceSomeAreFree) {
  Served served;
  std::vector<int> sockets(20);
  // The client sockets are made before the limit drops, as they could not all be opened under it,
  // and before the count below, which has to include them.
  for (int& s : sockets) s = ::socket(AF_INET, SOCK_STREAM, 0);
  const auto open_now = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  {
    DescriptorLimit limit(static_cast<rlim_t>(open_now + 4));  // the server accepts 4, then cannot
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(served.endpoint().port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connecting takes no new descriptor on this side, and it succeeds before the server accepts:
    // the kernel completes the handshake and queues the connection.
    for (int s : sockets) ASSERT_EQ(::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    // The measurement may begin only once the server has run into the limit; before that, its idle
    // time would say nothing.
    ASSERT_TRUE(served.until([&] {
      return std::any_of(served.log.begin(), served.log.end(),
                         [](const std::string& l) { return l.find("cannot accept a connection") != l.npos; });
    }));
    // The measure: the process's CPU time over a second of the limit holding.
    const double cpu = cpu_seconds();
    const auto wall = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1s);
    // Divides by the time that really passed, since a sleep may last longer than asked. This
    // thread sleeps meanwhile, so a server retrying without a pause would show a share near 1.
    const double share =
        (cpu_seconds() - cpu) / std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    std::printf("CPU at the descriptor limit: %.1f %% of a core (20 connections waiting to be accepted)\n",
                100 * share);
    EXPECT_LT(share, 0.5);
    // Closing the clients while the limit still holds makes the server recover through its own
    // retries, not through the limit being raised again.
    for (int s : sockets) ::close(s);
    EXPECT_EQ(get(served.endpoint(), served.host()), (std::pair<int, std::string>{200, "<p>board"}));
  }
  const auto said = served.lines_with("web server at " + served.host() + ": cannot accept a connection (");
  // The server retries for at least the second slept above, but the failure is logged once and not
  // at each try.
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("Too many open files); trying again in 100 ms, then less often, up to once every 1 s"),
            std::string::npos)
      << said[0];
}

TEST(HostileClients, ARequestIsJudgedByItsHeadersBeforeAByteOfItsBodyIsRead) {
  Served served;
  const std::string host = served.host();
  struct Case {
    // Ends after its last header line; the blank line that completes the headers is added when it
    // is sent.
    std::string head;  // no body follows, whatever it announces
    const char* status;
    // If false, the test does not check what becomes of the connection.
    bool closes;
  };
  // Announces a body of 50,000,000 bytes that is never sent, so a server waiting for it before
  // judging the host or the origin would not give the expected answer.
  const std::string upload =
      "POST /microphone HTTP/1.1\r\nContent-Type: application/octet-stream\r\nContent-Length: 50000000\r\n";
  // The expected status also shows which check comes first. The same announced 50,000,000 bytes
  // give 413 on GET / but 405 on POST /, so the method is judged before the size. The request for
  // /ws is a full WebSocket handshake apart from its five announced bytes, and these alone get it
  // refused.
  const Case cases[] = {
      {upload + "Host: example.com:" + served.port() + "\r\n", "403", true},
      {upload + "Host: " + host + "\r\nOrigin: http://example.com\r\n", "403", true},
      {"POST /microphone HTTP/1.1\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000000\r\nHost: " +
           host + "\r\n",
       "413", true},
      {"GET / HTTP/1.1\r\nContent-Length: 50000000\r\nHost: " + host + "\r\n", "413", true},
      {"GET /ws HTTP/1.1\r\nContent-Length: 5\r\nHost: " + host + "\r\nOrigin: http://" + host +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n",
       "413", true},
      {"POST / HTTP/1.1\r\nContent-Length: 50000000\r\nHost: " + host + "\r\n", "405", true},
      {"GET / HTTP/1.1\r\nHost: " + host + "\r\nHost: " + host + "\r\n", "400", true},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:99999\r\n", "400", false},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:0\r\n", "400", false},
      {"GET / HTTP/1.1\r\n", "400", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    RawClient client(served.endpoint());
    ASSERT_TRUE(client.send(c.head + "\r\n"));
    const std::string answer = client.answer();
    EXPECT_TRUE(answer.starts_with(std::string("HTTP/1.1 ") + c.status + " ")) << answer;
    if (c.closes) {
      EXPECT_TRUE(client.closed_by_server());
    }
  }
}

TEST(HostileClients, IdleAndHalfOpenConnectionsAreClosedAfterTheirTimeouts) {
  // Three different lengths, so that a connection closed by a shorter timer than its own fails the
  // check of the elapsed time.
  const WebServer::Timeouts timeouts{200ms, 400ms, 600ms};
  Served served("127.0.0.1", timeouts);
  // Lacks the blank line that ends the headers: sent alone it is a request left unfinished, and
  // with one more line end it is complete.
  const std::string get_root = "GET / HTTP/1.1\r\nHost: " + served.host() + "\r\n";
  struct Case {
    const char* what;
    std::function<void(RawClient&)> act;  // then nothing more comes from the client
    std::chrono::milliseconds after;
  };
  const Case cases[] = {
      {"sends nothing", [](RawClient&) {}, timeouts.request_headers},
      {"sends half its headers", [&](RawClient& c) { ASSERT_TRUE(c.send(get_root)); }, timeouts.request_headers},
      {"kept alive after an answer",
       [&](RawClient& c) {
         ASSERT_TRUE(c.send(get_root + "\r\n"));
         ASSERT_TRUE(c.answer().starts_with("HTTP/1.1 200 "));
       },
       timeouts.keep_alive},
      {"a page that answers no ping", [&](RawClient& c) { ASSERT_TRUE(c.open_page(served.host())); },
       timeouts.page_silent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto since = std::chrono::steady_clock::now();  // before the server can start its clock
    RawClient client(served.endpoint());
    c.act(client);
    EXPECT_TRUE(client.closed_by_server());
    // Only closing too early is caught here; the time is a lower bound, so a slow machine does not
    // fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - since, c.after);
  }
  // Only the last of the four clients became a page, so only one is counted as having left.
  EXPECT_TRUE(served.until([&] { return served.left == 1; }));
  // Two of the cases run into the header timeout, but just one line about it is expected.
  EXPECT_EQ(served.lines_with("did not send its request's headers within 200 ms; connection closed").size(), 1u);
}

TEST(HostileClients, PagesThatTakeNothingAreDisconnectedAtTheirOwnBoundOrAtTheBoundOfAll) {
  struct Case {
    int pages;
    const char* said;
  };
  // With nine pages the common bound is reached first: 32 MB shared by nine is about 3.6 MB each,
  // still under the 4 MB that a single page may fall behind.
  const Case cases[] = {
      {1, "fell more than 4 MB behind the board; disconnected"},
      {9, "fell furthest behind the board while the pages together fell more than 32 MB behind; disconnected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    Served served;
    std::vector<std::unique_ptr<RawClient>> pages;
    for (int i = 0; i < c.pages; ++i) {
      pages.push_back(std::make_unique<RawClient>(served.endpoint(), 4096));
      ASSERT_TRUE(pages.back()->open_page(served.host()));
    }
    // All pages must have joined before anything is published, so that each falls behind from the
    // first message on.
    ASSERT_TRUE(served.until([&] { return served.joined == c.pages; }));
    const std::string uart = "\x03" + std::string(64 << 10, 'u');
    // Each round publishes about 80 KB, so 100 rounds come to nearly 8 MB per page, well past the
    // 4 MB bound even after the sockets' buffers have taken some of it.
    for (int i = 0; i < 100; ++i) {
      served.server.publish(WebServer::Channel::Uart, uart, true);
      served.server.publish(WebServer::Channel::Audio, std::string(16 << 10, 'a'), true);
    }
    EXPECT_TRUE(served.until([&] { return served.left == c.pages; }));
    // One such line is enough: once some of the nine pages are gone, the others may be
    // disconnected for either reason.
    EXPECT_FALSE(served.lines_with(c.said).empty());
  }
}

}  // namespace
