#include "sim/web/server_parts.h"  // first: Asio before the standard headers

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <limits>
#include <optional>

#include "sim/web/request_checks.h"

namespace sim::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;

namespace {

constexpr auto kUploadTime = 60s;      // for an upload's body, once its headers are in
constexpr auto kLinger = 2s;           // what a client still sends after its answer is read and dropped
constexpr std::size_t kChunk = 16384;  // read at once between requests and while lingering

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

}  // namespace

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
        open_page(stream_.release_socket(), server_, std::move(connection_), request);
      }
      return;
    }
    if (path == "/microphone" || (path == "/snapshot" && request.method() == http::verb::post)) {
      upload_for_ = path == "/microphone" ? Upload::Microphone : Upload::Snapshot;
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
    const std::string name = url_decoded(view(request["X-File-Name"]));
    if (upload_for_ == Upload::Snapshot) {
      if (auto why = server_.handlers.load_snapshot(name, request.body()))
        refuse(http::status::bad_request, "a snapshot: " + *why, keep_alive);
      else
        reply(plain(http::status::ok, "the board is back at the snapshot", keep_alive));
    } else if (auto why = server_.handlers.microphone(name, request.body())) {
      refuse(http::status::bad_request, "a sound for the microphone: " + *why, keep_alive);
    } else {
      reply(plain(http::status::ok, "the microphone hears it", keep_alive));
    }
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
    } else if (path == "/snapshot") {
      // Taken by the board between two slices of its run: this thread waits for it.
      auto taken = server_.handlers.snapshot();
      if (const auto* why = std::get_if<std::string>(&taken)) {
        reply(plain(http::status::service_unavailable, "no snapshot: " + *why, keep_alive));
        return;
      }
      auto& file = std::get<WebServer::Download>(taken);
      r.body() = std::move(file.bytes);
      r.set(http::field::content_disposition, "attachment; filename=\"" + file.name + "\"");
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
  enum class Upload { Microphone, Snapshot } upload_for_ = Upload::Microphone;
};

void serve_http(tcp::socket socket, WebServer::Impl& server, std::unique_ptr<Connection> connection) {
  std::make_shared<HttpSession>(std::move(socket), server, std::move(connection))->start();
}

}  // namespace sim::web
