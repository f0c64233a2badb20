// UART0 (window 0x01d00000). Wires in: MCLK and the UART0 clock gate (CLKCON bit 8),
// and the host's characters on RxD0. Wires out: the characters on TxD0 (txd), each
// at the instant its stop bit ends.
//
// UFCON0 bit 0 selects 16-byte FIFOs; without it each direction has one holding
// register. The transmitter takes the next character from the FIFO into its shifter
// as soon as it is free, and one character lasts (start + data + parity + stop bits)
// × 16 × (UBRDIV0 + 1) cycles of MCLK, so a firmware that writes faster than the line
// drains sees UFSTAT0 report the FIFO full. The host's input waits in a bounded queue
// (the line) and enters the receive FIFO one character time apart; a character that
// finds the FIFO full sets the overrun bit of UERSTAT0 and is lost. Both directions
// move only while the clock gate is on and their UCON0 mode is not 0; a character
// caught by the gate going off is sent again whole once the gate is back. The gate is
// looked at on every register write, host character and character end, and whenever
// the gate's wire changes. The count fields of UFSTAT0 are four
// bits: a full FIFO counts 0 with its full bit set.
//
// Not modelled: interrupt and DMA requests (the modes are taken as polling), modem
// lines and automatic flow control, break, loopback, infrared mode, parity and
// framing errors, the receive time-out.
#pragma once
#include <functional>

#include "sim/core/device.h"
#include "sim/core/ring.h"
#include "sim/core/scheduler.h"
#include "sim/core/wire.h"

namespace sim {

struct Uart0State {
  std::uint32_t reg[11];
  Ring<std::uint8_t, 16> tx, rx;
  std::uint8_t shifter;           // the character on the line
  bool sending;                   // the shifter holds one
  Ring<std::uint8_t, 4096> host;  // typed by the host, not yet on the line
};

class Uart0 : public DeviceWithState<Uart0State> {
 public:
  static constexpr std::uint32_t kBase = 0x01d00000;
  static constexpr int kFifoSize = 16;
  static constexpr int kHostQueueSize = 4096;

  Uart0(Scheduler& sched, Diagnostics& diag);
  Input& clock_gate() { return clock_; }

  // TxD0: each character at the instant its stop bit ends.
  Stream<std::uint8_t>& txd() { return txd_; }
  // RxD0: each host character at the instant its stop bit ends on the line.
  Stream<std::uint8_t>& rxd() { return rxd_; }
  // A character from the host onto RxD0 (dropped, with a report, when the queue is full).
  void receive(std::uint8_t c);
  // Nothing queued, both FIFOs empty and the shifter idle.
  bool idle() const;
  // MCLK cycles of one character at the current line settings.
  Cycles character_cycles() const;

 protected:
  std::uint32_t on_read(int index) override;
  void after_read(int index) override;
  void on_write(int index, std::uint32_t before) override;
  void reset_state() override;

 private:
  bool running(const FieldRef& mode) const;
  int capacity() const;
  std::uint8_t data_mask() const;
  void start();
  void transmitted();
  void arrived();

  Scheduler& sched_;
  Input clock_;
  Scheduler::EventId tx_event_, rx_event_;
  Stream<std::uint8_t> txd_, rxd_;
};

}  // namespace sim
