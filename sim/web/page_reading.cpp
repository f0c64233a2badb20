/*
 * Keeps a single read going on a page's WebSocket: a text message goes to the server's message
 * handler, a reason it returns goes to refused(), and only then does the next read start. Refusals
 * that come while a message is being written collapse into one waiting answer, whose cost counts
 * in the page's backlog. A read error or a closing page ends the loop and takes the page out of
 * the server.
 */
#include "sim/web/page_session.h"  // first: Asio before the standard headers

#include "sim/web/board_messages.h"

namespace sim::web {

void PageSession::read() {
  ws_.async_read(buffer_, beast::bind_front_handler(&PageSession::on_read, shared_from_this()));
}

void PageSession::on_read(beast::error_code ec, std::size_t) {
  if (ec || closing_) {
    if (ec == websocket::error::message_too_big)
      connection_->note("refused a message of more than " + std::to_string(WebServer::kMaxMessage) +
                        " bytes; connection closed");
    server_.leave(id);
    return;
  }
  const bool text = ws_.got_text();
  const std::string data = beast::buffers_to_string(buffer_.data());
  // async_read appends to the buffer, so without this the next message would arrive glued to the
  // one just handled.
  buffer_.consume(buffer_.size());
  const std::optional<std::string> why =
      text ? server_.handlers.message(id, data)
           : std::optional<std::string>("a binary message (the page sends JSON text)");
  if (why) refused(*why);
  read();
}

void PageSession::refused(const std::string& why) {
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

}  // namespace sim::web
