// The parts of the board page's server (sim/web/web_server.h) that its files share:
// the server's state, a connection as counted and logged, and how a connection becomes
// an HTTP session or a page's WebSocket. Internal to sim/web.
#pragma once
#include <utility>  // before Asio, whose headers use std::exchange

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "lib/server_log.h"
#include "sim/web/web_server.h"

namespace sim::web {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Channel = WebServer::Channel;
using Request = boost::beast::http::request<boost::beast::http::empty_body>;

inline constexpr std::size_t kMaxKinds = 16;  // kinds of log line per connection; past that one for the rest

struct Outgoing {
  Channel channel;
  std::string payload;
  bool binary;
};
using Message = std::shared_ptr<const Outgoing>;

// The holder's count and destroyer beside it, and a queue's pointer to it.
static_assert(sizeof(Outgoing) + 2 * sizeof(void*) + sizeof(Message) <= WebServer::kMessageCost);

inline Message make_message(Channel channel, std::string payload, bool binary) {
  return std::make_shared<const Outgoing>(Outgoing{channel, std::move(payload), binary});
}

inline std::size_t cost(const Outgoing& m) { return m.payload.size() + WebServer::kMessageCost; }

inline std::string seconds(std::chrono::milliseconds t) {
  const auto ms = t.count();
  return ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " s";
}

class PageSession;

struct WebServer::Impl {
  Impl(Handlers h, Timeouts t) : handlers(std::move(h)), timeouts(t), log("s3cev40-sim:", handlers.log) {}

  Handlers handlers;
  Timeouts timeouts;
  // Before the context: the connections its handlers hold count themselves out and finish
  // their log as the context is destroyed.
  serverlog::ServerLog log;
  std::string name;  // the server in its log: "web server at ADDRESS"
  // Touched on the server's thread only.
  std::size_t open = 0;              // connections counted against kMaxConnections
  std::size_t refusing = 0;          // connections being told the server is full
  std::size_t queued_all = 0;        // the cost of what waits for all pages
  serverlog::AcceptBackoff backoff;  // while accepting fails

  net::io_context io{1};
  tcp::acceptor acceptor{io};
  net::steady_timer retry{io};
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> files;
  std::string url;
  std::map<std::uint64_t, std::shared_ptr<PageSession>> pages;
  std::map<Channel, Message> kept;
  std::string uart_kept;
  std::uint64_t next_page = 1;
  std::thread thread;

  void accept();
  void welcome(tcp::socket socket);
  void join(const std::shared_ptr<PageSession>& page);
  void leave(std::uint64_t id);
  void publish(const Message& m);
  bool make_room(PageSession& page, std::size_t bytes);
};

// A connection counted against kMaxConnections, from its accepting to its closing, and
// what the log says of it.
class Connection {
 public:
  Connection(WebServer::Impl& server, std::string peer)
      : server_(server), peer_(std::move(peer)), client_("page at " + peer_) {
    ++server_.open;
  }
  ~Connection() {
    --server_.open;
    server_.log.done(client_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A line of the log about this connection. Each different line is a kind of its own,
  // up to kMaxKinds of them; the rest are one kind together.
  void note(const std::string& line) {
    const bool known = kinds_.contains(line);
    if (!known && kinds_.size() < kMaxKinds) kinds_.insert(line);
    server_.log.note(client_, known || kinds_.contains(line) ? line : "of other kinds", line);
  }
  const std::string& peer() const { return peer_; }

 private:
  WebServer::Impl& server_;
  std::string peer_, client_;
  std::set<std::string> kinds_;
};

// Answers the requests of a connection just accepted (http_session.cpp) or, without a
// connection, tells it that the server is full and closes it.
void serve_http(tcp::socket socket, WebServer::Impl& server, std::unique_ptr<Connection> connection);
// Takes a connection's upgrade to a page's WebSocket (page_session.cpp).
void open_page(tcp::socket socket, WebServer::Impl& server, std::unique_ptr<Connection> connection,
               const Request& request);

}  // namespace sim::web
