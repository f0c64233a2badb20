// The board's Philips UDA1341TS codec and its L3 control bus. Wires in: L3MODE (PB4),
// L3CLOCK (PB5) and L3DATA (PA9), read whenever one of them changes;
// each frame the IIS interface clocks, with its format; the IIS lines (PC0..PC3 in
// their IIS function) and CODECLK (PE8 in its function), without which the codec
// neither plays nor records; the microphone, a source of frames. Wires out: what the
// loudspeaker plays, one frame per IIS frame; IISDI's frame, what the ADC converts.
//
// L3: a bit on each rising edge of L3CLOCK, least significant first; eight bits make
// an address byte while L3MODE is low, a data byte while it is high. An address byte
// names a device (bits 7..2, the codec is 5) and a type (00 data registers, 10 status
// registers; 01, read-back, is not modelled). Status bytes: bit 7 clear status 0
// (reset, system clock, input format, DC filter), set status 1 (gain switches,
// polarities, double speed, ADC and DAC power). Data bytes: 00vvvvvv volume,
// 01bbbbtt bass and treble, 10pddmff mode (peak position, de-emphasis, mute, filter),
// 11000aaa selects an extended register, 111ddddd writes it. Reset on (status 0 bit 6)
// puts every other register back to its power-on value and holds the output silent.
// A byte to another device, a data byte before any address, an extended data byte
// before an extended address, or L3MODE changing in the middle of a byte is reported.
//
// Sound: the loudspeaker gets the DAC's input attenuated by the volume register (see
// uda1341ts_volume_db), and silence while the DAC is off, muted or in reset, or when
// the codec's system clock or input format does not match what the IIS lines carry
// (reported once each time the reason changes). The ADC gives the microphone's frames as they are while it is on:
// gain switches, input gain, microphone sensitivity, mixer mode and AGC are kept and
// shown but not applied, nor are bass, treble, de-emphasis and the filter modes.
// Frame n of the microphone is what the ADC converts at the n-th frame it is clocked.
// Power-on values (the data sheet leaves them to this model): 512 fs, IIS format, both
// converters on, volume 0 dB, mute off, every extended register 0.
#pragma once
#include <array>
#include <functional>
#include <string>

#include "sim/chip/iis.h"
#include "sim/core/audio.h"
#include "sim/core/device.h"
#include "sim/core/wire.h"

namespace sim {

namespace l3 {
struct Lines {
  bool mode, clock, data;
};
struct Event {
  enum Kind : std::uint8_t { None, Address, Data, Malformed } kind = None;
  std::uint8_t byte = 0;  // the byte (Address, Data) or the bits it had (Malformed)
};
// The bus decoder: fed the three lines after every change, it gives a byte each time
// the eighth bit of one arrives.
struct Decoder {
  Lines last;
  std::uint8_t shift, bits;
  Event step(Lines now);
};
struct Address {
  std::uint8_t device;  // bits 7..2
  std::uint8_t type;    // bits 1..0
};
Address decode_address(std::uint8_t byte);
}  // namespace l3

// A byte sent to the codec's data registers (type 00), decoded.
struct Uda1341Data {
  enum Kind : std::uint8_t { Volume, BassTreble, Mode, ExtendedAddress, ExtendedData } kind;
  std::uint8_t value;
};
Uda1341Data decode_uda1341_data(std::uint8_t byte);
// The attenuation of a volume register code in dB: 0 for 0 and 1, then 1 dB a step to
// -50 dB at 51, -52, -54, -57, -60 and -66 dB for 52..56, and silence (negative
// infinity) from 57 to 63.
double uda1341ts_volume_db(unsigned code);

struct CodecStatus {
  bool reset = false;
  unsigned system_clock_fs = 0;  // 512, 384 or 256 (0: the unused code)
  std::string format;            // "IIS", "LSB-justified 16 bits", "MSB-justified", ...
  bool dac = false, adc = false;
  unsigned volume = 0;   // the volume register: attenuation code 0..63
  double volume_db = 0;  // its attenuation (negative infinity: silent)
  bool mute = false;
  std::string mixer_mode;  // "double differential", "input channel 1", ...
};

struct CodecState {
  std::uint32_t reg[13];
  l3::Decoder l3;
  bool addressed;        // an address byte has been sent
  std::uint8_t address;  // the last one
  std::int8_t extended;  // the extended register selected (-1: none)
  std::uint64_t frames;  // frames clocked so far
  std::uint8_t problem;  // why the codec hears nothing (reported when it changes); 0: it hears
};

class Codec : public DeviceWithState<CodecState> {
 public:
  static constexpr std::uint8_t kL3Address = 5;
  using Microphone = std::function<StereoFrame(std::uint64_t frame, double rate)>;

  explicit Codec(Diagnostics& diag);
  // The port pins it hears through: the L3 lines' levels (L3MODE, L3CLOCK, L3DATA), and
  // whether the IIS lines (LRCK, DO, DI, SCLK) and its system clock are in their functions.
  struct Pins {
    Input l3_mode, l3_clock, l3_data;
    std::array<Input, 4> iis;
    Input system_clock;
  };
  Pins& pins() { return pins_; }

  void set_microphone(Microphone m) { microphone_ = std::move(m); }
  // What the loudspeaker plays, one frame per IIS frame, with the frame it came from.
  struct Played {
    StereoFrame played;
    IisFrame from;
  };
  Stream<Played>& speaker() { return speaker_; }
  // The serial side's two directions, once per frame.
  StereoFrame adc_frame(const IisFormat& format);
  void dac_frame(const IisFrame& frame);

  CodecStatus status() const;

 protected:
  void on_write(int index, std::uint32_t before) override;
  void reset_state() override;

 private:
  l3::Lines lines() const;
  void pins_changed();
  Input l3_line() {  // an L3 line: every change of its level is a step of the L3 bus
    return Input(false, [this](bool) { pins_changed(); });
  }
  void take_address(std::uint8_t byte);
  void take_data(std::uint8_t byte);
  bool hears(const IisFormat& format);
  std::uint8_t problem_with(const IisFormat& format) const;  // 0: it hears
  // Reports `problem` when it is new (out of the frames' way); returns false.
  [[gnu::cold, gnu::noinline]] bool complain(std::uint8_t problem, const IisFormat& format);

  Pins pins_{l3_line(), l3_line(), l3_line(), {}, Input()};
  Microphone microphone_;
  Stream<Played> speaker_;
};

}  // namespace sim
