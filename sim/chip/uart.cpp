#include "sim/chip/uart.h"

namespace sim {

namespace {
enum { ULCON0, UCON0, UFCON0, UMCON0, UTRSTAT0, UERSTAT0, UFSTAT0, UMSTAT0, UTXH0, URXH0, UBRDIV0 };
constexpr Register kRegisters[] = {
    {"ULCON0", 0x00, 0, Access::ReadWrite, 0x7f, 4, Reads::Steady},
    {"UCON0", 0x04, 0, Access::ReadWrite, 0x3ff, 4, Reads::Steady},
    {"UFCON0", 0x08, 0, Access::ReadWrite, 0xf7, 4, Reads::Steady},
    {"UMCON0", 0x0c, 0, Access::ReadWrite, 0x11, 4, Reads::Steady},
    {"UTRSTAT0", 0x10, 0x6, Access::ReadOnly, 0x7, 4, Reads::Steady},
    {"UERSTAT0", 0x14, 0, Access::ReadOnly, 0xf},  // read clears
    {"UFSTAT0", 0x18, 0, Access::ReadOnly, 0x3ff, 4, Reads::Steady},
    {"UMSTAT0", 0x1c, 0, Access::ReadOnly, 0x11, 4, Reads::Steady},
    {"UTXH0", 0x20, 0, Access::WriteOnly, 0xff, 4, Reads::Steady},
    {"URXH0", 0x24, 0, Access::ReadOnly, 0xff},  // reading pops the receive FIFO
    {"UBRDIV0", 0x28, 0, Access::ReadWrite, 0xffff, 4, Reads::Steady},
};
// UCON0 mode fields: receive in bits 1..0, transmit in bits 3..2.
constexpr int kRxMode = 0, kTxMode = 2;
// UFCON0: bit 0 FIFOs on, bits 1 and 2 reset the receive and transmit FIFO (self-clearing).
constexpr std::uint32_t kFifoOn = 1, kRxReset = 2, kTxReset = 4;
constexpr std::uint32_t kOverrun = 1;
}  // namespace

Uart0::Uart0(Scheduler& sched, Wire& clock, Diagnostics& diag)
    : DeviceWithState("uart0", kBase, 0x2c, kRegisters, diag), sched_(sched), clock_(clock) {
  clock.on_change([this](bool) { start(); });
  tx_event_ = sched.add("uart0 character sent", [this] { transmitted(); });
  rx_event_ = sched.add("uart0 character received", [this] { arrived(); });
}

int Uart0::capacity() const { return s.reg[UFCON0] & kFifoOn ? kFifoSize : 1; }

std::uint8_t Uart0::data_mask() const {
  return static_cast<std::uint8_t>((1u << (5 + (s.reg[ULCON0] & 3))) - 1);
}

Cycles Uart0::character_cycles() const {
  const std::uint32_t lcon = s.reg[ULCON0];
  const unsigned data = 5 + (lcon & 3), parity = (lcon >> 5) & 1, stop = lcon & 4 ? 2 : 1;
  return Cycles{1 + data + parity + stop} * 16 * (s.reg[UBRDIV0] + 1);
}

bool Uart0::running(int mode_shift) const {
  return clock_.level() && ((s.reg[UCON0] >> mode_shift) & 3);
}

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
  if (!sched_.pending(tx_event_) && running(kTxMode)) {
    if (!s.sending && s.tx.count) {
      s.shifter = s.tx.pop();
      s.sending = true;
    }
    if (s.sending) sched_.schedule(tx_event_, sched_.now() + character_cycles());
  }
  if (!sched_.pending(rx_event_) && running(kRxMode) && s.host.count)
    sched_.schedule(rx_event_, sched_.now() + character_cycles());
}

void Uart0::transmitted() {
  if (!s.sending || !running(kTxMode)) return;  // held until start() runs again
  const std::uint8_t c = s.shifter & data_mask();
  s.sending = false;
  if (s.tx.count) {
    s.shifter = s.tx.pop();
    s.sending = true;
    sched_.schedule(tx_event_, sched_.event_time() + character_cycles());
  }
  txd_.send(c);
}

void Uart0::arrived() {
  if (!s.host.count || !running(kRxMode)) return;
  const std::uint8_t c = s.host.pop() & data_mask();
  if (s.rx.count >= capacity()) {
    s.reg[UERSTAT0] |= kOverrun;
    diag().report("uart0:overrun", "UART0 receive overrun: a character found the receive FIFO full and was lost");
  } else {
    s.rx.push(c);
  }
  if (s.host.count) sched_.schedule(rx_event_, sched_.event_time() + character_cycles());
}

std::uint32_t Uart0::on_read(int index) {
  const int cap = capacity();
  switch (index) {
    case UTRSTAT0:
      return (s.rx.count ? 1u : 0u) | (s.tx.count ? 0u : 2u) | (s.tx.count || s.sending ? 0u : 4u);
    case UFSTAT0:
      return (s.rx.count & 0xfu) | (s.tx.count & 0xfu) << 4 | (s.rx.count >= cap ? 1u << 8 : 0u) |
             (s.tx.count >= cap ? 1u << 9 : 0u);
    case URXH0:
      return s.rx.count ? s.rx.data[s.rx.head] : s.reg[URXH0];
    default:
      return s.reg[index];
  }
}

// Reading UERSTAT0 clears it; reading URXH0 takes the oldest character from the FIFO.
void Uart0::after_read(int index) {
  if (index == UERSTAT0) s.reg[UERSTAT0] = 0;
  if (index == URXH0 && s.rx.count) s.reg[URXH0] = s.rx.pop();
}

void Uart0::on_write(int index, std::uint32_t) {
  if (index == UTXH0) {
    if (s.tx.count >= capacity())
      diag().report("uart0:tx-full", "UTXH0 written while the transmit FIFO is full; the character is lost");
    else
      s.tx.push(static_cast<std::uint8_t>(s.reg[UTXH0]));
  }
  if (index == UFCON0) {
    if (s.reg[UFCON0] & kRxReset) s.rx = {};
    if (s.reg[UFCON0] & kTxReset) s.tx = {};
    s.reg[UFCON0] &= ~(kRxReset | kTxReset);
  }
  start();
}

void Uart0::reset_state() {
  sched_.cancel(tx_event_);
  sched_.cancel(rx_event_);
}

}  // namespace sim
