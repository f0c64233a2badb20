#include "sim/board/codec.h"

#include <array>
#include <cmath>
#include <limits>

namespace sim {

namespace {
enum { STATUS0, STATUS1, VOLUME, BASS_TREBLE, MODE, EXT0 };
constexpr Register kRegisters[] = {
    {"STATUS0", 0x00, 0x00, Access::ReadWrite, 0x7f, 4, Reads::Steady},      // reset, system clock, input format, DC filter
    {"STATUS1", 0x04, 0x03, Access::ReadWrite, 0x7f, 4, Reads::Steady},      // gain switches, polarities, double speed, power
    {"VOLUME", 0x08, 0x00, Access::ReadWrite, 0x3f, 4, Reads::Steady},       // attenuation code
    {"BASS_TREBLE", 0x0c, 0x00, Access::ReadWrite, 0x3f, 4, Reads::Steady},
    {"MODE", 0x10, 0x00, Access::ReadWrite, 0x3f, 4, Reads::Steady},         // peak position, de-emphasis, mute, filter mode
    {"MIXER_GAIN_1", 0x14, 0, Access::ReadWrite, 0x1f, 4, Reads::Steady},    // extended register 0
    {"MIXER_GAIN_2", 0x18, 0, Access::ReadWrite, 0x1f, 4, Reads::Steady},    // 1
    {"MIC_MIXER", 0x1c, 0, Access::ReadWrite, 0x1f, 4, Reads::Steady},       // 2: microphone sensitivity, mixer mode
    {"EXT3", 0x20, 0, Access::ReadWrite, 0x1f, 4, Reads::Steady},            // 3
    {"AGC_INPUT_GAIN", 0x24, 0, Access::ReadWrite, 0x1f, 4, Reads::Steady},  // 4: AGC on, input gain low bits
    {"INPUT_GAIN", 0x28, 0, Access::ReadWrite, 0x1f, 4, Reads::Steady},      // 5: input gain high bits
    {"AGC_SETTINGS", 0x2c, 0, Access::ReadWrite, 0x1f, 4, Reads::Steady},    // 6
    {"EXT7", 0x30, 0, Access::ReadWrite, 0x1f, 4, Reads::Steady},            // 7
};
constexpr std::uint8_t kTypeData0 = 0, kTypeData1 = 1, kTypeStatus = 2;
// STATUS0
constexpr std::uint32_t kReset = 1u << 6;
// STATUS1
constexpr std::uint32_t kDacPower = 1u << 0, kAdcPower = 1u << 1;
// MODE
constexpr std::uint32_t kMute = 1u << 2;

constexpr const char* kFormats[8] = {"IIS",
                                     "LSB-justified 16 bits",
                                     "LSB-justified 18 bits",
                                     "LSB-justified 20 bits",
                                     "MSB-justified",
                                     "LSB-justified 16 bits in, MSB-justified out",
                                     "LSB-justified 18 bits in, MSB-justified out",
                                     "LSB-justified 20 bits in, MSB-justified out"};
constexpr const char* kMixerModes[4] = {"double differential", "input channel 1", "input channel 2",
                                        "digital mixer"};
constexpr unsigned kSystemClocks[4] = {512, 384, 256, 0};

std::string hex8(std::uint8_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02x", v);
  return b;
}

std::int16_t attenuated(std::int16_t v, unsigned code) {
  static const auto gains = [] {
    std::array<double, 64> g{};
    for (unsigned c = 0; c < g.size(); ++c) {
      const double db = uda1341ts_volume_db(c);
      g[c] = std::isinf(db) ? 0 : std::pow(10.0, db / 20);
    }
    return g;
  }();
  return static_cast<std::int16_t>(std::lrint(v * gains[code & 63]));  // |gain| <= 1: no overflow
}
}  // namespace

l3::Event l3::Decoder::step(Lines now) {
  Event e;
  if (now.mode != last.mode && bits) {
    e = {Event::Malformed, bits};
    bits = 0;
    shift = 0;
  }
  if (now.clock && !last.clock) {
    shift = static_cast<std::uint8_t>(shift | (now.data ? 1u : 0u) << bits);
    if (++bits == 8) {
      e = {now.mode ? Event::Data : Event::Address, shift};
      bits = 0;
      shift = 0;
    }
  }
  last = now;
  return e;
}

l3::Address l3::decode_address(std::uint8_t byte) {
  return {static_cast<std::uint8_t>(byte >> 2), static_cast<std::uint8_t>(byte & 3)};
}

Uda1341Data decode_uda1341_data(std::uint8_t byte) {
  switch (byte >> 6) {
    case 0: return {Uda1341Data::Volume, static_cast<std::uint8_t>(byte & 0x3f)};
    case 1: return {Uda1341Data::BassTreble, static_cast<std::uint8_t>(byte & 0x3f)};
    case 2: return {Uda1341Data::Mode, static_cast<std::uint8_t>(byte & 0x3f)};
    default:
      return byte & 0x20 ? Uda1341Data{Uda1341Data::ExtendedData, static_cast<std::uint8_t>(byte & 0x1f)}
                         : Uda1341Data{Uda1341Data::ExtendedAddress, static_cast<std::uint8_t>(byte & 0x07)};
  }
}

double uda1341ts_volume_db(unsigned code) {
  static constexpr double kBottom[] = {-52, -54, -57, -60, -66};  // codes 52..56
  if (code <= 1) return 0;
  if (code <= 51) return -static_cast<double>(code - 1);
  if (code <= 56) return kBottom[code - 52];
  return -std::numeric_limits<double>::infinity();
}

Codec::Codec(Pins pins, Diagnostics& diag) : DeviceWithState("codec", 0, 0, kRegisters, diag), pins_(pins) {
  for (Wire* w : {&pins.l3_mode, &pins.l3_clock, &pins.l3_data}) w->on_change([this](bool) { pins_changed(); });
}

l3::Lines Codec::lines() const {
  return {pins_.l3_mode.level(), pins_.l3_clock.level(), pins_.l3_data.level()};
}

void Codec::reset_state() {
  s.l3.last = lines();
  s.extended = -1;
}

void Codec::pins_changed() {
  const l3::Event e = s.l3.step(lines());
  if (e.kind == l3::Event::Address) take_address(e.byte);
  if (e.kind == l3::Event::Data) take_data(e.byte);
  if (e.kind == l3::Event::Malformed)
    diag().report("l3:malformed", "L3 transfer cut short: L3MODE changed after " + std::to_string(e.byte) +
                                      " bits of a byte; the bits are dropped");
}

void Codec::take_address(std::uint8_t byte) {
  const l3::Address a = l3::decode_address(byte);
  s.addressed = true;
  s.address = byte;
  if (a.device != kL3Address)
    diag().report("l3:device", "L3 address byte " + hex8(byte) + " is for device " + std::to_string(a.device) +
                                   ", not the UDA1341TS (" + std::to_string(kL3Address) +
                                   "): the data bytes after it are ignored");
  else if (a.type == kTypeData1)
    diag().report("l3:read", "L3 address byte " + hex8(byte) + " asks to read the codec back, which is not modelled");
  else if (a.type != kTypeData0 && a.type != kTypeStatus)
    diag().report("l3:type", "L3 address byte " + hex8(byte) + " has the unused type 11");
}

void Codec::take_data(std::uint8_t byte) {
  if (!s.addressed) {
    diag().report("l3:no-address", "L3 data byte " + hex8(byte) + " with no address byte before it; ignored");
    return;
  }
  const l3::Address a = l3::decode_address(s.address);
  if (a.device != kL3Address) {
    diag().report("l3:other", "L3 data byte " + hex8(byte) + " for device " + std::to_string(a.device) + " ignored");
    return;
  }
  if (a.type == kTypeStatus) {
    write((byte & 0x80 ? STATUS1 : STATUS0) * 4, byte & 0x7fu, 4);
    return;
  }
  if (a.type != kTypeData0) return;
  const Uda1341Data d = decode_uda1341_data(byte);
  switch (d.kind) {
    case Uda1341Data::Volume: write(VOLUME * 4, d.value, 4); break;
    case Uda1341Data::BassTreble: write(BASS_TREBLE * 4, d.value, 4); break;
    case Uda1341Data::Mode: write(MODE * 4, d.value, 4); break;
    case Uda1341Data::ExtendedAddress: s.extended = static_cast<std::int8_t>(d.value); break;
    case Uda1341Data::ExtendedData:
      if (s.extended < 0)
        diag().report("l3:no-extended", "L3 extended data byte " + hex8(byte) +
                                            " with no extended address before it; ignored");
      else
        write(static_cast<std::uint32_t>(EXT0 + s.extended) * 4, d.value, 4);
      break;
  }
}

void Codec::on_write(int index, std::uint32_t) {
  if (index == STATUS0 && (s.reg[STATUS0] & kReset))
    for (int i = STATUS1; i < static_cast<int>(std::size(kRegisters)); ++i) s.reg[i] = kRegisters[i].reset;
}

bool Codec::complain(std::uint8_t problem, const std::string& message) {
  if (problem != s.problem) diag().report("codec:" + std::to_string(problem), message);
  s.problem = problem;
  return false;
}

bool Codec::hears(const IisFormat& f) {
  enum : std::uint8_t { kPins = 1, kCodeclk, kClock, kFormat };
  for (const Wire* pin : pins_.iis)
    if (!pin->level())
      return complain(kPins, "the codec hears no IIS: PC0..PC3 are not all in their IIS function");
  if (!pins_.codeclk.level()) return complain(kCodeclk, "the codec has no system clock: PE8 is not CODECLK");
  const unsigned fs = kSystemClocks[(s.reg[STATUS0] >> 4) & 3];
  if (fs != f.fs_ratio)
    return complain(kClock, "the codec is set to a system clock of " + std::to_string(fs) + " fs but CODECLK runs at " +
                                std::to_string(f.fs_ratio) + " fs: it neither plays nor records");
  const unsigned format = (s.reg[STATUS0] >> 1) & 7;
  if (f.bits != 16 || format != (f.msb_justified ? 4u : 0u))
    return complain(kFormat, std::string("the codec expects ") + kFormats[format] + " but the IIS lines carry " +
                                 std::to_string(f.bits) + "-bit " + (f.msb_justified ? "MSB-justified" : "IIS") +
                                 " data: it neither plays nor records");
  s.problem = 0;
  return true;
}

StereoFrame Codec::adc_frame(const IisFormat& format) {
  const std::uint64_t n = s.frames++;
  if ((s.reg[STATUS0] & kReset) || !(s.reg[STATUS1] & kAdcPower) || !hears(format) || !microphone_) return {};
  return microphone_(n, format.rate);
}

void Codec::dac_frame(const IisFrame& frame) {
  StereoFrame out;
  if (!(s.reg[STATUS0] & kReset) && (s.reg[STATUS1] & kDacPower) && !(s.reg[MODE] & kMute) && hears(frame.format)) {
    out.left = attenuated(frame.sent.left, s.reg[VOLUME]);
    out.right = attenuated(frame.sent.right, s.reg[VOLUME]);
  }
  if (speaker_.connected()) speaker_.send({out, frame});
}

CodecStatus Codec::status() const {
  CodecStatus st;
  st.reset = s.reg[STATUS0] & kReset;
  st.system_clock_fs = kSystemClocks[(s.reg[STATUS0] >> 4) & 3];
  st.format = kFormats[(s.reg[STATUS0] >> 1) & 7];
  st.dac = s.reg[STATUS1] & kDacPower;
  st.adc = s.reg[STATUS1] & kAdcPower;
  st.volume = s.reg[VOLUME];
  st.volume_db = uda1341ts_volume_db(s.reg[VOLUME]);
  st.mute = s.reg[MODE] & kMute;
  st.mixer_mode = kMixerModes[s.reg[EXT0 + 2] & 3];
  return st;
}

}  // namespace sim
