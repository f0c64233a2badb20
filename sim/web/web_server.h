// The board page's server: HTTP and WebSocket on one port (Boost.Beast on one Asio
// thread of its own). It serves the page's files, the panel's screenshot and the
// microphone's uploads, and keeps every connected page up to date with what is
// published. It knows nothing of the board: what a message or an upload means is for
// its handlers to say.
//
// Published messages go to every page connected. A page that connects is first sent
// a "hello", then what it missed: UART0's text so far (the last kUartKept bytes) and the
// latest message of each kept channel; all of these go out, its first view of the board.
// Nothing a page does (slowness, a dropped connection) holds up the publisher: a newer
// screen or status replaces one still waiting to go out, sound is dropped for a page
// that has fallen kBacklog bytes behind, and a page that falls kCutOff bytes behind is
// disconnected.
//
// Refused and logged on standard error: a request that names another host, a WebSocket
// upgrade or upload from another origin, a message longer than kMaxMessage or in
// binary, a message or upload that its handler refuses; the page is told why.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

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
  static constexpr std::size_t kBacklog = 4u << 20;
  static constexpr std::size_t kCutOff = 64u << 20;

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
  };

  // Listens on `address` and `port` (0: any free one). The address is an IP address or a
  // name of this machine ("localhost"): of the addresses a name stands for, the IPv4
  // loopback is taken first, then another loopback, then the first. Throws
  // std::runtime_error naming the address when it cannot.
  WebServer(const std::string& address, int port, std::span<const PageFile> files, Handlers handlers);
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
