/*
 * Takes a page from its upgrade request to its place among the server's pages, and spreads
 * published messages over them. A session joins only once its handshake is done, is given the kept
 * state first, and then reads. Each message queued for a page passes through make_room(), which
 * closes pages that lag too far, so that a slow reader can't hold ever more memory.
 */
#include "sim/web/page_session.h"  // first: Asio before the standard headers

#include "sim/web/board_messages.h"

namespace sim::web {

void PageSession::accept(const Request& request) {
  websocket::stream_base::timeout timeout;
  timeout.handshake_timeout = server_.timeouts.request_headers;
  timeout.idle_timeout = server_.timeouts.page_silent;
  timeout.keep_alive_pings = true;
  // The options come before async_accept, which already applies the handshake's time limit and the
  // decorator.
  ws_.set_option(timeout);
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& r) { r.set(http::field::server, "s3cev40-sim"); }));
  ws_.read_message_max(WebServer::kMaxMessage);
  ws_.async_accept(request, beast::bind_front_handler(&PageSession::on_accept, shared_from_this()));
}

void PageSession::on_accept(beast::error_code ec) {
  if (ec) {
    connection_->note("a WebSocket handshake failed: " + ec.message());
    // The handler held the last reference, so the session and its connection end here; it never
    // joined, so there is nothing to leave.
    return;
  }
  server_.join(shared_from_this());
  read();
}

void open_page(tcp::socket socket, WebServer::Impl& server, std::unique_ptr<Connection> connection,
               const Request& request) {
  std::make_shared<PageSession>(std::move(socket), server, std::move(connection))->accept(request);
}

bool WebServer::Impl::make_room(PageSession& page, std::size_t bytes) {
  if (page.queued() + bytes > kCutOff) {
    page.connection().note("fell more than " + std::to_string(kCutOff >> 20) + " MB behind the board; disconnected");
    page.close();
    return false;
  }
  // close() releases a page's queue but not the message it is writing, so closing one page may not
  // suffice. Pages already closing are passed over, so the loop ends at the latest when `page`
  // itself is picked, as it also is on a tie.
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
  // Calling left() only when something was erased keeps it to once per page.
  if (pages.erase(id)) handlers.left(id);
}

void WebServer::Impl::publish(const Message& m) {
  if (m->channel == Channel::Uart) {
    // The payload's first byte is left out of what is kept; join() has uart_message() build a
    // fresh payload from the joined text.
    uart_kept.append(m->payload, 1);
    if (uart_kept.size() > kUartKept) uart_kept.erase(0, uart_kept.size() - kUartKept);
  } else if (m->channel == Channel::Screen || m->channel == Channel::Status || m->channel == Channel::Microphone) {
    kept[m->channel] = m;
  }
  // send() may close pages, but closing leaves them in the map, so this loop stays valid.
  for (auto& [id, page] : pages) page->send(m);
}
}  // namespace sim::web
