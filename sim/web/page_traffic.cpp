/*
 * Runs a page's two loops, one read and at most one write at a time, which meet in the refusals.
 * The reading side hands messages to the handler and records why one was refused; the writing side
 * sends the waiting answer before anything queued and goes on until nothing is left. What take()
 * adds for a message must be released exactly once, or the server's total drifts.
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
  buffer_.consume(buffer_.size());
  const std::optional<std::string> why =
      text ? server_.handlers.message(id, data)
           : std::optional<std::string>("a binary message (the page sends JSON text)");
  if (why) refused(*why);
  // This runs even if refused() has just closed the page: the read then fails, and on_read() makes
  // the page leave.
  read();
}

void PageSession::refused(const std::string& why) {
  connection_->note("refused a message: " + why);
  if (!writing_) {
    send(make_message(Channel::Notice, refused_message(why), false));
    return;
  }
  // The new reason replaces the waiting one, so the old cost goes first; it is 0 if none was
  // waiting.
  release(refusal_cost_);
  refusal_ = why;
  // The text about the count takes 58 characters besides its digits, so 64 leaves room for six
  // digits.
  refusal_cost_ = WebServer::kMessageCost + refused_message(why).size() + 64;  // and the count
  take(refusal_cost_);
  if (++refusals_ > WebServer::kRefusalsWaiting) {
    connection_->note("sent more than " + std::to_string(WebServer::kRefusalsWaiting) +
                      " messages that were refused while not reading the answers; disconnected");
    close();
  }
}

void PageSession::write() {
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
    // The protected messages stand at the front, so each one taken out leaves one fewer.
    if (first_view_) --first_view_;
  }
  ws_.binary(writing_->binary);
  // net::buffer copies nothing: writing_ must hold the payload until on_write().
  ws_.async_write(net::buffer(writing_->payload),
                  beast::bind_front_handler(&PageSession::on_write, shared_from_this()));
}

void PageSession::on_write(beast::error_code ec, std::size_t) {
  release(cost(*writing_));
  writing_.reset();
  if (ec) {
    close();
    return;
  }
  if (!closing_ && (refusals_ || !queue_.empty())) write();
}

}  // namespace sim::web
