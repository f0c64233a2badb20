/*
 * Moves characters between the program's registers and the two ends of a serial line, one
 * scheduler event per character time. Outgoing ones go from UTXH0 through the transmit FIFO and
 * the shifter to txd_; incoming ones wait in the host queue, then reach the receive FIFO and
 * URXH0. start() sets either direction going and may be called at any time, so register writes,
 * new input and clock changes all simply call it.
 */
#include "sim/chip/uart.h"

namespace sim {

namespace {
SIM_FIELDS(kUlcon, (WORD_LENGTH, 0, 2), (STOP_BITS, 2), (PARITY, 3, 3), (INFRARED, 6));
SIM_FIELDS(kUcon,
    (RX_MODE, 0, 2),   (TX_MODE, 2, 2), (SEND_BREAK, 4),  (LOOPBACK, 5),
    (RX_ERROR_INT, 6), (RX_TIMEOUT, 7), (RX_INT_TYPE, 8), (TX_INT_TYPE, 9));
SIM_FIELDS(kUfcon,
    (FIFO_ENABLE, 0),
    (RX_FIFO_RESET, 1, 1, 0, Access::Action),
    (TX_FIFO_RESET, 2, 1, 0, Access::Action),
    (RX_TRIGGER, 4, 2),
    (TX_TRIGGER, 6, 2));
SIM_FIELDS(kUmcon, (RTS, 0), (AFC, 4));
SIM_FIELDS(kUtrstat, (RX_READY, 0), (TX_BUFFER_EMPTY, 1, 1, 1), (TX_EMPTY, 2, 1, 1));
SIM_FIELDS(kUerstat, (OVERRUN, 0), (PARITY_ERROR, 1), (FRAME_ERROR, 2), (BREAK, 3));
SIM_FIELDS(kUfstat, (RX_COUNT, 0, 4), (TX_COUNT, 4, 4), (RX_FULL, 8), (TX_FULL, 9));
SIM_FIELDS(kUmstat, (CTS, 0), (DELTA_CTS, 4));
SIM_REGISTERS(kUartRegisters,
    (ULCON0, 0x00, kUlcon, Access::ReadWrite, Reads::Steady),
    (UCON0, 0x04, kUcon, Access::ReadWrite, Reads::Steady),
    (UFCON0, 0x08, kUfcon, Access::ReadWrite, Reads::Steady),
    (UMCON0, 0x0c, kUmcon, Access::ReadWrite, Reads::Steady),
    (UTRSTAT0, 0x10, kUtrstat, Access::ReadOnly, Reads::Steady),
    (UERSTAT0, 0x14, kUerstat, Access::ReadOnly),  // read clears
    (UFSTAT0, 0x18, kUfstat, Access::ReadOnly, Reads::Steady),
    (UMSTAT0, 0x1c, kUmstat, Access::ReadOnly, Reads::Steady),
    (UTXH0, 0x20, Number{8}, Access::WriteOnly, Reads::Steady),
    (URXH0, 0x24, Number{8}, Access::ReadOnly),  // reading pops the receive FIFO
    (UBRDIV0, 0x28, Number{16}, Access::ReadWrite, Reads::Steady));
}  // namespace

Uart0::Uart0(Scheduler& sched, Diagnostics& diag)
    : DeviceWithState("uart0", kBase, 0x2c, kUartRegisters, diag),
      sched_(sched),
      clock_(false, [this](bool) { start(); }) {
  tx_event_ = sched.add("uart0 character sent", [this] { transmitted(); });
  rx_event_ = sched.add("uart0 character received", [this] { arrived(); });
}

// With the FIFO off the same queues serve as one-character buffers. Switching it off does not trim
// them, so a count can exceed the capacity and the full tests use >=.
int Uart0::capacity() const { return get(UFCON0.FIFO_ENABLE) ? kFifoSize : 1; }

// WORD_LENGTH 0 gives 5 bits, mask 0x1f; 3 gives 8 bits, mask 0xff.
std::uint8_t Uart0::data_mask() const { return static_cast<std::uint8_t>((1u << (5 + get(ULCON0.WORD_LENGTH))) - 1); }

Cycles Uart0::character_cycles() const {
  // A parity mode of 1xx sends a parity bit.
  const unsigned data = 5 + get(ULCON0.WORD_LENGTH), parity = get(ULCON0.PARITY) >> 2,
                 stop = get(ULCON0.STOP_BITS) ? 2 : 1;
  // A bit lasts 16 × (UBRDIV0 + 1) cycles. With 8 data bits, no parity, one stop bit and a divisor
  // of 31, that is 10 × 16 × 32 = 5120 cycles.
  return Cycles{1 + data + parity + stop} * 16 * (s.reg[UBRDIV0] + 1);
}

bool Uart0::running(const FieldRef& mode) const { return clock_.level() && get(mode) != 0; }

// Characters held back by a stopped clock or a disabled mode, or not yet read by the program,
// still count as activity.
bool Uart0::idle() const { return !s.sending && !s.tx.count && !s.rx.count && !s.host.count; }

void Uart0::receive(std::uint8_t c) {
  if (s.host.count == kHostQueueSize) {
    diag().report("uart0:host-queue", "UART0 input queue full; a typed character was dropped");
    return;
  }
  s.host.push(c);
  start();
}

// Puts whatever may move on the line: the next character out, the next one in.
void Uart0::start() {
  // The pending test keeps an unrelated register write from restarting a character already on the
  // line. If `sending` is set with no event pending, the character was held when its time ran out,
  // and it gets a full character time again.
  if (!sched_.pending(tx_event_) && running(UCON0.TX_MODE)) {
    if (!s.sending && s.tx.count) {
      s.shifter = s.tx.pop();
      s.sending = true;
    }
    if (s.sending) sched_.schedule(tx_event_, sched_.now() + character_cycles());
  }
  if (!sched_.pending(rx_event_) && running(UCON0.RX_MODE) && s.host.count)
    sched_.schedule(rx_event_, sched_.now() + character_cycles());
}

void Uart0::transmitted() {
  if (!s.sending || !running(UCON0.TX_MODE)) return;  // held until start() runs again
  const std::uint8_t c = s.shifter & data_mask();
  s.sending = false;
  if (s.tx.count) {
    s.shifter = s.tx.pop();
    s.sending = true;
    // Counting from the event's time rather than now keeps consecutive characters exactly one
    // character time apart.
    sched_.schedule(tx_event_, sched_.event_time() + character_cycles());
  }
  txd_.send(c);
}

void Uart0::arrived() {
  // The character stays in the host queue when reception is off, and start() times it afresh
  // later.
  if (!s.host.count || !running(UCON0.RX_MODE)) return;
  const std::uint8_t c = s.host.pop() & data_mask();
  // Sent before the FIFO check, so rxd_ also carries characters lost to an overrun.
  rxd_.send(c);
  if (s.rx.count >= capacity()) {
    put(UERSTAT0.OVERRUN, 1);
    diag().report("uart0:overrun", "UART0 receive overrun: a character found the receive FIFO full and was lost");
  } else {
    s.rx.push(c);
  }
  if (s.host.count) sched_.schedule(rx_event_, sched_.event_time() + character_cycles());
}

// Status bits are worked out from the queues on each read. TX_EMPTY also waits for the shifter, so
// it can be 0 while TX_BUFFER_EMPTY is 1.
std::uint32_t Uart0::on_read(int index) {
  const int cap = capacity();
  switch (index) {
    case UTRSTAT0:
      return UTRSTAT0.RX_READY.place(!s.rx.empty()) | UTRSTAT0.TX_BUFFER_EMPTY.place(s.tx.empty()) |
             UTRSTAT0.TX_EMPTY.place(s.tx.empty() && !s.sending);
    case UFSTAT0:
      return UFSTAT0.RX_COUNT.place(s.rx.count) | UFSTAT0.TX_COUNT.place(s.tx.count) |
             UFSTAT0.RX_FULL.place(s.rx.count >= cap) | UFSTAT0.TX_FULL.place(s.tx.count >= cap);
    case URXH0: return s.rx.count ? s.rx.front() : s.reg[URXH0];
    default: return s.reg[index];
  }
}

// Reading UERSTAT0 clears it; reading URXH0 takes the oldest character from the FIFO.
void Uart0::after_read(int index) {
  if (index == UERSTAT0) s.reg[UERSTAT0] = 0;
  // The popped value is kept in the register, which is what on_read returns once the FIFO is
  // empty.
  if (index == URXH0 && s.rx.count) s.reg[URXH0] = s.rx.pop();
}

void Uart0::on_write(int index, std::uint32_t) {
  if (index == UTXH0) {
    if (s.tx.count >= capacity())
      diag().report("uart0:tx-full", "UTXH0 written while the transmit FIFO is full; the character is lost");
    else
      s.tx.push(static_cast<std::uint8_t>(s.reg[UTXH0]));
  }
  // The resets come before start(), so discarded characters cannot reach the shifter; one already
  // there still goes out.
  if (index == UFCON0) {
    if (get(UFCON0.RX_FIFO_RESET)) s.rx = {};
    if (get(UFCON0.TX_FIFO_RESET)) s.tx = {};
  }
  start();
}

void Uart0::reset_state() {
  // Without the cancels, a character timed before the reset could hold up or cut short the first
  // one after it.
  sched_.cancel(tx_event_);
  sched_.cancel(rx_event_);
}

}  // namespace sim
