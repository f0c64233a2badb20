/*
 * Plays and records stereo audio in slots of half a frame, left then right, driven by a scheduler
 * event. slot() takes a value from the transmit FIFO, puts one into the receive FIFO and hands on
 * the finished frame after the right slot. Register writes and FIFO reads change the same FIFOs
 * from the processor's or the DMA's side. update() ties this together: it starts and stops the
 * slot event, notices when the transmitter or receiver turns on, and raises or drops the two DMA
 * requests, so it has to run after a change to any of these.
 */
#include "sim/chip/iis.h"

namespace sim {

namespace {
SIM_FIELDS(kIiscon,
    (ENABLE, 0),
    (PRESCALER, 1),
    (RX_IDLE, 2),
    (TX_IDLE, 3),
    (RX_DMA, 4),
    (TX_DMA, 5),
    (RX_EMPTY, 6, 1, 0, Access::ReadOnly),       // the receive FIFO holds nothing
    (TX_FULL, 7, 1, 0, Access::ReadOnly),        // the transmit FIFO has no room
    (RIGHT_CHANNEL, 8, 1, 0, Access::ReadOnly));  // the slot on the line is the right channel's
SIM_FIELDS(kIismod,
    (SCLK_FREQ, 0, 2), (CODECLK_384, 2), (BITS_16, 3),  (MSB_JUSTIFIED, 4),
    (LR_POLARITY, 5),  (RECEIVE, 6),     (TRANSMIT, 7), (SLAVE, 8));
SIM_FIELDS(kIispsr, (PRESCALER_B, 0, 4), (PRESCALER_A, 4, 4));
SIM_FIELDS(kIisfcon,
    (RX_COUNT, 0, 4, 0, Access::ReadOnly),
    (TX_COUNT, 4, 4, 0, Access::ReadOnly),
    (RX_FIFO, 8),
    (TX_FIFO, 9),
    (RX_DMA_MODE, 10),
    (TX_DMA_MODE, 11));
SIM_REGISTERS(kIisRegisters,
    (IISCON, 0x00, kIiscon, Access::ReadWrite, Reads::Steady),
    (IISMOD, 0x04, kIismod, Access::ReadWrite, Reads::Steady),
    (IISPSR, 0x08, kIispsr, Access::ReadWrite, Reads::Steady),
    (IISFCON, 0x0c, kIisfcon, Access::ReadWrite, Reads::Steady),
    (IISFIF, 0x10, Number{16}));  // written: into the transmit FIFO; read: out of the receive FIFO

// Values 0..7 give the even divisions 2..16 and values 8..15 the odd ones 1..15: 2 gives 6, and 10
// gives 5.
unsigned prescaler_division(unsigned n) { return n < 8 ? 2 * (n + 1) : 2 * (n - 8) + 1; }
}  // namespace

Iis::Iis(Scheduler& sched, Diagnostics& diag)
    : DeviceWithState("iis", kBase, 0x14, kIisRegisters, diag),
      sched_(sched),
      clock_(false, [this](bool) { update(); }) {
  slot_event_ = sched.add("iis slot", [this] { slot(); });
}

// PRESCALER_A of 2 with the 256 setting gives 6 × 256 = 1536 cycles, which at 51.2 MHz is about
// 33333 frames a second.
Cycles Iis::frame_cycles() const {
  return Cycles{prescaler_division(get(IISPSR.PRESCALER_A))} * (get(IISMOD.CODECLK_384) ? 384 : 256);
}

IisFormat Iis::format() const {
  return {static_cast<std::uint16_t>(get(IISMOD.CODECLK_384) ? 384 : 256),
          static_cast<std::uint8_t>(get(IISMOD.BITS_16) ? 16 : 8), get(IISMOD.MSB_JUSTIFIED) != 0,
          static_cast<double>(sched_.clock().hz()) / static_cast<double>(frame_cycles().count())};
}

IisStatus Iis::status() const { return {s.running, format().rate, s.sent, s.received, s.overruns}; }

bool Iis::transmitter_on() const {
  return s.running && get(IISMOD.TRANSMIT) && get(IISFCON.TX_FIFO) && !get(IISCON.TX_IDLE);
}

bool Iis::receiver_on() const {
  return s.running && get(IISMOD.RECEIVE) && get(IISFCON.RX_FIFO) && !get(IISCON.RX_IDLE);
}

void Iis::slot() {
  // The next slot is counted from the event's own time, not from the current time, so a late call
  // does not shift the slots after it.
  const Cycles at = sched_.event_time();
  const int channel = s.right ? 1 : 0;
  // One input frame is fetched at the left slot and serves both channels.
  if (channel == 0) s.in = input_ ? input_(format()) : StereoFrame{};
  transmit(channel, at);
  if (receiver_on()) receive(channel, static_cast<std::uint16_t>(channel ? s.in.right : s.in.left));
  if (channel == 1) end_frame(at);
  s.right = !s.right;
  sched_.schedule(slot_event_, at + frame_cycles() / 2);
  update();
}

void Iis::transmit(int channel, Cycles at) {
  std::uint16_t v = 0;
  s.out_data[channel] = false;
  if (transmitter_on()) {
    // A value leaves the FIFO only in the slot of its own channel. If the FIFO runs dry after a
    // left value, a right value that arrives later waits for the next right slot, and the slots
    // between are sent as 0.
    if (s.tx.count && s.tx_next_right == (channel == 1)) {
      v = s.tx.pop();
      s.out_data[channel] = true;
      s.tx_next_right = !s.tx_next_right;
      ++s.sent;
    }
    if (slots_.connected()) slots_.send({s.out_data[channel], get(IISCON.TX_DMA) && get(IISFCON.TX_DMA_MODE), at});
  }
  (channel ? s.out.right : s.out.left) = static_cast<std::int16_t>(v);
}

void Iis::receive(int channel, std::uint16_t value) {
  // After the receiver turns on, a right value is dropped until a left one comes, so the FIFO
  // begins with a whole frame.
  if (s.rx_sync) {
    if (channel == 1) return;
    s.rx_sync = false;
  }
  // Removing two values instead of one keeps left and right in step.
  if (s.rx.full()) {  // the oldest frame makes room
    s.rx.pop();
    s.rx.pop();
    s.rx_lost += 2;
  }
  s.rx.push(value);
}

void Iis::end_frame(Cycles at) {
  if (frames_.connected())
    frames_.send(
        {s.out, {s.out_data[0], s.out_data[1]}, transmitter_on(), format(), at, sched_.clock().picos_at(at), s.in});
  // Cleared so that a slot without data in the next frame goes out as silence, not as the old
  // sample.
  s.out = {};
  s.out_data[0] = s.out_data[1] = false;
}

// Only looks at the FIFO; the value is removed by pop_fifo(), called from after_read(). With the
// FIFO empty it gives the stored IISFIF word.
std::uint16_t Iis::fifo_value() const {
  if (!get(IISFCON.RX_FIFO)) return 0;
  return s.rx.count ? s.rx.front() : static_cast<std::uint16_t>(s.reg[IISFIF]);
}

void Iis::pop_fifo() {
  if (!get(IISFCON.RX_FIFO)) {
    diag().report("iis:rx-off", "IISFIF read while the receive FIFO is disabled; it reads 0");
    return;
  }
  if (!s.rx.count) {
    diag().report("iis:rx-empty", "IISFIF read with the receive FIFO empty; it reads the last value again");
    return;
  }
  const std::uint16_t v = s.rx.pop();
  const Cycles now = sched_.now();
  // Lost values count as overruns only if the previous read was less than kStreamGapSeconds ago.
  // After a longer pause, or before the first read, nobody was keeping up with the stream, and the
  // loss is forgotten.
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
      // The stored word carries no live status, so the channel and FIFO flags are added at each
      // read.
      return s.reg[IISCON] | IISCON.RIGHT_CHANNEL.place(s.right) | IISCON.TX_FULL.place(s.tx.full()) |
             IISCON.RX_EMPTY.place(s.rx.empty());
    case IISFCON: return s.reg[IISFCON] | IISFCON.TX_COUNT.place(s.tx.count) | IISFCON.RX_COUNT.place(s.rx.count);
    case IISFIF: return fifo_value();
    default: return s.reg[index];
  }
}

void Iis::after_read(int index) {
  if (index == IISFIF) pop_fifo();
}

void Iis::on_write(int index, std::uint32_t) {
  switch (index) {
    case IISMOD:
      if (get(IISMOD.SLAVE))
        diag().report("iis:slave", "IISMOD selects slave mode, which is not modelled: the interface runs as master");
      break;
    case IISFCON:
      // Switching a FIFO off empties it, so old samples do not come back when it is enabled again.
      if (!get(IISFCON.TX_FIFO)) s.tx = {};
      if (!get(IISFCON.RX_FIFO)) s.rx = {};
      break;
    case IISFIF:
      if (!get(IISFCON.TX_FIFO))
        diag().report("iis:tx-off", "IISFIF written while the transmit FIFO is disabled; the value is lost");
      else if (s.tx.full())
        diag().report("iis:tx-full", "IISFIF written while the transmit FIFO is full; the value is lost");
      else
        s.tx.push(static_cast<std::uint16_t>(s.reg[IISFIF]));
      break;
    default: break;
  }
}

// Drops the slot event and lowers both requests without telling their listeners.
void Iis::reset_state() {
  sched_.cancel(slot_event_);
  tx_request_.hold(false);
  rx_request_.hold(false);
}

void Iis::after_restore() {
  tx_request_.hold(tx_requested());
  rx_request_.hold(rx_requested());
}

// Both registers have to select DMA, and the FIFO needs room. TX_IDLE is not tested, so the FIFO
// can be filled while the transmitter is held idle.
bool Iis::tx_requested() const {
  return s.running && get(IISCON.TX_DMA) && get(IISFCON.TX_DMA_MODE) && get(IISFCON.TX_FIFO) && get(IISMOD.TRANSMIT) &&
         !s.tx.full();
}

bool Iis::rx_requested() const {
  return s.running && get(IISCON.RX_DMA) && get(IISFCON.RX_DMA_MODE) && get(IISFCON.RX_FIFO) && get(IISMOD.RECEIVE) &&
         !s.rx.empty();
}

void Iis::update() {
  const bool run = clock_.level() && get(IISCON.ENABLE) && get(IISCON.PRESCALER);
  if (run != s.running) {
    // s.right is set once the left slot has been handled, so here half a frame is waiting to be
    // sent.
    if (!run && s.right) end_frame(sched_.now());  // a frame cut short still went out
    s.running = run;
    // Each run begins with a left slot, half a frame after the start.
    s.right = false;
    s.out = {};
    s.out_data[0] = s.out_data[1] = false;
    if (run)
      sched_.schedule(slot_event_, sched_.now() + frame_cycles() / 2);
    else
      sched_.cancel(slot_event_);
  }
  const bool tx_on = transmitter_on(), rx_on = receiver_on();
  // An empty FIFO at switch-on means the next value written is a left one. If values are already
  // queued, their channel order is kept.
  if (tx_on && !s.tx_on && !s.tx.count) s.tx_next_right = false;
  if (rx_on && !s.rx_on) s.rx_sync = true;
  s.tx_on = tx_on;
  s.rx_on = rx_on;

  // Both requests settle before either is heard.
  const bool tx_changed = tx_request_.hold(tx_requested()), rx_changed = rx_request_.hold(rx_requested());
  // A listener may access IISFIF while it is being told and so come back into this class, which is
  // why the state above is complete by now.
  if (tx_changed) tx_request_.notify();
  if (rx_changed) rx_request_.notify();
}

}  // namespace sim
