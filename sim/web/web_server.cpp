/*
 * Opens the listening socket, then runs the server on a thread of its own, where each accepted
 * connection is counted and passed on to be served. The constructor does its work on the caller's
 * thread and throws if it can't listen; once the thread runs, the shared state is that thread's,
 * and publish() reaches it only by posting. The destructor stops the context and joins the thread
 * before it touches the pages.
 */
#include "sim/web/web_server.h"

#include "sim/web/server_parts.h"  // first: Asio before the standard headers

#include <boost/asio/post.hpp>
#include <boost/asio/system_executor.hpp>

#include <algorithm>
#include <stdexcept>

namespace sim::web {

namespace {

std::string endpoint_text(const tcp::endpoint& e) {
  const std::string a = e.address().to_string();
  return (e.address().is_v6() ? "[" + a + "]" : a) + ":" + std::to_string(e.port());
}

std::string peer_of(const tcp::socket& s) {
  boost::system::error_code ec;
  // The peer may have gone already; the error code then gives a stand-by text where the other
  // overload would throw.
  const tcp::endpoint e = s.remote_endpoint(ec);
  return ec ? std::string("an unknown address") : endpoint_text(e);
}

// The address to listen on for `name`, an IP address or a name of this machine.
net::ip::address listen_address(const std::string& name) {
  boost::system::error_code ec;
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

void WebServer::Impl::accept() {
  acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    // connection_aborted means that the client gave up before it was accepted. That is no trouble
    // of the server's, so it goes on to the next accept without a pause.
    if (ec && ec != net::error::connection_aborted) {
      // Out of descriptors, say: the connection waits in the backlog, and trying again at
      // once would spin.
      const std::chrono::milliseconds retry_after = backoff.failed();
      log.note(name, "cannot accept",
               "cannot accept a connection (" + ec.message() + "); trying again in " + seconds(retry_after) +
                   ", then less often, up to once every " + seconds(serverlog::AcceptBackoff::kLast));
      retry.expires_after(retry_after);
      retry.async_wait([this](boost::system::error_code waited) {
        // A cancelled timer reports an error, and then accepting isn't taken up again.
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
  // Read before the socket is moved away below.
  std::string peer = peer_of(socket);
  if (open < kMaxConnections) {
    serve_http(std::move(socket), *this, std::make_unique<Connection>(*this, std::move(peer)));
    return;
  }
  log.note(name, "refused a connection",
           "refused a connection from " + peer + ": " + std::to_string(kMaxConnections) +
               " connections are open already, the most it takes");
  // The null connection makes serve_http() say that the server is full. When too many are being
  // told so already, the socket closes unanswered as it goes out of scope.
  if (refusing < kMaxConnections) serve_http(std::move(socket), *this, nullptr);
}

WebServer::WebServer(const std::string& address, int port, std::span<const PageFile> files, Handlers handlers)
    : WebServer(address, port, files, std::move(handlers), Timeouts{}) {}

WebServer::WebServer(const std::string& address, int port, std::span<const PageFile> files, Handlers handlers,
                     Timeouts timeouts)
    : impl_(std::make_shared<Impl>(std::move(handlers), timeouts)) {
  Impl& s = *impl_;
  // Only spans are stored, so the files' bytes must outlive the server; of two files with one path
  // the first stays.
  for (const PageFile& f : files) s.files.emplace(f.path, f.bytes);
  boost::system::error_code ec;
  const net::ip::address ip = listen_address(address);
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  // Throws with whatever `ec` holds at the call. It is used only before the thread starts, so
  // there is no thread to join on the way out.
  auto fail = [&](const char* what) {
    throw std::runtime_error(std::string("--web: cannot ") + what + " on " + endpoint_text(endpoint) + ": " +
                             ec.message());
  };
  if (s.acceptor.open(endpoint.protocol(), ec)) fail("listen");
  // Has to precede bind() to have an effect; a failure here is not fatal, and bind() overwrites
  // `ec`.
  s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (s.acceptor.bind(endpoint, ec)) fail("listen");
  if (s.acceptor.listen(net::socket_base::max_listen_connections, ec)) fail("listen");
  // Asked of the socket, because for port 0 the system picks the port.
  tcp::endpoint shown = s.acceptor.local_endpoint();
  if (ip.is_unspecified())
    shown.address(ip.is_v6() ? net::ip::address(net::ip::address_v6::loopback())
                             : net::ip::address(net::ip::address_v4::loopback()));
  s.url = "http://" + endpoint_text(shown) + "/";
  s.name = "web server at " + endpoint_text(shown);
  // The first accept must be pending before run(), which returns at once when the context has no
  // work.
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
  // The message is built on the caller's thread and then shared by the pages, not copied for each.
  // The plain pointer suffices because the destructor joins the thread that runs this.
  net::post(impl_->io,
            [impl = impl_.get(), m = make_message(channel, std::move(payload), binary)] { impl->publish(m); });
}

}  // namespace sim::web
