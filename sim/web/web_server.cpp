#include "sim/web/web_server.h"

#include <utility>  // before Asio, whose headers use std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "lib/server_log.h"
#include "sim/web/board_messages.h"
#include "sim/web/request_checks.h"

namespace sim::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Channel = WebServer::Channel;
using namespace std::chrono_literals;

namespace {

constexpr auto kUploadTime = 60s;      // for an upload's body, once its headers are in
constexpr auto kLinger = 2s;           // what a client still sends after its answer is read and dropped
constexpr std::size_t kMaxKinds = 16;  // kinds of log line per connection; past that one for the rest
constexpr std::size_t kChunk = 16384;  // read at once between requests and while lingering

struct Outgoing {
  Channel channel;
  std::string payload;
  bool binary;
};
using Message = std::shared_ptr<const Outgoing>;

// The holder's count and destroyer beside it, and a queue's pointer to it.
static_assert(sizeof(Outgoing) + 2 * sizeof(void*) + sizeof(Message) <= WebServer::kMessageCost);

Message make_message(Channel channel, std::string payload, bool binary) {
  return std::make_shared<const Outgoing>(Outgoing{channel, std::move(payload), binary});
}

std::size_t cost(const Outgoing& m) { return m.payload.size() + WebServer::kMessageCost; }

std::string seconds(std::chrono::milliseconds t) {
  const auto ms = t.count();
  return ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " s";
}

std::string endpoint_text(const tcp::endpoint& e) {
  const std::string a = e.address().to_string();
  return (e.address().is_v6() ? "[" + a + "]" : a) + ":" + std::to_string(e.port());
}

std::string peer_of(const tcp::socket& s) {
  beast::error_code ec;
  const tcp::endpoint e = s.remote_endpoint(ec);
  return ec ? std::string("an unknown address") : endpoint_text(e);
}

const char* content_type(std::string_view path) {
  if (path.ends_with(".html")) return "text/html; charset=utf-8";
  if (path.ends_with(".css")) return "text/css; charset=utf-8";
  if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (path.ends_with(".png")) return "image/png";
  return "application/octet-stream";
}

// Beast's strings of this Boost version are Boost's own string_view.
std::string_view view(beast::string_view s) { return {s.data(), s.size()}; }

// %XX escapes, as the page's encodeURIComponent writes them.
std::string url_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The address to listen on for `name`, an IP address or a name of this machine.
net::ip::address listen_address(const std::string& name) {
  beast::error_code ec;
  const net::ip::address ip = net::ip::make_address(name, ec);
  if (!ec) return ip;
  // No flags: with AI_ADDRCONFIG a machine without IPv6 outside its loopback would not be
  // given the IPv6 loopback.
  tcp::resolver resolver(net::system_executor{});
  const auto found = resolver.resolve(name, "", tcp::resolver::flags{}, ec);
  if (ec || found.empty())
    throw std::runtime_error("--web-listen " + name + ": neither an IP address nor a name this machine knows: " +
                             (ec ? ec.message() : "it has no address"));
  auto rank = [](const tcp::endpoint& e) { return e.address().is_loopback() ? (e.address().is_v4() ? 0 : 1) : 2; };
  return std::min_element(found.begin(), found.end(),
                          [&](const auto& x, const auto& y) { return rank(x.endpoint()) < rank(y.endpoint()); })
      ->endpoint()
      .address();
}

}  // namespace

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

// One page's WebSocket: messages in, to the handler; published messages out, in order,
// one write at a time.
class PageSession : public std::enable_shared_from_this<PageSession> {
 public:
  PageSession(tcp::socket socket, WebServer::Impl& server, std::unique_ptr<Connection> connection)
      : ws_(std::move(socket)), server_(server), connection_(std::move(connection)) {}
  ~PageSession() { server_.queued_all -= queued_; }

  void accept(const http::request<http::empty_body>& request) {
    websocket::stream_base::timeout timeout;
    timeout.handshake_timeout = server_.timeouts.request_headers;
    timeout.idle_timeout = server_.timeouts.page_silent;
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& r) { r.set(http::field::server, "s3cev40-sim"); }));
    ws_.read_message_max(WebServer::kMaxMessage);
    ws_.async_accept(request, beast::bind_front_handler(&PageSession::on_accept, shared_from_this()));
  }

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
  void on_accept(beast::error_code ec) {
    if (ec) {
      connection_->note("a WebSocket handshake failed: " + ec.message());
      return;
    }
    server_.join(shared_from_this());
    read();
  }

  void read() { ws_.async_read(buffer_, beast::bind_front_handler(&PageSession::on_read, shared_from_this())); }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec || closing_) {
      if (ec == websocket::error::message_too_big)
        connection_->note("refused a message of more than " + std::to_string(WebServer::kMaxMessage) +
                          " bytes; connection closed");
      server_.leave(id);
      return;
    }
    const bool text = ws_.got_text();
    const std::string data = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    const std::optional<std::string> why =
        text ? server_.handlers.message(id, data)
             : std::optional<std::string>("a binary message (the page sends JSON text)");
    if (why) refused(*why);
    read();
  }

  // The page is told why, at once if nothing is being written to it; otherwise the answer
  // waits, and merges the refusals that follow until it goes out.
  void refused(const std::string& why) {
    connection_->note("refused a message: " + why);
    if (!writing_) {
      send(make_message(Channel::Notice, refused_message(why), false));
      return;
    }
    release(refusal_cost_);
    refusal_ = why;
    refusal_cost_ = WebServer::kMessageCost + refused_message(why).size() + 64;  // and the count
    take(refusal_cost_);
    if (++refusals_ > WebServer::kRefusalsWaiting) {
      connection_->note("sent more than " + std::to_string(WebServer::kRefusalsWaiting) +
                        " messages that were refused while not reading the answers; disconnected");
      close();
    }
  }

  void write() {
    if (refusals_) {
      release(std::exchange(refusal_cost_, 0));
      const std::string why = refusals_ == 1 ? refusal_
                                             : refusal_ + " (the last of " + std::to_string(refusals_) +
                                                   " messages refused since the previous answer)";
      writing_ = make_message(Channel::Notice, refused_message(why), false);
      take(cost(*writing_));
      refusals_ = 0;
    } else {
      writing_ = queue_.front();
      queue_.pop_front();
      if (first_view_) --first_view_;
    }
    ws_.binary(writing_->binary);
    ws_.async_write(net::buffer(writing_->payload),
                    beast::bind_front_handler(&PageSession::on_write, shared_from_this()));
  }

  void on_write(beast::error_code ec, std::size_t) {
    release(cost(*writing_));
    writing_.reset();
    if (ec) {
      close();
      return;
    }
    if (!closing_ && (refusals_ || !queue_.empty())) write();
  }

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

// One HTTP connection: requests answered in turn, until one asks for a WebSocket. Each
// request is judged by its headers before any of its body is read.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // Without a connection the server is full: this one is told so, and closed.
  HttpSession(tcp::socket socket, WebServer::Impl& server, std::unique_ptr<Connection> connection)
      : stream_(std::move(socket)), server_(server), connection_(std::move(connection)), refusing_(!connection_) {
    if (refusing_) ++server_.refusing;
  }
  ~HttpSession() {
    if (refusing_) --server_.refusing;
  }

  void start() {
    if (refusing_) {
      stream_.expires_after(kLinger);
      reply(plain(http::status::service_unavailable,
                  "refused: the board's server has " + std::to_string(WebServer::kMaxConnections) +
                      " connections open already, the most it takes; close a page of it and try again\n",
                  false));
    } else {
      read_header();
    }
  }

 private:
  using Response = http::response<http::string_body>;

  // After an answer, the next request on the same connection.
  void next_request() {
    if (buffer_.size()) {
      read_header();
      return;
    }
    stream_.expires_after(server_.timeouts.keep_alive);
    stream_.async_read_some(buffer_.prepare(kChunk), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) return;  // the client closed it, or it was idle too long
      self->buffer_.commit(n);
      self->read_header();
    });
  }

  void read_header() {
    header_.emplace();
    // Each route has its own limit, applied once the headers are in. (No limit at all,
    // boost::none, would refuse every Content-Length in this Boost.)
    header_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(server_.timeouts.request_headers);  // and for the answer
    http::async_read_header(stream_, buffer_, *header_,
                            beast::bind_front_handler(&HttpSession::on_header, shared_from_this()));
  }

  void on_header(beast::error_code ec, std::size_t) {
    if (ec == beast::error::timeout) {
      // A browser opens connections ahead of its requests; one that sent nothing is no fault.
      if (header_->got_some() || buffer_.size())
        connection_->note("did not send its request's headers within " + seconds(server_.timeouts.request_headers) +
                          "; connection closed");
      return;
    }
    if (ec == http::error::end_of_stream || ec == net::error::connection_reset) {
      close();
      return;
    }
    if (ec) {
      refuse(http::status::bad_request, "a request that is not HTTP: " + ec.message(), false);
      return;
    }
    const http::request<http::empty_body>& request = header_->get();
    // Answered without closing only when there is no body to skip.
    const bool keep_alive = request.keep_alive() && header_->is_done();
    if (const std::size_t hosts = request.count(http::field::host); hosts > 1) {
      refuse(http::status::bad_request, "a request that names its host " + std::to_string(hosts) + " times", false);
      return;
    }
    const std::string host(view(request[http::field::host]));
    if (auto why = refuse_host(host)) {
      refuse(why->malformed ? http::status::bad_request : http::status::forbidden, why->why, keep_alive);
      return;
    }
    const std::string_view target = view(request.target());
    const std::string_view path = target.substr(0, target.find('?'));
    if (websocket::is_upgrade(request)) {
      if (path != "/ws") {
        refuse(http::status::not_found, "a WebSocket upgrade for " + std::string(target.substr(0, 64)), false);
      } else if (auto why = refuse_origin(host, view(request[http::field::origin]), true)) {
        refuse(http::status::forbidden, "a WebSocket upgrade: " + *why, false);
      } else if (!header_->is_done()) {
        refuse(http::status::payload_too_large, "a WebSocket upgrade with a body", false);
      } else {
        stream_.expires_never();
        std::make_shared<PageSession>(stream_.release_socket(), server_, std::move(connection_))->accept(request);
      }
      return;
    }
    if (path == "/microphone") {
      if (request.method() != http::verb::post) {
        refuse(http::status::method_not_allowed, "/microphone takes a POST", keep_alive);
      } else if (auto why = refuse_origin(host, view(request[http::field::origin]), false)) {
        refuse(http::status::forbidden, "an upload: " + *why, keep_alive);
      } else if (request[http::field::content_type] != "application/octet-stream") {
        refuse(http::status::unsupported_media_type, "an upload that is not application/octet-stream", keep_alive);
      } else if (header_->content_length().value_or(0) > WebServer::kMaxUpload) {
        refuse_large_upload();
      } else {
        read_upload();
      }
      return;
    }
    if (request.method() != http::verb::get) {
      refuse(http::status::method_not_allowed,
             std::string(view(request.method_string())) + " " + std::string(path.substr(0, 64)), keep_alive);
      return;
    }
    if (!header_->is_done()) {
      refuse(http::status::payload_too_large, "a body for " + std::string(path.substr(0, 64)) + ", which takes none",
             false);
      return;
    }
    answer(std::string(path), host, keep_alive);
  }

  void read_upload() {
    upload_.emplace(std::move(*header_));
    upload_->body_limit(WebServer::kMaxUpload);
    stream_.expires_after(kUploadTime);
    http::async_read(stream_, buffer_, *upload_,
                     beast::bind_front_handler(&HttpSession::on_upload, shared_from_this()));
  }

  void on_upload(beast::error_code ec, std::size_t) {
    if (ec == http::error::body_limit) {
      refuse_large_upload();
      return;
    }
    if (ec == beast::error::timeout) {
      connection_->note("did not send its upload within " + seconds(kUploadTime) + "; connection closed");
      return;
    }
    if (ec) {
      close();
      return;
    }
    const http::request<http::string_body>& request = upload_->get();
    const bool keep_alive = request.keep_alive();
    if (auto why = server_.handlers.microphone(url_decoded(view(request["X-File-Name"])), request.body()))
      refuse(http::status::bad_request, "a sound for the microphone: " + *why, keep_alive);
    else
      reply(plain(http::status::ok, "the microphone hears it", keep_alive));
  }

  void refuse_large_upload() {
    refuse(http::status::payload_too_large,
           "an upload of more than " + std::to_string(WebServer::kMaxUpload >> 20) + " MB", false);
  }

  void answer(const std::string& path, const std::string& host, bool keep_alive) {
    Response r{http::status::ok, 11};
    if (path == "/screenshot.png") {
      r.body() = server_.handlers.screenshot_png();
      r.set(http::field::content_disposition, "attachment; filename=\"s3cev40-panel.png\"");
    } else if (auto f = server_.files.find(path == "/" ? "/index.html" : path); f != server_.files.end()) {
      r.body().assign(f->second.begin(), f->second.end());
    } else {
      reply(plain(http::status::not_found, "nothing at " + path, keep_alive));
      return;
    }
    r.set(http::field::content_type, content_type(path == "/" ? "/index.html" : path));
    r.set(http::field::cache_control, "no-store");
    r.set("X-Content-Type-Options", "nosniff");
    // 'self' takes the page's WebSocket in today's browsers, ws://HOST in older ones; a
    // source cannot name an IPv6 address.
    const std::string ws_source = host.starts_with('[') ? "" : " ws://" + host;
    r.set("Content-Security-Policy",
          "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
          "connect-src 'self'" +
              ws_source + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    r.keep_alive(keep_alive);
    reply(std::move(r));
  }

  static Response plain(http::status status, std::string text, bool keep_alive) {
    Response r{status, 11};
    r.set(http::field::content_type, "text/plain; charset=utf-8");
    r.body() = std::move(text);
    r.keep_alive(keep_alive);
    return r;
  }

  void refuse(http::status status, const std::string& why, bool keep_alive) {
    connection_->note("refused " + why);
    reply(plain(status, "refused " + why, keep_alive));
  }

  void reply(Response r) {
    r.set(http::field::server, "s3cev40-sim");
    if (!r.has_content_length()) r.prepare_payload();
    auto shared = std::make_shared<Response>(std::move(r));
    http::async_write(stream_, *shared, [self = shared_from_this(), shared](beast::error_code ec, std::size_t) {
      if (ec) return;
      if (shared->need_eof())
        self->linger();
      else
        self->next_request();
    });
  }

  // Closing with bytes unread would reset the connection, and the client could lose the
  // answer: what it still sends is read and dropped until it closes, for kLinger at most.
  void linger() {
    close();
    stream_.expires_after(kLinger);
    drain();
  }
  void drain() {
    stream_.async_read_some(buffer_.prepare(kChunk), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (!ec) self->drain();
    });
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream stream_;
  WebServer::Impl& server_;
  std::unique_ptr<Connection> connection_;
  const bool refusing_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> header_;
  std::optional<http::request_parser<http::string_body>> upload_;
};

void WebServer::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (ec && ec != net::error::connection_aborted) {
      // Out of descriptors, say: the connection waits in the backlog, and trying again at
      // once would spin.
      const std::chrono::milliseconds retry_after = backoff.failed();
      log.note(name, "cannot accept",
               "cannot accept a connection (" + ec.message() + "); trying again in " + seconds(retry_after) +
                   ", then less often, up to once every " + seconds(serverlog::AcceptBackoff::kLast));
      retry.expires_after(retry_after);
      retry.async_wait([this](beast::error_code waited) {
        if (!waited) accept();
      });
      return;
    }
    backoff.succeeded();
    if (!ec) welcome(std::move(socket));
    accept();
  });
}

void WebServer::Impl::welcome(tcp::socket socket) {
  std::string peer = peer_of(socket);
  if (open < kMaxConnections) {
    std::make_shared<HttpSession>(std::move(socket), *this, std::make_unique<Connection>(*this, std::move(peer)))
        ->start();
    return;
  }
  log.note(name, "refused a connection",
           "refused a connection from " + peer + ": " + std::to_string(kMaxConnections) +
               " connections are open already, the most it takes");
  if (refusing < kMaxConnections) std::make_shared<HttpSession>(std::move(socket), *this, nullptr)->start();
}

bool WebServer::Impl::make_room(PageSession& page, std::size_t bytes) {
  if (page.queued() + bytes > kCutOff) {
    page.connection().note("fell more than " + std::to_string(kCutOff >> 20) + " MB behind the board; disconnected");
    page.close();
    return false;
  }
  while (queued_all + bytes > kCutOffAll) {
    PageSession* furthest = &page;
    for (auto& [id, p] : pages)
      if (!p->closing() && p->queued() > furthest->queued()) furthest = p.get();
    furthest->connection().note("fell furthest behind the board while the pages together fell more than " +
                                std::to_string(kCutOffAll >> 20) + " MB behind; disconnected");
    furthest->close();
    if (furthest == &page) return false;
  }
  return true;
}

void WebServer::Impl::join(const std::shared_ptr<PageSession>& page) {
  page->id = next_page++;
  pages[page->id] = page;
  handlers.joined(page->id);  // what it publishes in return comes after what the page missed
  page->send(make_message(Channel::Notice, hello_message(), false));
  if (!uart_kept.empty()) page->send(make_message(Channel::Uart, uart_message(uart_kept), true));
  for (const auto& [channel, m] : kept) page->send(m);
  page->keep_queued();
}

void WebServer::Impl::leave(std::uint64_t id) {
  if (pages.erase(id)) handlers.left(id);
}

void WebServer::Impl::publish(const Message& m) {
  if (m->channel == Channel::Uart) {
    uart_kept.append(m->payload, 1);
    if (uart_kept.size() > kUartKept) uart_kept.erase(0, uart_kept.size() - kUartKept);
  } else if (m->channel == Channel::Screen || m->channel == Channel::Status || m->channel == Channel::Microphone) {
    kept[m->channel] = m;
  }
  for (auto& [id, page] : pages) page->send(m);
}

WebServer::WebServer(const std::string& address, int port, std::span<const PageFile> files, Handlers handlers)
    : WebServer(address, port, files, std::move(handlers), Timeouts{}) {}

WebServer::WebServer(const std::string& address, int port, std::span<const PageFile> files, Handlers handlers,
                     Timeouts timeouts)
    : impl_(std::make_shared<Impl>(std::move(handlers), timeouts)) {
  Impl& s = *impl_;
  for (const PageFile& f : files) s.files.emplace(f.path, f.bytes);
  beast::error_code ec;
  const net::ip::address ip = listen_address(address);
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  auto fail = [&](const char* what) {
    throw std::runtime_error(std::string("--web: cannot ") + what + " on " + endpoint_text(endpoint) + ": " +
                             ec.message());
  };
  if (s.acceptor.open(endpoint.protocol(), ec)) fail("listen");
  s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (s.acceptor.bind(endpoint, ec)) fail("listen");
  if (s.acceptor.listen(net::socket_base::max_listen_connections, ec)) fail("listen");
  tcp::endpoint shown = s.acceptor.local_endpoint();
  if (ip.is_unspecified())
    shown.address(ip.is_v6() ? net::ip::address(net::ip::address_v6::loopback())
                             : net::ip::address(net::ip::address_v4::loopback()));
  s.url = "http://" + endpoint_text(shown) + "/";
  s.name = "web server at " + endpoint_text(shown);
  s.accept();
  s.thread = std::thread([&s] { s.io.run(); });
}

WebServer::~WebServer() {
  impl_->io.stop();
  impl_->thread.join();
  impl_->pages.clear();
}

std::string WebServer::url() const { return impl_->url; }

void WebServer::publish(Channel channel, std::string payload, bool binary) {
  net::post(impl_->io,
            [impl = impl_.get(), m = make_message(channel, std::move(payload), binary)] { impl->publish(m); });
}

}  // namespace sim::web
