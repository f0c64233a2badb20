#include "sim/chip/iis.h"

namespace sim {

namespace {
enum { IISCON, IISMOD, IISPSR, IISFCON, IISFIF };
constexpr Register kRegisters[] = {
    {"IISCON", 0x00, 0, Access::ReadWrite, 0x1ff, 4, Reads::Steady},   // bits 8..6 read only: channel and FIFO flags
    {"IISMOD", 0x04, 0, Access::ReadWrite, 0x1ff, 4, Reads::Steady},
    {"IISPSR", 0x08, 0, Access::ReadWrite, 0xff, 4, Reads::Steady},
    {"IISFCON", 0x0c, 0, Access::ReadWrite, 0xfff, 4, Reads::Steady},  // bits 7..0 read only: the FIFO counts
    {"IISFIF", 0x10, 0, Access::ReadWrite, 0xffff},  // written: into the transmit FIFO; read: out of the receive FIFO
};
// IISCON
constexpr std::uint32_t kEnable = 1u << 0, kPrescaler = 1u << 1, kRxIdle = 1u << 2, kTxIdle = 1u << 3,
                        kRxDma = 1u << 4, kTxDma = 1u << 5, kRxEmpty = 1u << 6, kTxFull = 1u << 7,
                        kRightSlot = 1u << 8, kControlBits = 0x3f;
// IISMOD
constexpr std::uint32_t kFs384 = 1u << 2, kBits16 = 1u << 3, kMsbJustified = 1u << 4, kReceive = 1u << 6,
                        kTransmit = 1u << 7, kSlave = 1u << 8;
// IISFCON
constexpr std::uint32_t kRxFifo = 1u << 8, kTxFifo = 1u << 9, kRxDmaMode = 1u << 10, kTxDmaMode = 1u << 11,
                        kFifoControlBits = 0xf00;

unsigned prescaler_division(unsigned n) { return n < 8 ? 2 * (n + 1) : 2 * (n - 8) + 1; }
}  // namespace

Iis::Iis(Scheduler& sched, Wire& clock, Diagnostics& diag)
    : DeviceWithState("iis", kBase, 0x14, kRegisters, diag), sched_(sched), clock_(clock) {
  clock.on_change([this](bool) { update(); });
  slot_event_ = sched.add("iis slot", [this] { slot(); });
}

Cycles Iis::frame_cycles() const {
  return Cycles{prescaler_division((s.reg[IISPSR] >> 4) & 0xf)} * (s.reg[IISMOD] & kFs384 ? 384 : 256);
}

IisFormat Iis::format() const {
  const std::uint32_t mod = s.reg[IISMOD];
  return {static_cast<std::uint16_t>(mod & kFs384 ? 384 : 256), static_cast<std::uint8_t>(mod & kBits16 ? 16 : 8),
          (mod & kMsbJustified) != 0, static_cast<double>(sched_.clock().hz()) / static_cast<double>(frame_cycles())};
}

IisStatus Iis::status() const {
  IisStatus st{s.running, format().rate, s.sent, s.underruns, std::nullopt, s.idle_slots, s.received, s.overruns};
  if (s.underruns) st.first_underrun = to_seconds(s.first_underrun_picos);
  return st;
}

bool Iis::transmitter_on() const {
  return s.running && (s.reg[IISMOD] & kTransmit) && (s.reg[IISFCON] & kTxFifo) && !(s.reg[IISCON] & kTxIdle);
}

bool Iis::receiver_on() const {
  return s.running && (s.reg[IISMOD] & kReceive) && (s.reg[IISFCON] & kRxFifo) && !(s.reg[IISCON] & kRxIdle);
}

void Iis::slot() {
  const Cycles at = sched_.event_time();
  const int channel = s.right ? 1 : 0;
  if (channel == 0) s.in = input_ ? input_(format()) : StereoFrame{};
  transmit(channel, at);
  if (receiver_on())
    receive(channel, static_cast<std::uint16_t>(channel ? s.in.right : s.in.left));
  if (channel == 1) end_frame(at);
  s.right = !s.right;
  sched_.schedule(slot_event_, at + frame_cycles() / 2);
  update();
}

void Iis::transmit(int channel, Cycles at) {
  std::uint16_t v = 0;
  s.out_data[channel] = false;
  if (transmitter_on()) {
    if (s.tx.count && s.tx_next_right == (channel == 1)) {
      v = s.tx.pop();
      s.out_data[channel] = true;
      s.tx_next_right = !s.tx_next_right;
      if (s.tx_starved) {
        const bool late = s.tx_started && at - s.tx_last < sched_.clock().cycles_for_seconds(kLateValueSeconds);
        if (s.tx_started && (s.tx_gap_in_transfer || late)) {
          if (!s.underruns) s.first_underrun_picos = s.tx_gap_picos;
          s.underruns += s.tx_starved;
        } else {
          s.idle_slots += s.tx_starved;
        }
      }
      s.tx_starved = 0;
      s.tx_started = true;
      s.tx_last = at;
      ++s.sent;
    } else {
      if (!s.tx_starved) {
        const std::uint32_t con = s.reg[IISCON], fcon = s.reg[IISFCON];
        const bool dma_feeds = (con & kTxDma) && (fcon & kTxDmaMode);
        s.tx_gap_in_transfer = dma_feeds || (in_handler_ && in_handler_());
        s.tx_gap_picos = sched_.clock().picos_at(at).count();
      }
      ++s.tx_starved;
    }
  }
  (channel ? s.out.right : s.out.left) = static_cast<std::int16_t>(v);
}

void Iis::receive(int channel, std::uint16_t value) {
  if (s.rx_sync) {
    if (channel == 1) return;
    s.rx_sync = false;
  }
  if (s.rx.full()) {  // the oldest frame makes room
    s.rx.pop();
    s.rx.pop();
    s.rx_lost += 2;
  }
  s.rx.push(value);
}

void Iis::end_frame(Cycles at) {
  if (frames_.connected()) frames_.send({s.out, {s.out_data[0], s.out_data[1]}, transmitter_on(), format(), at});
  s.out = {};
  s.out_data[0] = s.out_data[1] = false;
}

std::uint16_t Iis::fifo_value() const {
  if (!(s.reg[IISFCON] & kRxFifo)) return 0;
  return s.rx.count ? s.rx.data[s.rx.head] : static_cast<std::uint16_t>(s.reg[IISFIF]);
}

void Iis::pop_fifo() {
  if (!(s.reg[IISFCON] & kRxFifo)) {
    diag().report("iis:rx-off", "IISFIF read while the receive FIFO is disabled; it reads 0");
    return;
  }
  if (!s.rx.count) {
    diag().report("iis:rx-empty", "IISFIF read with the receive FIFO empty; it reads the last value again");
    return;
  }
  const std::uint16_t v = s.rx.pop();
  const Cycles now = sched_.now();
  if (s.rx_lost && s.rx_started && now - s.rx_last < sched_.clock().cycles_for_seconds(kStreamGapSeconds))
    s.overruns += s.rx_lost;
  s.rx_lost = 0;
  s.rx_started = true;
  s.rx_last = now;
  ++s.received;
  s.reg[IISFIF] = v;
  update();  // the receive request follows the FIFO
}

std::uint32_t Iis::on_read(int index) {
  switch (index) {
    case IISCON:
      return (s.reg[IISCON] & kControlBits) | (s.right ? kRightSlot : 0) | (s.tx.full() ? kTxFull : 0) |
             (s.rx.count ? 0 : kRxEmpty);
    case IISFCON:
      return (s.reg[IISFCON] & kFifoControlBits) | std::uint32_t{s.tx.count} << 4 | s.rx.count;
    case IISFIF:
      return fifo_value();
    default:
      return s.reg[index];
  }
}

void Iis::after_read(int index) {
  if (index == IISFIF) pop_fifo();
}

void Iis::on_write(int index, std::uint32_t) {
  switch (index) {
    case IISCON:
      s.reg[IISCON] &= kControlBits;
      break;
    case IISMOD:
      if (s.reg[IISMOD] & kSlave)
        diag().report("iis:slave", "IISMOD selects slave mode, which is not modelled: the interface runs as master");
      break;
    case IISFCON:
      s.reg[IISFCON] &= kFifoControlBits;
      if (!(s.reg[IISFCON] & kTxFifo)) s.tx = {};
      if (!(s.reg[IISFCON] & kRxFifo)) s.rx = {};
      break;
    case IISFIF:
      if (!(s.reg[IISFCON] & kTxFifo))
        diag().report("iis:tx-off", "IISFIF written while the transmit FIFO is disabled; the value is lost");
      else if (s.tx.full())
        diag().report("iis:tx-full", "IISFIF written while the transmit FIFO is full; the value is lost");
      else
        s.tx.push(static_cast<std::uint16_t>(s.reg[IISFIF]));
      break;
    default:
      break;
  }
}

void Iis::reset_state() {
  sched_.cancel(slot_event_);
  tx_request_.hold(false);
  rx_request_.hold(false);
}

void Iis::after_restore() {
  tx_request_.hold(s.tx_request);
  rx_request_.hold(s.rx_request);
}

void Iis::update() {
  const bool run = clock_.level() && (s.reg[IISCON] & (kEnable | kPrescaler)) == (kEnable | kPrescaler);
  if (run != s.running) {
    if (!run && s.right) end_frame(sched_.now());  // a frame cut short still went out
    s.running = run;
    s.right = false;
    s.out = {};
    s.out_data[0] = s.out_data[1] = false;
    if (run)
      sched_.schedule(slot_event_, sched_.now() + frame_cycles() / 2);
    else
      sched_.cancel(slot_event_);
  }
  const bool tx_on = transmitter_on(), rx_on = receiver_on();
  if (tx_on && !s.tx_on && !s.tx.count) s.tx_next_right = false;
  if (rx_on && !s.rx_on) s.rx_sync = true;
  s.tx_on = tx_on;
  s.rx_on = rx_on;

  const std::uint32_t con = s.reg[IISCON], mod = s.reg[IISMOD], fcon = s.reg[IISFCON];
  const bool tx = s.running && (con & kTxDma) && (fcon & kTxDmaMode) && (fcon & kTxFifo) && (mod & kTransmit) &&
                  !s.tx.full();
  const bool rx = s.running && (con & kRxDma) && (fcon & kRxDmaMode) && (fcon & kRxFifo) && (mod & kReceive) &&
                  s.rx.count > 0;
  if (tx != s.tx_request || rx != s.rx_request) {
    s.tx_request = tx;
    s.rx_request = rx;
    const bool tx_changed = tx_request_.hold(tx), rx_changed = rx_request_.hold(rx);
    if (tx_changed) tx_request_.notify();
    if (rx_changed) rx_request_.notify();
  }
}

}  // namespace sim
