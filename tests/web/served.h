// The board's server started in a test on port 0 with handlers that record what it does,
// and the clients that talk to it: Beast's, as a browser would, and raw sockets, for what
// no browser sends.
#pragma once
#include <utility>  // before Asio, whose headers use std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "sim/frontend/snapshot_file.h"
#include "sim/web/page_messages.h"
#include "sim/web/web_server.h"

namespace webtest {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;
using sim::web::WebServer;

inline constexpr std::uint8_t kPage[] = {'<', 'p', '>', 'b', 'o', 'a', 'r', 'd'};
inline const sim::web::PageFile kFiles[] = {{"/index.html", kPage}};
inline constexpr auto kLimit = 30s;  // a bound on each exchange, never reached when the server answers

// A server whose pages' messages are judged as the board judges them, and whose log,
// joins and leaves the test can wait for.
struct Served {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> log;
  int joined = 0, left = 0;
  std::variant<WebServer::Download, std::string> snapshot = std::string("none taken");  // what GET /snapshot gives
  std::vector<std::string> loaded;  // the names of the snapshots taken by POST /snapshot
  WebServer server;                 // last: it is gone before what its handlers touch

  explicit Served(const std::string& address = "127.0.0.1", WebServer::Timeouts timeouts = {})
      : server(address, 0, kFiles, handlers(), timeouts) {}

  WebServer::Handlers handlers() {
    WebServer::Handlers h;
    h.message = [](std::uint64_t, std::string_view text) -> std::optional<std::string> {
      auto parsed = sim::web::parse_page_message(text);
      if (auto* refusal = std::get_if<sim::web::Refusal>(&parsed)) return refusal->reason;
      return std::nullopt;
    };
    h.joined = [this](std::uint64_t) { count(joined); };
    h.left = [this](std::uint64_t) { count(left); };
    h.screenshot_png = [] { return std::string(); };
    h.microphone = [](const std::string&, const std::string&) { return std::nullopt; };
    h.snapshot = [this]() -> std::variant<WebServer::Download, std::string> {
      const std::lock_guard lock(mutex);
      return snapshot;
    };
    // Read as the board's page reads one; the board would then check it against itself.
    h.load_snapshot = [this](const std::string& name, const std::string& bytes) -> std::optional<std::string> {
      try {
        sim::frontend::decode_snapshot({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, name);
      } catch (const sim::frontend::SnapshotError& e) {
        return e.what();
      }
      const std::lock_guard lock(mutex);
      loaded.push_back(name);
      return std::nullopt;
    };
    h.log = [this](const std::string& line) {
      const std::lock_guard lock(mutex);
      log.push_back(line);
      changed.notify_all();
    };
    return h;
  }
  void count(int& n) {
    const std::lock_guard lock(mutex);
    ++n;
    changed.notify_all();
  }

  // Waits until `done()` holds (under the lock), kLimit at most: whether it does.
  template <class Done>
  bool until(Done done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kLimit, done);
  }
  // The lines of the log that contain `text`.
  std::vector<std::string> lines_with(const std::string& text) {
    const std::lock_guard lock(mutex);
    std::vector<std::string> found;
    for (const std::string& l : log)
      if (l.find(text) != std::string::npos) found.push_back(l);
    return found;
  }

  // "http://HOST:PORT/" into the endpoint it names.
  tcp::endpoint endpoint() const {
    const std::string url = server.url();
    const std::size_t colon = url.rfind(':');
    std::string host = url.substr(7, colon - 7);
    if (host.front() == '[') host = host.substr(1, host.size() - 2);
    return {net::ip::make_address(host), static_cast<unsigned short>(std::stoi(url.substr(colon + 1)))};
  }
  std::string port() const { return std::to_string(endpoint().port()); }
  std::string host() const { return "127.0.0.1:" + port(); }
};

// The status and body of GET / naming `host`.
inline std::pair<int, std::string> get(const tcp::endpoint& at, const std::string& host) {
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(kLimit);
  http::request<http::empty_body> request{http::verb::get, "/", 11};
  request.set(http::field::host, host);
  http::response<http::string_body> response;
  beast::flat_buffer buffer;
  beast::error_code failed;
  stream.async_connect(at, [&](beast::error_code ec) {
    if ((failed = ec)) return;
    http::async_write(stream, request, [&](beast::error_code ec, std::size_t) {
      if ((failed = ec)) return;
      http::async_read(stream, buffer, response, [&](beast::error_code ec, std::size_t) { failed = ec; });
    });
  });
  io.run();
  if (failed) return {0, failed.message()};
  return {response.result_int(), response.body()};
}

// The first message the page's WebSocket gets, opened naming `host`, from a page at
// http://HOST: or what went wrong.
inline std::string first_message(const tcp::endpoint& at, const std::string& host) {
  net::io_context io;
  websocket::stream<beast::tcp_stream> ws(io);
  beast::get_lowest_layer(ws).expires_after(kLimit);
  websocket::stream_base::timeout timeout{kLimit, kLimit, false};
  ws.set_option(timeout);
  ws.set_option(websocket::stream_base::decorator(
      [&](websocket::request_type& r) { r.set(http::field::origin, "http://" + host); }));
  beast::flat_buffer buffer;
  beast::error_code failed;
  bool read = false;  // the WebSocket's timer keeps the context busy past the message
  beast::get_lowest_layer(ws).async_connect(at, [&](beast::error_code ec) {
    if ((failed = ec)) return;
    ws.async_handshake(host, "/ws", [&](beast::error_code ec) {
      if ((failed = ec)) return;
      beast::get_lowest_layer(ws).expires_never();
      ws.async_read(buffer, [&](beast::error_code ec, std::size_t) {
        failed = ec;
        read = true;
      });
    });
  });
  while (!read && !failed && io.run_one()) {
  }
  return failed ? "failed: " + failed.message() : beast::buffers_to_string(buffer.data());
}

// A connection on a plain blocking socket, each send and receive bounded by kLimit.
class RawClient {
 public:
  // `receive_buffer` (bytes, 0 for the system's): a small one makes a client that does not
  // read fall behind at once.
  explicit RawClient(const tcp::endpoint& at, int receive_buffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (receive_buffer) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    const timeval limit{std::chrono::duration_cast<std::chrono::seconds>(kLimit).count(), 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(at.port());
    a.sin_addr.s_addr = htonl(at.address().to_v4().to_uint());
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  // The client's own port, as the server's log names it.
  std::string port() const {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    return std::to_string(ntohs(a.sin_port));
  }
  // All of `bytes`: whether the connection took them.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // What comes until `end` has come (included), the server closes, or kLimit passes.
  std::string receive_until(std::string_view end) {
    while (received_.find(end) == std::string::npos && receive()) {
    }
    const std::size_t at = received_.find(end);
    const std::size_t n = at == std::string::npos ? received_.size() : at + end.size();
    std::string out = received_.substr(0, n);
    received_.erase(0, n);
    return out;
  }
  // An HTTP answer: its head and its body (by its Content-Length).
  std::string answer() {
    std::string head = receive_until("\r\n\r\n");
    const std::size_t at = head.find("Content-Length: ");
    const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
    while (received_.size() < length && receive()) {
    }
    const std::string body = received_.substr(0, length);
    received_.erase(0, body.size());
    return head + body;
  }
  // Whether the server closes the connection (rather than kLimit passing), reading and
  // dropping what comes before.
  bool closed_by_server() {
    while (receive()) received_.clear();
    return closed_;
  }

  // Opens the page's WebSocket naming `host` (not reading past the answer): whether it
  // was taken.
  bool open_page(const std::string& host) {
    return send("GET /ws HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                "Sec-WebSocket-Version: 13\r\n\r\n") &&
           receive_until("\r\n\r\n").starts_with("HTTP/1.1 101 ");
  }
  // A text message as a page sends it (masked, here with a key of zeros).
  static std::string text_frame(std::string_view text) {
    std::string f{'\x81', static_cast<char>(0x80 | text.size()), 0, 0, 0, 0};  // up to 125 bytes
    return f + std::string(text);
  }
  // The payload of the next message from the server (one frame, as the server sends them).
  std::string message() {
    while (received_.size() < 2 && receive()) {
    }
    if (received_.size() < 2) return "";
    std::size_t length = received_[1] & 0x7f, head = 2;
    if (length >= 126) {
      head = length == 126 ? 4 : 10;
      while (received_.size() < head && receive()) {
      }
      length = 0;
      for (std::size_t i = 2; i < head && i < received_.size(); ++i)
        length = length << 8 | static_cast<unsigned char>(received_[i]);
    }
    while (received_.size() < head + length && receive()) {
    }
    std::string out = received_.substr(std::min(head, received_.size()), length);
    received_.erase(0, head + length);
    return out;
  }

 private:
  bool receive() {
    char chunk[16384];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      closed_ = n == 0 || errno == ECONNRESET;
      return false;
    }
    received_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  bool connected_ = false, closed_ = false;
  std::string received_;
};

}  // namespace webtest
