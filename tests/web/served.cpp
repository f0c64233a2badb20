// Beast's clients of the board's server (served.h): its templates compiled once, here.
#include "tests/web/served.h"

#include <utility>  // before Asio, whose headers use std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace webtest {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// make_address throws if the text is not a numeric address; no name is looked up here.
tcp::endpoint endpoint(const Endpoint& at) { return {net::ip::make_address(at.address()), at.port()}; }

}  // namespace

std::pair<int, std::string> get(const Endpoint& to, const std::string& host) {
  // Connect, write and read are chained, each started by the handler of the one before. The
  // handlers hold these locals by reference, which works because io.run() returns only once the
  // chain has ended.
  const tcp::endpoint at = endpoint(to);
  net::io_context io;
  beast::tcp_stream stream(io);
  // Set once and not renewed, so the one limit covers connecting, writing and reading together.
  stream.expires_after(kLimit);
  http::request<http::empty_body> request{http::verb::get, "/", 11};
  request.set(http::field::host, host);
  http::response<http::string_body> response;
  beast::flat_buffer buffer;
  beast::error_code failed;
  stream.async_connect(at, [&](beast::error_code ec) {
    // Assigns and tests at once: an error is kept for the caller, and as nothing further is
    // started, io.run() runs out of work.
    if ((failed = ec)) return;
    http::async_write(stream, request, [&](beast::error_code ec, std::size_t) {
      if ((failed = ec)) return;
      http::async_read(stream, buffer, response, [&](beast::error_code ec, std::size_t) { failed = ec; });
    });
  });
  io.run();
  // Status 0, which no HTTP answer has, marks a failed exchange, with the error's text in place of
  // the body.
  if (failed) return {0, failed.message()};
  return {response.result_int(), response.body()};
}

std::string first_message(const Endpoint& to, const std::string& host) {
  const tcp::endpoint at = endpoint(to);
  net::io_context io;
  websocket::stream<beast::tcp_stream> ws(io);
  beast::get_lowest_layer(ws).expires_after(kLimit);
  websocket::stream_base::timeout timeout{kLimit, kLimit, false};
  ws.set_option(timeout);
  // Runs on the upgrade request before it is sent, giving it the Origin of a page served by `host`
  // itself.
  ws.set_option(websocket::stream_base::decorator(
      [&](websocket::request_type& r) { r.set(http::field::origin, "http://" + host); }));
  beast::flat_buffer buffer;
  beast::error_code failed;
  bool read = false;  // the WebSocket's timer keeps the context busy past the message
  beast::get_lowest_layer(ws).async_connect(at, [&](beast::error_code ec) {
    if ((failed = ec)) return;
    ws.async_handshake(host, "/ws", [&](beast::error_code ec) {
      if ((failed = ec)) return;
      // From here the WebSocket's own timeouts apply; Beast wants the TCP stream's timer off so
      // that the two do not interfere.
      beast::get_lowest_layer(ws).expires_never();
      ws.async_read(buffer, [&](beast::error_code ec, std::size_t) {
        failed = ec;
        read = true;
      });
    });
  });
  // Runs one handler at a time so that it can stop as soon as there is a message or an error.
  while (!read && !failed && io.run_one()) {
  }
  return failed ? "failed: " + failed.message() : beast::buffers_to_string(buffer.data());
}

}  // namespace webtest
