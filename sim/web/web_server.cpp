#include "sim/web/web_server.h"

#include <utility>  // before Asio, whose headers use std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <stdexcept>
#include <thread>

#include "sim/web/board_messages.h"
#include "sim/web/request_checks.h"

namespace sim::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Channel = WebServer::Channel;

namespace {

struct Outgoing {
  Channel channel;
  std::string payload;
  bool binary;
};
using Message = std::shared_ptr<const Outgoing>;

Message make_message(Channel channel, std::string payload, bool binary) {
  return std::make_shared<const Outgoing>(Outgoing{channel, std::move(payload), binary});
}

void log(const std::string& peer, const std::string& what) {
  std::fprintf(stderr, "s3cev40-sim: page at %s: %s\n", peer.c_str(), what.c_str());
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
  net::io_context io{1};
  tcp::acceptor acceptor{io};
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> files;
  Handlers handlers;
  std::string url;
  // Touched on the server's thread only.
  std::map<std::uint64_t, std::shared_ptr<PageSession>> pages;
  std::map<Channel, Message> kept;
  std::string uart_kept;
  std::uint64_t next_page = 1;
  std::thread thread;

  void accept();
  void join(const std::shared_ptr<PageSession>& page);
  void leave(std::uint64_t id);
  void publish(const Message& m);
};

// One page's WebSocket: messages in, to the handler; published messages out, in order,
// one write at a time.
class PageSession : public std::enable_shared_from_this<PageSession> {
 public:
  PageSession(tcp::socket socket, WebServer::Impl& server, std::string peer)
      : ws_(std::move(socket)), server_(server), peer_(std::move(peer)) {}

  void accept(http::request<http::string_body> request) {
    auto timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeout.idle_timeout = std::chrono::seconds(60);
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
      for (std::size_t i = std::max<std::size_t>(writing_ ? 1 : 0, first_view_); i < queue_.size(); ++i)
        if (queue_[i]->channel == m->channel) {
          queued_ = queued_ - queue_[i]->payload.size() + m->payload.size();
          queue_[i] = m;
          return;
        }
    if (m->channel == Channel::Audio && queued_ > WebServer::kBacklog) return;
    if (queued_ > WebServer::kCutOff) {
      log(peer_, "fell too far behind the board; disconnected");
      close();
      return;
    }
    queue_.push_back(m);
    queued_ += m->payload.size();
    if (!writing_) write();
  }

  void close() {
    closing_ = true;
    beast::get_lowest_layer(ws_).close();
  }

  // What is queued so far goes out as it is: none of it is replaced by newer messages.
  void keep_queued() { first_view_ = queue_.size(); }

  const std::string& peer() const { return peer_; }
  std::uint64_t id = 0;

 private:
  void on_accept(beast::error_code ec) {
    if (ec) {
      log(peer_, "a WebSocket handshake failed: " + ec.message());
      return;
    }
    server_.join(shared_from_this());
    read();
  }

  void read() { ws_.async_read(buffer_, beast::bind_front_handler(&PageSession::on_read, shared_from_this())); }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec) {
      if (ec == websocket::error::message_too_big)
        log(peer_,
            "refused a message of more than " + std::to_string(WebServer::kMaxMessage) + " bytes; connection closed");
      server_.leave(id);
      return;
    }
    const bool text = ws_.got_text();
    const std::string data = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    const std::optional<std::string> why =
        text ? server_.handlers.message(id, data)
             : std::optional<std::string>("a binary message (the page sends JSON text)");
    if (why) {
      log(peer_, "refused a message: " + *why);
      send(make_message(Channel::Notice, refused_message(*why), false));
    }
    read();
  }

  void write() {
    writing_ = true;
    ws_.binary(queue_.front()->binary);
    ws_.async_write(net::buffer(queue_.front()->payload),
                    beast::bind_front_handler(&PageSession::on_write, shared_from_this()));
  }

  void on_write(beast::error_code ec, std::size_t) {
    writing_ = false;
    queued_ -= queue_.front()->payload.size();
    queue_.pop_front();
    if (first_view_) --first_view_;
    if (ec) {
      close();
      return;
    }
    if (!queue_.empty()) write();
  }

  websocket::stream<beast::tcp_stream> ws_;
  WebServer::Impl& server_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::deque<Message> queue_;   // the front one is being written while writing_
  std::size_t queued_ = 0;      // bytes in queue_
  std::size_t first_view_ = 0;  // how many of queue_'s first messages no newer one may replace
  bool writing_ = false, closing_ = false;
};

// One HTTP connection: requests answered in turn, until one asks for a WebSocket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, WebServer::Impl& server)
      : stream_(std::move(socket)), server_(server), peer_(peer_of(stream_.socket())) {}

  void read() {
    parser_.emplace();
    parser_->body_limit(WebServer::kMaxUpload);
    stream_.expires_after(std::chrono::seconds(60));
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::on_read, shared_from_this()));
  }

 private:
  using Response = http::response<http::string_body>;

  void on_read(beast::error_code ec, std::size_t) {
    if (ec == http::error::body_limit) {
      refuse(http::status::payload_too_large,
             "an upload of more than " + std::to_string(WebServer::kMaxUpload >> 20) + " MB", false);
      return;
    }
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::connection_reset) {
      close();
      return;
    }
    if (ec) {
      refuse(http::status::bad_request, "a request that is not HTTP: " + ec.message(), false);
      return;
    }
    http::request<http::string_body> request = parser_->release();
    const std::string host(view(request[http::field::host]));
    if (auto why = refuse_host(host)) {
      refuse(http::status::forbidden, *why, request.keep_alive());
      return;
    }
    if (websocket::is_upgrade(request)) {
      if (request.target() != "/ws") {
        refuse(http::status::not_found, "a WebSocket upgrade for " + std::string(view(request.target())), false);
      } else if (auto why = refuse_origin(host, view(request[http::field::origin]), true)) {
        refuse(http::status::forbidden, "a WebSocket upgrade: " + *why, false);
      } else {
        stream_.expires_never();
        std::make_shared<PageSession>(stream_.release_socket(), server_, peer_)->accept(std::move(request));
      }
      return;
    }
    answer(request, host);
  }

  void answer(const http::request<http::string_body>& request, const std::string& host) {
    const std::string_view target = view(request.target());
    const std::string_view path = target.substr(0, target.find('?'));
    const bool keep_alive = request.keep_alive();
    if (path == "/microphone") {
      if (request.method() != http::verb::post) {
        refuse(http::status::method_not_allowed, "/microphone takes a POST", keep_alive);
      } else if (auto why = refuse_origin(host, view(request[http::field::origin]), false)) {
        refuse(http::status::forbidden, "an upload: " + *why, keep_alive);
      } else if (request[http::field::content_type] != "application/octet-stream") {
        refuse(http::status::unsupported_media_type, "an upload that is not application/octet-stream", keep_alive);
      } else if (auto why = server_.handlers.microphone(url_decoded(view(request["X-File-Name"])), request.body())) {
        refuse(http::status::bad_request, "a sound for the microphone: " + *why, keep_alive);
      } else {
        reply(plain(http::status::ok, "the microphone hears it", keep_alive));
      }
      return;
    }
    if (request.method() != http::verb::get) {
      refuse(http::status::method_not_allowed, std::string(view(request.method_string())) + " " + std::string(path),
             keep_alive);
      return;
    }
    Response r{http::status::ok, 11};
    if (path == "/screenshot.png") {
      r.body() = server_.handlers.screenshot_png();
      r.set(http::field::content_disposition, "attachment; filename=\"s3cev40-panel.png\"");
    } else if (auto f = server_.files.find(path == "/" ? "/index.html" : path); f != server_.files.end()) {
      r.body().assign(f->second.begin(), f->second.end());
    } else {
      reply(plain(http::status::not_found, "nothing at " + std::string(path), keep_alive));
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
    log(peer_, "refused " + why);
    reply(plain(status, "refused " + why, keep_alive));
  }

  void reply(Response r) {
    r.set(http::field::server, "s3cev40-sim");
    if (!r.has_content_length()) r.prepare_payload();
    auto shared = std::make_shared<Response>(std::move(r));
    http::async_write(stream_, *shared, [self = shared_from_this(), shared](beast::error_code ec, std::size_t) {
      if (ec || shared->need_eof())
        self->close();
      else
        self->read();
    });
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream stream_;
  WebServer::Impl& server_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

void WebServer::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (!ec) std::make_shared<HttpSession>(std::move(socket), *this)->read();
    accept();
  });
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
    : impl_(std::make_shared<Impl>()) {
  Impl& s = *impl_;
  s.handlers = std::move(handlers);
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
