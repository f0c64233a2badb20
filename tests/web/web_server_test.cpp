// The board's server listening on an address or a name: the page is served, and its
// WebSocket taken, under each host a browser then names.
#include "sim/web/web_server.h"

#include <utility>  // before Asio, whose headers use std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;
using sim::web::WebServer;

constexpr std::uint8_t kPage[] = {'<', 'p', '>', 'b', 'o', 'a', 'r', 'd'};
const sim::web::PageFile kFiles[] = {{"/index.html", kPage}};
constexpr auto kLimit = 30s;  // a bound on each exchange, never reached when the server answers

struct Served {
  std::atomic<int> joined = 0;
  WebServer server;

  explicit Served(const std::string& address) : server(address, 0, kFiles, handlers()) {}

  WebServer::Handlers handlers() {
    WebServer::Handlers h;
    h.message = [](std::uint64_t, std::string_view) { return std::nullopt; };
    h.joined = [this](std::uint64_t) { ++joined; };
    h.left = [](std::uint64_t) {};
    h.screenshot_png = [] { return std::string(); };
    h.microphone = [](const std::string&, const std::string&) { return std::nullopt; };
    return h;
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
};

// The status and body of GET / naming `host`.
std::pair<int, std::string> get(const tcp::endpoint& at, const std::string& host) {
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
std::string first_message(const tcp::endpoint& at, const std::string& host) {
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

TEST(WebServer, ListensOnAnAddressOrANameAndTakesTheHostsABrowserNames) {
  struct Case {
    const char* listen;
    const char* url_host;  // the address the printed url names
    std::vector<std::string> hosts;
  };
  const Case cases[] = {
      {"localhost", "127.0.0.1", {"localhost", "127.0.0.1"}},
      {"LocalHost", "127.0.0.1", {"localhost"}},
      {"127.0.0.1", "127.0.0.1", {"127.0.0.1", "localhost"}},
      {"::1", "[::1]", {"[::1]", "localhost"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listen);
    Served served(c.listen);
    EXPECT_EQ(served.server.url(), std::string("http://") + c.url_host + ":" + served.port() + "/");
    for (const std::string& host : c.hosts) {
      const std::string named = host + ":" + served.port();
      EXPECT_EQ(get(served.endpoint(), named), (std::pair<int, std::string>{200, "<p>board"})) << named;
      EXPECT_EQ(first_message(served.endpoint(), named), R"({"type":"hello"})") << named;
    }
    EXPECT_EQ(served.joined, static_cast<int>(c.hosts.size()));
  }
}

TEST(WebServer, ANameThatIsNoAddressOfThisMachineIsRefusedWithTheOption) {
  try {
    WebServer server("nosuch.invalid", 0, kFiles, {});
    ADD_FAILURE() << "listened on " << server.url();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("--web-listen nosuch.invalid: neither an IP address nor a name", 0), 0u)
        << e.what();
  }
}

}  // namespace
