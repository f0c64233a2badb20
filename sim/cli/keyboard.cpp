/*
 * Typed bytes are mapped at once, but board keys pass through a queue. typed() fills it and
 * service() takes at most one press per call, so service() must be called again when
 * next_instant() falls due.
 */
#include "sim/cli/keyboard.h"

#include "sim/board/keypad.h"
#include "sim/board/push_buttons.h"
#include "sim/chip/uart.h"

namespace sim::cli {

void Keyboard::typed(std::string_view bytes) {
  partial_.append(bytes);
  const KeyMapResult r = map_typed(partial_, typing_);
  // What remains is an unfinished escape sequence, completed by the next call's bytes.
  partial_.erase(0, r.used);
  typing_ = r.typing;
  for (const TypedKey& k : r.keys) {
    switch (k.kind) {
      case TypedKey::UartByte: journal_.uart(std::string(1, k.byte)); break;
      case TypedKey::Switched:
        notices_(std::string("\n[s3cev40-sim: typing goes to ") +
                 (typing_ == Typing::ToUart ? "UART0" : "the board's keys") + "; Tab switches back]\n");
        break;
      case TypedKey::Unmapped:
        if (!hinted_) notices_("\n[s3cev40-sim: that is not a board key; " + key_map_help() + "]\n");
        hinted_ = true;
        break;
      default:
        // Presses beyond the sixteen waiting are dropped.
        if (waiting_.size() < kWaiting) waiting_.push_back(k);
        break;
    }
  }
  service();
}

void Keyboard::service() {
  const Picos now = board_.picos();
  if (waiting_.empty() || now < free_at_) return;
  const TypedKey k = waiting_.front();
  waiting_.pop_front();
  using Kind = frontend::logged::Contact::Kind;
  const Kind kind = k.kind == TypedKey::Key ? Kind::Key : Kind::Button;
  const int number = k.kind == TypedKey::Key ? k.key : k.kind == TypedKey::RightButton ? 1 : 0;
  journal_.contact(kind, number, true, now);
  journal_.contact(kind, number, false, now + kPress);
  // A press lasts 150 ms of the 300 ms spacing, leaving the contact open for 150 ms before the
  // next.
  free_at_ = now + kSpacing;
}

}  // namespace sim::cli
