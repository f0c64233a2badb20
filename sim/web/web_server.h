// The board page's server: HTTP and WebSocket on one port (Boost.Beast on one Asio
// thread of its own). It serves the page's files, the panel's screenshot, the board's
// snapshot (GET /snapshot, a download) and the uploads of a sound for the microphone
// (POST /microphone) and of a snapshot to load (POST /snapshot), and keeps every connected page up to date with what is
// published. It knows nothing of the board: what a message or an upload means is for
// its handlers to say.
//
// Published messages go to every page connected. A page that connects is first sent
// a "hello", then what it missed: UART0's text so far (the last kUartKept bytes) and the
// latest message of each kept channel; all of these go out, its first view of the board.
// Nothing a page does (slowness, a dropped connection) holds up the publisher: a newer
// screen or status replaces one still waiting to go out, sound is dropped for a page
// that has fallen kBacklog bytes behind, a page that falls kCutOff bytes behind is
// disconnected, and so is the page furthest behind once all of them together are
// kCutOffAll behind. What waits is counted at its cost: its bytes and kMessageCost for
// holding it. Of the answers to a page's refused messages at most one waits: the next
// refusals are merged into it, and a page with more than kRefusalsWaiting of them merged
// (it sends and does not read) is disconnected.
//
// At most kMaxConnections connections are open at once, pages and other HTTP requests
// together; one more is answered 503 and closed. A connection is closed when it has not
// sent its request's headers in Timeouts::request_headers, sends no next request in
// Timeouts::keep_alive, or, a WebSocket, has sent nothing (not even the answer to a ping)
// for Timeouts::page_silent. Should accepting a connection fail (no descriptor left), the
// server tries again after 100 ms, waiting twice as long each time up to 1 s.
//
// Refused: a request that names its host more than once or no host and port (400), that
// names another host (403), a WebSocket upgrade or upload from another origin (403), a
// body on any request but an upload, an upload of more than kMaxUpload (413; all of it
// judged by the request's headers, before a byte of its body is read), a message longer
// than kMaxMessage or in binary, a message or upload that its handler refuses; the page
// is told why. Refusals and notices go to the server's log (serverlog::ServerLog: the
// first of each kind from each connection, then counts).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace sim::web {

struct PageFile {
  const char* path;  // "/board.js"
  std::span<const std::uint8_t> bytes;
};

class WebServer {
 public:
  static constexpr std::size_t kMaxMessage = 4096;
  static constexpr std::size_t kMaxUpload = 64u << 20;
  static constexpr std::size_t kUartKept = 64u << 10;
  static constexpr std::size_t kBacklog = 1u << 20;
  static constexpr std::size_t kCutOff = 4u << 20;
  static constexpr std::size_t kCutOffAll = 32u << 20;
  static constexpr std::size_t kMessageCost = 96;  // its holder, the holder's count and its place in a queue
  static constexpr std::size_t kRefusalsWaiting = 1000;
  static constexpr std::size_t kMaxConnections = 32;

  struct Timeouts {
    std::chrono::milliseconds request_headers{10'000};  // from the connection or the request's first byte
    std::chrono::milliseconds keep_alive{30'000};       // from one answer to the next request
    std::chrono::milliseconds page_silent{30'000};      // a WebSocket is pinged halfway through
  };

  struct Download {
    std::string name;  // the file name the browser saves it under
    std::string bytes;
  };

  // Screen, Status and Microphone are kept for pages that connect later; Uart is kept as
  // a history; Audio and Notice are not kept.
  enum class Channel { Screen, Status, Microphone, Uart, Audio, Notice };

  struct Handlers {
    // A text message from page `page`: the reason it is refused, or nothing.
    std::function<std::optional<std::string>(std::uint64_t page, std::string_view text)> message;
    std::function<void(std::uint64_t page)> joined;  // a page connected
    std::function<void(std::uint64_t page)> left;    // a page's connection ended
    std::function<std::string()> screenshot_png;
    // An upload for the microphone: the reason it is refused, or nothing.
    std::function<std::optional<std::string>(const std::string& name, const std::string& bytes)> microphone;
    // GET /snapshot: the file to download, or why there is none (answered 503).
    std::function<std::variant<Download, std::string>()> snapshot;
    // An upload of a snapshot to load: the reason it is refused, or nothing.
    std::function<std::optional<std::string>(const std::string& name, const std::string& bytes)> load_snapshot;
    // Where the log's lines go; standard error if empty.
    std::function<void(const std::string& line)> log;
  };

  // Listens on `address` and `port` (0: any free one). The address is an IP address or a
  // name of this machine ("localhost"): of the addresses a name stands for, the IPv4
  // loopback is taken first, then another loopback, then the first. Throws
  // std::runtime_error naming the address when it cannot.
  WebServer(const std::string& address, int port, std::span<const PageFile> files, Handlers handlers);
  WebServer(const std::string& address, int port, std::span<const PageFile> files, Handlers handlers,
            Timeouts timeouts);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // The address to open in a browser.
  std::string url() const;
  // From any thread.
  void publish(Channel channel, std::string payload, bool binary);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace sim::web
