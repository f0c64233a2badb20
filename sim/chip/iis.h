// IIS audio interface (window 0x01d18000), master mode. Wires in: MCLK and the IIS
// clock gate (CLKCON bit 14); IISDI, the frame the codec sends (asked for at the start
// of each frame). Wires out: every frame the serial side clocks (IISDO's two values, to
// the codec and to whoever records the stream), every slot the transmitter clocks (to
// whoever watches the stream's timing: the board's audio monitor), and the transmit and
// receive DMA requests (to BDMA channel 0).
//
// Frame clock: it runs while the clock gate, the prescaler (IISCON bit 1) and the
// interface (bit 0) are on, and starts with the left channel's slot one slot after it
// is switched on. A frame lasts (prescaler A's division) × (256 or 384, IISMOD bit 2)
// MCLK cycles; IISPSR's field N divides by 2(N + 1) for N below 8 and by 2(N - 8) + 1
// above, so 0x77 at 64 MHz gives 4096 cycles, 15 625 frames per second. Each half of
// a frame is one channel's slot: the left one first.
//
// FIFOs of 8 values each way. At the start of each slot the transmitter takes the
// next value for that channel; the receiver stores the value it got for it. IISCON
// bit 7 reads 1 while the transmit FIFO has no room, bit 6 while the receive FIFO
// holds nothing, bit 8 gives the channel of the slot now on the line. A value keeps
// its channel: the n-th value of a stream goes out in a left slot for even n and a
// right one for odd n, so a late value waits for its channel's slot instead of
// swapping the two; a transmitter that starts with an empty FIFO begins with the
// left channel, and a receiver that starts waits for a left slot.
//
// Underruns and overruns: a slot whose transmit FIFO had no value for it is sent as 0
// (whether that is a glitch or a pause is the board's audio monitor's to tell); a value
// that finds the receive FIFO full pushes its oldest frame (two values) out.
// Values pushed out before the receive FIFO is read again count as overruns; a second
// or more without a read ends a recording, so the overflow of an unread FIFO before
// one is not counted. A processor write to a full or disabled transmit FIFO, or a read
// of an empty receive FIFO, is reported.
//
// DMA: the transmit request is up while IISCON bit 5, IISFCON bits 11 and 9, the
// transmit mode and the interface are on and the FIFO has room; the receive request
// likewise (bits 4, 10, 8) while the FIFO holds a value. Disabling a FIFO (IISFCON
// bit 9 or 8) empties it. The idle commands (IISCON bits 3 and 2) hold a direction
// without counting its slots. Not modelled: slave mode, the serial bit timing within
// a slot (IISMOD bits 1..0 and 5 are stored), prescaler B (CODECLK is taken to follow
// prescaler A), 8-bit data (the low byte of each value is sent as it is).
#pragma once
#include <functional>

#include "sim/core/audio.h"
#include "sim/core/device.h"
#include "sim/core/ring.h"
#include "sim/core/scheduler.h"
#include "sim/core/wire.h"

namespace sim {

// What the serial lines carry, as the codec must be set up to match.
struct IisFormat {
  std::uint16_t fs_ratio;  // CODECLK cycles per frame: 256 or 384
  std::uint8_t bits;       // bits per channel: 8 or 16
  bool msb_justified;      // IISMOD bit 4: MSB-justified instead of the IIS format
  double rate;             // frames per second
};

// One frame as the serial side clocked it.
struct IisFrame {
  StereoFrame sent;   // IISDO's values; 0 where the transmit FIFO had none
  bool data[2];       // each channel's value came from the transmit FIFO
  bool transmitting;  // the transmitter was on (selected, FIFO enabled, not idle)
  IisFormat format;
  Cycles end;              // the cycle the frame ended at
  Picos at;                // the same instant in emulated time
  StereoFrame received{};  // IISDI's values
};

// One slot the transmitter clocked while it was on.
struct IisSlot {
  bool data;  // its value came from the transmit FIFO (else it went out as 0)
  bool dma;   // BDMA feeds the FIFO (IISCON's and IISFCON's transmit DMA bits set)
  Cycles at;
};

struct IisStatus {
  bool running = false;                      // the frame clock runs
  double frame_rate = 0;                     // frames per second at the current settings
  std::uint64_t sent = 0;                    // values the transmitter took
  std::uint64_t received = 0, overruns = 0;  // values read from the receive FIFO; values lost
};

struct IisState {
  std::uint32_t reg[5];
  Ring<std::uint16_t, 8> tx, rx;
  bool running;         // the frame clock runs
  bool right;           // the slot on the line is the right channel's
  bool tx_on, rx_on;    // each direction was moving at the last update
  bool tx_next_right;   // the transmit FIFO's head value belongs to the right channel
  bool rx_sync;         // the receiver waits for a left slot to begin
  StereoFrame out, in;  // the frame being sent, and the one being received
  bool out_data[2];
  bool rx_started;        // a value was read since power-on
  Cycles rx_last;         // when
  std::uint32_t rx_lost;  // values lost since then
  std::uint64_t sent, received, overruns;
};

class Iis : public DeviceWithState<IisState> {
 public:
  static constexpr std::uint32_t kBase = 0x01d18000;
  static constexpr int kFifoSize = 8;
  // A recording's longest pause between two reads of the receive FIFO.
  static constexpr double kStreamGapSeconds = 1.0;

  Iis(Scheduler& sched, Diagnostics& diag);
  Input& clock_gate() { return clock_; }

  // Every frame the serial side clocks out.
  Stream<IisFrame>& frames() { return frames_; }
  // Every slot the transmitter clocks while it is on.
  Stream<IisSlot>& slots() { return slots_; }
  // IISDI: the frame the codec sends, asked for at the start of each frame.
  void set_input(std::function<StereoFrame(const IisFormat&)> f) { input_ = std::move(f); }
  // The DMA requests: both lines settle before either is heard.
  Wire& tx_request() { return tx_request_; }
  Wire& rx_request() { return rx_request_; }

  Cycles frame_cycles() const;
  IisFormat format() const;
  int tx_fifo_level() const { return s.tx.count; }  // the values waiting in the transmit FIFO
  IisStatus status() const;

 protected:
  std::uint32_t on_read(int index) override;
  void after_read(int index) override;
  void on_write(int index, std::uint32_t before) override;
  void reset_state() override;
  void update() override;
  void after_restore() override;

 private:
  bool transmitter_on() const;
  bool tx_requested() const;  // the DMA request lines' levels, from the state
  bool rx_requested() const;
  bool receiver_on() const;
  void slot();
  void transmit(int channel, Cycles at);
  void receive(int channel, std::uint16_t value);
  void end_frame(Cycles at);
  std::uint16_t fifo_value() const;  // what IISFIF reads as
  void pop_fifo();                   // the read of IISFIF takes it

  Scheduler& sched_;
  Input clock_;
  Scheduler::EventId slot_event_;
  Stream<IisFrame> frames_;
  Stream<IisSlot> slots_;
  std::function<StereoFrame(const IisFormat&)> input_;
  Wire tx_request_, rx_request_;
};

}  // namespace sim
