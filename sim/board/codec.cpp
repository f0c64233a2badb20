/*
 * Models the codec from its pins to its sound. Each change of an L3 line goes through the decoder,
 * whose complete bytes either select a device and type or are written to the register table. The
 * frame methods then read those registers to decide whether a frame passes or becomes silence. An
 * address byte has to come before the data bytes it governs, and an extended address before
 * extended data. Recording and playing share one record of why the codec cannot hear the IIS
 * lines, so a lasting mismatch is not reported at each frame.
 */
#include "sim/board/codec.h"

#include <array>
#include <cmath>
#include <limits>

namespace sim {

namespace {
SIM_FIELDS(kStatus0, (DC_FILTER, 0), (INPUT_FORMAT, 1, 3), (SYSTEM_CLOCK, 4, 2), (RESET, 6));
SIM_FIELDS(kStatus1,
    (DAC_POWER, 0, 1, 1), (ADC_POWER, 1, 1, 1), (DS, 2), (PDA, 3), (PAD, 4), (IGS, 5), (OGS, 6));
SIM_FIELDS(kBassTreble, (TREBLE, 0, 2), (BASS, 2, 4));
SIM_FIELDS(kMode, (FILTER_MODE, 0, 2), (MUTE, 2), (DE_EMPHASIS, 3, 2), (PEAK, 5));
SIM_FIELDS(kMicMixer, (MIXER_MODE, 0, 2), (MIC_SENSITIVITY, 2, 3));
SIM_FIELDS(kAgcInputGain, (INPUT_GAIN_LOW, 0, 2), (RESERVED, 2, 2), (AGC, 4));
SIM_REGISTERS(kCodecRegisters,
    (STATUS0, 0x00, kStatus0, Access::ReadWrite, Reads::Steady),
    (STATUS1, 0x04, kStatus1, Access::ReadWrite, Reads::Steady),
    (VOLUME, 0x08, Number{6}, Access::ReadWrite, Reads::Steady),  // attenuation code
    (BASS_TREBLE, 0x0c, kBassTreble, Access::ReadWrite, Reads::Steady),
    (MODE, 0x10, kMode, Access::ReadWrite, Reads::Steady),
    // The extended registers 0..7.
    (MIXER_GAIN_1, 0x14, Number{5}, Access::ReadWrite, Reads::Steady),
    (MIXER_GAIN_2, 0x18, Number{5}, Access::ReadWrite, Reads::Steady),
    (MIC_MIXER, 0x1c, kMicMixer, Access::ReadWrite, Reads::Steady),
    (EXT3, 0x20, Number{5}, Access::ReadWrite, Reads::Steady),
    (AGC_INPUT_GAIN, 0x24, kAgcInputGain, Access::ReadWrite, Reads::Steady),
    (INPUT_GAIN, 0x28, Number{5}, Access::ReadWrite, Reads::Steady),  // the input gain's high bits
    (AGC_SETTINGS, 0x2c, Number{5}, Access::ReadWrite, Reads::Steady),
    (EXT7, 0x30, Number{5}, Access::ReadWrite, Reads::Steady));
// An extended register's index is EXT0 plus its 3-bit address, so these eight entries must stay
// adjacent and in order.
constexpr int EXT0 = MIXER_GAIN_1;
static_assert(EXT7 == EXT0 + 7, "the extended registers in order");
constexpr std::uint8_t kTypeData0 = 0, kTypeData1 = 1, kTypeStatus = 2;

constexpr const char* kFormats[8] = {"IIS",
                                     "LSB-justified 16 bits",
                                     "LSB-justified 18 bits",
                                     "LSB-justified 20 bits",
                                     "MSB-justified",
                                     "LSB-justified 16 bits in, MSB-justified out",
                                     "LSB-justified 18 bits in, MSB-justified out",
                                     "LSB-justified 20 bits in, MSB-justified out"};
constexpr const char* kMixerModes[4] = {"double differential", "input channel 1", "input channel 2", "digital mixer"};
// Indexed by the 2-bit SYSTEM_CLOCK field, in multiples of fs; the unused code 3 gives 0.
constexpr unsigned kSystemClocks[4] = {512, 384, 256, 0};

std::string hex8(std::uint8_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02x", v);
  return b;
}

// Scales a sample by the gain of a volume code, from a table built at the first call. Code 21 is
// -20 dB, a gain of 0.1, so a sample of 10000 becomes 1000. The mask keeps the index within the 64
// entries.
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

// Takes one change of the lines and gives at most one event. Bits enter from the least significant
// end: a byte whose third and fifth bits are 1 builds up as 4, then 4 + 16 = 0x14, which
// decode_address() splits into device 5, type 0.
l3::Event l3::Decoder::step(Lines now) {
  Event e;
  // Looked at before the clock, so that a bit clocked in the same step as the mode change starts
  // the new byte instead of joining the dropped one.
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
  // Kept on every step, since both the edge and the mode change are found by comparing with it.
  last = now;
  return e;
}

l3::Address l3::decode_address(std::uint8_t byte) {
  return {static_cast<std::uint8_t>(byte >> 2), static_cast<std::uint8_t>(byte & 3)};
}

// The top two bits choose the group, and in group 3 bit 5 tells data from address: 0x15 is volume
// code 21, 0xc2 selects extended register 2, and 0xe5 carries the value 5 for it.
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

Codec::Codec(Diagnostics& diag) : DeviceWithState("codec", 0, 0, kCodecRegisters, diag) {}

l3::Lines Codec::lines() const { return {pins_.l3_mode.level(), pins_.l3_clock.level(), pins_.l3_data.level()}; }

void Codec::reset_state() {
  // Starts from the present levels, so a clock line that is already high is not taken for a rising
  // edge at the next change.
  s.l3.last = lines();
  // 0 is a valid extended register, so "none" needs a value of its own.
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
  // Stored even when the byte names another device or an unsupported type: take_data() needs it to
  // drop the bytes that follow, rather than apply them under the previous address.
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
    // Bit 7 picks the register and the other seven are its value: 0x40 goes to STATUS0 with RESET
    // set.
    write(kCodecRegisters[byte & 0x80 ? STATUS1 : STATUS0].offset, byte & 0x7fu, 4);
    return;
  }
  // Types 1 and 3 were reported when their address byte came, so their data is dropped without
  // another report.
  if (a.type != kTypeData0) return;
  const Uda1341Data d = decode_uda1341_data(byte);
  switch (d.kind) {
    case Uda1341Data::Volume: write(kCodecRegisters[VOLUME].offset, d.value, 4); break;
    case Uda1341Data::BassTreble: write(kCodecRegisters[BASS_TREBLE].offset, d.value, 4); break;
    case Uda1341Data::Mode: write(kCodecRegisters[MODE].offset, d.value, 4); break;
    // The selection stays after a data byte, so several extended data bytes in a row write the
    // same register.
    case Uda1341Data::ExtendedAddress: s.extended = static_cast<std::int8_t>(d.value); break;
    case Uda1341Data::ExtendedData:
      if (s.extended < 0)
        diag().report("l3:no-extended",
                      "L3 extended data byte " + hex8(byte) + " with no extended address before it; ignored");
      else
        write(kCodecRegisters[EXT0 + s.extended].offset, d.value, 4);
      break;
  }
}

// Puts back everything after STATUS0 in the table when STATUS0 is written with RESET set. STATUS0
// itself keeps the value just written, clock and format included, so it has to remain the first
// entry.
void Codec::on_write(int index, std::uint32_t) {
  if (index == STATUS0 && get(STATUS0.RESET))
    for (int i = STATUS1; i < static_cast<int>(std::size(kCodecRegisters)); ++i) s.reg[i] = kCodecRegisters[i].reset;
}

namespace {
// kHears must stay 0, the value hears() stores in s.problem once nothing is wrong; the others also
// number the diagnostic keys.
enum : std::uint8_t { kHears, kPins, kCodeclk, kClock, kFormat };
}  // namespace

// Gives the first obstacle found, from the wiring to the data format, so a later one shows only
// when those before it are gone. With SYSTEM_CLOCK at code 0 (512 fs) and CODECLK at 256 fs the
// answer is kClock; code 2 would match.
std::uint8_t Codec::problem_with(const IisFormat& f) const {
  for (const Input& pin : pins_.iis)
    if (!pin.level()) return kPins;
  if (!pins_.system_clock.level()) return kCodeclk;
  if (kSystemClocks[get(STATUS0.SYSTEM_CLOCK)] != f.fs_ratio) return kClock;
  // Only 16-bit data in IIS (code 0) or MSB-justified (code 4) form can match; the LSB-justified
  // settings are refused here.
  if (f.bits != 16 || get(STATUS0.INPUT_FORMAT) != (f.msb_justified ? 4u : 0u)) return kFormat;
  return kHears;
}

// Builds the message only when the reason differs from the last one, and returns false so that
// hears() can pass the result straight on.
bool Codec::complain(std::uint8_t problem, const IisFormat& f) {
  if (problem != s.problem) {
    const unsigned fs = kSystemClocks[get(STATUS0.SYSTEM_CLOCK)], format = get(STATUS0.INPUT_FORMAT);
    std::string message;
    switch (problem) {
      case kPins: message = "the codec hears no IIS: PC0..PC3 are not all in their IIS function"; break;
      case kCodeclk: message = "the codec has no system clock: PE8 is not CODECLK"; break;
      case kClock:
        message = "the codec is set to a system clock of " + std::to_string(fs) + " fs but CODECLK runs at " +
                  std::to_string(f.fs_ratio) + " fs: it neither plays nor records";
        break;
      default:
        message = std::string("the codec expects ") + kFormats[format] + " but the IIS lines carry " +
                  std::to_string(f.bits) + "-bit " + (f.msb_justified ? "MSB-justified" : "IIS") +
                  " data: it neither plays nor records";
    }
    diag().report("codec:" + std::to_string(problem), message);
  }
  s.problem = problem;
  return false;
}

bool Codec::hears(const IisFormat& f) {
  const std::uint8_t problem = problem_with(f);
  if (problem != kHears) return complain(problem, f);
  // Forgets the last reason, so the same problem is reported again if it returns after good
  // frames.
  s.problem = 0;
  return true;
}

StereoFrame Codec::adc_frame(const IisFormat& format) {
  // Counts frames that end up silent as well, so the microphone's position follows the frames
  // clocked and does not pause while the ADC is off.
  const std::uint64_t n = s.frames++;
  // hears() comes after the reset and power tests, so a converter that is off raises no complaint
  // about clock or format.
  if (get(STATUS0.RESET) || !get(STATUS1.ADC_POWER) || !hears(format) || !microphone_) return {};
  return microphone_(n, format.rate);
}

void Codec::dac_frame(const IisFrame& frame) {
  StereoFrame out;
  if (!get(STATUS0.RESET) && get(STATUS1.DAC_POWER) && !get(MODE.MUTE) && hears(frame.format)) {
    out.left = attenuated(frame.sent.left, s.reg[VOLUME]);
    out.right = attenuated(frame.sent.right, s.reg[VOLUME]);
  }
  // Sent for silent frames too, which keeps the loudspeaker at one frame per IIS frame.
  if (speaker_.connected()) speaker_.send({out, frame});
}

CodecStatus Codec::status() const {
  CodecStatus st;
  st.reset = get(STATUS0.RESET);
  st.system_clock_fs = kSystemClocks[get(STATUS0.SYSTEM_CLOCK)];
  st.format = kFormats[get(STATUS0.INPUT_FORMAT)];
  st.dac = get(STATUS1.DAC_POWER);
  st.adc = get(STATUS1.ADC_POWER);
  st.volume = s.reg[VOLUME];
  st.volume_db = uda1341ts_volume_db(s.reg[VOLUME]);
  st.mute = get(MODE.MUTE);
  st.mixer_mode = kMixerModes[get(MIC_MIXER.MIXER_MODE)];
  return st;
}

}  // namespace sim
