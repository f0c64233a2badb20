// A page's WebSocket on the board page's server: its class, whose parts are compiled
// apart (page_session.cpp: the handshake and the pages joining and leaving;
// page_traffic.cpp: the messages in and out). Internal to sim/web.
#pragma once
#include "sim/web/server_parts.h"  // first: Asio before the standard headers

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>

namespace sim::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

// One page's WebSocket: messages in, to the handler; published messages out, in order,
// one write at a time.
class PageSession : public std::enable_shared_from_this<PageSession> {
 public:
  PageSession(tcp::socket socket, WebServer::Impl& server, std::unique_ptr<Connection> connection)
      : ws_(std::move(socket)), server_(server), connection_(std::move(connection)) {}
  ~PageSession() { server_.queued_all -= queued_; }

  void accept(const Request& request);

  void send(const Message& m) {
    if (closing_) return;
    if (m->channel == Channel::Screen || m->channel == Channel::Status)
      for (std::size_t i = first_view_; i < queue_.size(); ++i)
        if (queue_[i]->channel == m->channel) {
          release(cost(*queue_[i]));
          take(cost(*m));
          queue_[i] = m;
          return;
        }
    if (m->channel == Channel::Audio && queued_ > WebServer::kBacklog) return;
    if (!server_.make_room(*this, cost(*m))) return;
    take(cost(*m));
    queue_.push_back(m);
    if (!writing_) write();
  }

  void close() {
    if (closing_) return;
    closing_ = true;
    for (const Message& m : queue_) release(cost(*m));
    queue_.clear();
    first_view_ = 0;
    release(std::exchange(refusal_cost_, 0));
    refusals_ = 0;
    beast::get_lowest_layer(ws_).close();
  }

  // What is queued so far goes out as it is: none of it is replaced by newer messages.
  void keep_queued() { first_view_ = queue_.size(); }

  std::size_t queued() const { return queued_; }
  bool closing() const { return closing_; }
  Connection& connection() { return *connection_; }
  std::uint64_t id = 0;

 private:
  void on_accept(beast::error_code ec);
  void read();
  void on_read(beast::error_code ec, std::size_t);

  // The page is told why, at once if nothing is being written to it; otherwise the answer
  // waits, and merges the refusals that follow until it goes out.
  void refused(const std::string& why);

  void write();
  void on_write(beast::error_code ec, std::size_t);

  void take(std::size_t bytes) {
    queued_ += bytes;
    server_.queued_all += bytes;
  }
  void release(std::size_t bytes) {
    queued_ -= bytes;
    server_.queued_all -= bytes;
  }

  websocket::stream<beast::tcp_stream> ws_;
  WebServer::Impl& server_;
  std::unique_ptr<Connection> connection_;
  beast::flat_buffer buffer_;
  Message writing_;             // the message being written, if any
  std::deque<Message> queue_;   // what waits, in order
  std::size_t queued_ = 0;      // the cost of writing_, queue_ and the waiting answer to refusals
  std::size_t first_view_ = 0;  // how many of queue_'s first messages no newer one may replace
  std::string refusal_;         // the last refused message's reason, while refusals_
  std::size_t refusals_ = 0, refusal_cost_ = 0;
  bool closing_ = false;
};

}  // namespace sim::web
