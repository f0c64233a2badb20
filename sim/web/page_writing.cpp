/*
 * Sends a page's messages one after another, each write starting the next from its completion. A
 * waiting answer to refusals goes ahead of the queue, as one message for them all: after three
 * refusals it gives the third reason and the count 3.
 */
#include "sim/web/page_session.h"  // first: Asio before the standard headers

#include "sim/web/board_messages.h"

namespace sim::web {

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
    if (first_view_) --first_view_;
  }
  ws_.binary(writing_->binary);
  ws_.async_write(net::buffer(writing_->payload),
                  beast::bind_front_handler(&PageSession::on_write, shared_from_this()));
}

void PageSession::on_write(beast::error_code ec, std::size_t) {
  // Released before the error is looked at, because close() counts out only the queue and the
  // waiting refusal.
  release(cost(*writing_));
  writing_.reset();
  if (ec) {
    close();
    return;
  }
  if (!closing_ && (refusals_ || !queue_.empty())) write();
}

}  // namespace sim::web
