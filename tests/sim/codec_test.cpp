/*
 * Checks the codec model at two levels. Free functions and the L3 decoder are fed hand-made line
 * levels and bytes, with no board around them; the fixture then wires a codec to GPIO pins and
 * drives it by port register writes, so a byte travels from port latch to pin to decoder to codec
 * register. Sound is checked at both ends: frames handed to the DAC are collected as played, and
 * ADC frames come from a microphone callback. The codec keeps the last L3 address, so each data
 * byte's meaning depends on what was sent before it.
 */
#include "sim/board/codec.h"

#include <cmath>
#include <vector>

#include "sim/board/netlist.h"
#include "sim/chip/gpio.h"
#include "tests/sim/device_fixture.h"

namespace {

using sim::l3::Event;
using sim::l3::Lines;
enum : std::uint32_t { PCONA = 0x00, PDATA = 0x04, PCONB = 0x08, PDATB = 0x0c, PCONC = 0x10, PCONE = 0x28 };

// The line levels of one byte sent as the L3 protocol has it: mode set with the clock
// high, then per bit the clock low, the data, the clock high.
std::vector<Lines> byte_on_the_bus(std::uint8_t byte, bool mode) {
  // Each entry is {mode, clock, data}. A byte makes 26 of them: one to set the mode, three for
  // each of eight bits, and one that returns the mode to high.
  std::vector<Lines> v{{mode, true, true}};
  for (int i = 0; i < 8; ++i) {
    const bool bit = (byte >> i) & 1;
    // The clock falls with the data still at its old level, so the data line changes only while
    // the clock is low and is steady at the rising edge.
    v.push_back({mode, false, v.back().data});
    v.push_back({mode, false, bit});
    v.push_back({mode, true, bit});
  }
  v.push_back({true, true, v.back().data});
  return v;
}

// The decoder is taken by reference and keeps its state from one call to the next; steps that
// complete nothing are left out of the result.
std::vector<Event> decode(sim::l3::Decoder& d, const std::vector<Lines>& lines) {
  std::vector<Event> out;
  for (const Lines& l : lines) {
    const Event e = d.step(l);
    if (e.kind != Event::None) out.push_back(e);
  }
  return out;
}

TEST(L3Decoder, TakesABitOnEachRisingClockEdgeLeastSignificantFirst) {
  // Starts with all three lines high and no bits gathered, so the first entry of a byte makes no
  // clock edge.
  sim::l3::Decoder d{{true, true, true}, 0, 0};
  auto lines = byte_on_the_bus(0x16, false);
  const auto more = byte_on_the_bus(0xa5, true);
  lines.insert(lines.end(), more.begin(), more.end());
  const auto events = decode(d, lines);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Event::Address);
  EXPECT_EQ(events[0].byte, 0x16);
  EXPECT_EQ(events[1].kind, Event::Data);
  EXPECT_EQ(events[1].byte, 0xa5);
}

TEST(L3Decoder, AModeChangeInsideAByteIsMalformedAndDropsItsBits) {
  sim::l3::Decoder d{{true, true, true}, 0, 0};
  std::vector<Lines> lines = byte_on_the_bus(0xff, true);
  // Ten entries remain, ending with the clock high after the third bit. The next byte starts by
  // pulling the mode low, which is the change that yields Malformed, with the bit count 3 in its
  // byte field.
  lines.resize(1 + 3 * 3);  // the mode line, then three bits
  const auto rest = byte_on_the_bus(0x14, false);
  lines.insert(lines.end(), rest.begin(), rest.end());
  const auto events = decode(d, lines);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Event::Malformed);
  EXPECT_EQ(events[0].byte, 3);
  EXPECT_EQ(events[1].kind, Event::Address);
  EXPECT_EQ(events[1].byte, 0x14);
}

// An address byte holds the device in its upper six bits and the type in the lower two: 0x16 is 5
// * 4 + 2. In a data byte the top two bits choose the kind and six bits are the value (0x5a gives
// 0x1a), except that 110 and 111 on top mark the extended kinds, with five bits of value.
TEST(L3Decoder, DecodesAddressAndDataBytes) {
  EXPECT_EQ(sim::l3::decode_address(0x16).device, 5);
  EXPECT_EQ(sim::l3::decode_address(0x16).type, 2);
  EXPECT_EQ(sim::l3::decode_address(0x14).type, 0);
  EXPECT_EQ(sim::l3::decode_address(0x21).device, 8);
  struct Case {
    std::uint8_t byte;
    sim::Uda1341Data::Kind kind;
    std::uint8_t value;
  };
  const Case cases[] = {{0x00, sim::Uda1341Data::Volume, 0},          {0x3f, sim::Uda1341Data::Volume, 63},
                        {0x5a, sim::Uda1341Data::BassTreble, 0x1a},   {0x84, sim::Uda1341Data::Mode, 4},
                        {0xc2, sim::Uda1341Data::ExtendedAddress, 2}, {0xe1, sim::Uda1341Data::ExtendedData, 1},
                        {0xff, sim::Uda1341Data::ExtendedData, 0x1f}};
  for (const Case& c : cases) {
    const sim::Uda1341Data d = sim::decode_uda1341_data(c.byte);
    EXPECT_EQ(d.kind, c.kind) << int{c.byte};
    EXPECT_EQ(d.value, c.value) << int{c.byte};
  }
}

// Codes 0 and 1 both give 0 dB, then code n gives -(n - 1) dB up to 51. From 52 the steps widen,
// and from 57 to 63 the result is infinite.
TEST(Uda1341Volume, AttenuatesOneDecibelAStepThenFasterThenSilences) {
  const std::pair<unsigned, double> cases[] = {{0, 0},    {1, 0},    {2, -1},   {31, -30}, {51, -50},
                                               {52, -52}, {53, -54}, {54, -57}, {55, -60}, {56, -66}};
  for (auto [code, db] : cases) EXPECT_EQ(sim::uda1341ts_volume_db(code), db) << code;
  for (unsigned code = 57; code < 64; ++code) EXPECT_TRUE(std::isinf(sim::uda1341ts_volume_db(code))) << code;
}

// The codec on the board's pins, driven as the firmware drives them.
class CodecTest : public test::DeviceTest {
 protected:
  CodecTest() {
    sim::connect_s3cev40({.gpio = &gpio, .codec = &codec});
    gpio.reset();
    codec.reset();
    // PA9, PB4 and PB5 carry data, mode and clock; with their latches already high, turning them
    // into outputs puts no low level on the bus.
    g(PDATA, 0x3ff);  // the latches high first, as the firmware's port set-up does
    g(PDATB, 0x630);
    g(PCONA, 0x0fe);    // PA9 output
    g(PCONB, 0x14f);    // PB4, PB5 outputs
    g(PCONC, 0xff);     // PC0..3: IIS
    g(PCONE, 0x20000);  // PE8: CODECLK
    codec.speaker().on_value([this](const sim::Codec::Played& p) { played.push_back(p.played); });
  }
  void g(std::uint32_t offset, std::uint32_t v) { gpio.write(offset, v, 4); }
  void send(std::uint8_t byte, int mode) {
    for (const Lines& l : byte_on_the_bus(byte, mode)) {
      g(PDATA, l.data ? 0x200 : 0);
      g(PDATB, 0x600 | (l.mode ? 0x10 : 0) | (l.clock ? 0x20 : 0));
    }
  }
  // Pairs are {mode, byte}, the reverse of the other overload's arguments: mode 0 sends an
  // address, 1 sends data.
  void send(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
    for (auto [mode, byte] : bytes) send(byte, mode);
  }
  // The firmware's set-up: reset, 256 fs, IIS; input channel 1; full volume; both converters.
  void set_up() {
    // Ends with 0x16 as the current address, so a data byte sent next without an address goes to
    // the status registers.
    send(
        {{0, 0x16}, {1, 0x60}, {1, 0x20}, {0, 0x14}, {1, 0xc2}, {1, 0xe1}, {0, 0x14}, {1, 0x00}, {0, 0x16}, {1, 0xa3}});
  }
  sim::IisFrame frame(std::int16_t l, std::int16_t r) {
    return {{l, r}, {true, true}, true, {256, 16, false, 15625}, sim::Cycles{}, sim::Picos{}};
  }

  sim::Gpio gpio{diag};
  sim::Codec codec{diag};
  std::vector<sim::StereoFrame> played;
};

TEST_F(CodecTest, TakesItsSetUpFromTheL3Bus) {
  EXPECT_EQ(codec.status().system_clock_fs, 512u) << "power-on";
  set_up();
  const sim::CodecStatus st = codec.status();
  EXPECT_FALSE(st.reset);
  EXPECT_EQ(st.system_clock_fs, 256u);
  EXPECT_EQ(st.format, "IIS");
  EXPECT_TRUE(st.dac && st.adc);
  EXPECT_EQ(st.volume, 0u);
  EXPECT_EQ(st.mixer_mode, "input channel 1");
  // Code 31 is -30 dB; 0x84 is a mode byte whose value 4 sets the mute.
  send({{0, 0x14}, {1, 0x1f}, {1, 0x84}});
  EXPECT_EQ(codec.status().volume_db, -30);
  EXPECT_TRUE(codec.status().mute);
  EXPECT_TRUE(reports.empty()) << reports.front();

  send({{0, 0x16}, {1, 0x40}});  // reset on: the other registers back to their power-on values
  EXPECT_TRUE(codec.status().reset);
  EXPECT_EQ(codec.status().volume, 0u);
  EXPECT_FALSE(codec.status().mute);
  EXPECT_EQ(codec.status().mixer_mode, "double differential");
}

TEST_F(CodecTest, ReportsBytesItCannotTake) {
  send({{1, 0x1f}});
  EXPECT_TRUE(reported("no address byte before it"));
  send({{0, 0x21}, {1, 0x1f}});  // device 8
  EXPECT_TRUE(reported("is for device 8, not the UDA1341TS"));
  EXPECT_TRUE(reported("for device 8 ignored"));
  EXPECT_EQ(codec.status().volume, 0u);
  send({{0, 0x14}, {1, 0xe3}});
  EXPECT_TRUE(reported("no extended address before it"));
  // Three bits, then the mode drops for an address byte.
  for (int i = 0; i < 3; ++i) {
    g(PDATB, 0x610);
    g(PDATB, 0x630);
  }
  send({{0, 0x14}});
  EXPECT_TRUE(reported("L3MODE changed after 3 bits"));
}

// Every frame given to the DAC adds one entry to played, a silent one when the codec should not
// sound, so the seven calls match the seven expected frames in order.
TEST_F(CodecTest, PlaysTheDacInputAtItsVolumeAndOnlyWhenItShould) {
  codec.dac_frame(frame(1000, -1000));
  EXPECT_TRUE(reported("system clock of 512 fs but CODECLK runs at 256 fs"));
  set_up();
  codec.dac_frame(frame(1000, -1000));
  // Code 21 is -20 dB, a tenth of the amplitude: 1000 becomes 100.
  send({{0, 0x14}, {1, 21}});  // -20 dB
  codec.dac_frame(frame(1000, -1000));
  send({{1, 0x84}});  // mute
  codec.dac_frame(frame(1000, -1000));
  send({{1, 0x80}, {0, 0x16}, {1, 0xa2}});  // mute off, DAC off
  codec.dac_frame(frame(1000, -1000));
  send({{1, 0xa3}, {0, 0x14}, {1, 0x3f}});  // DAC on, the most attenuation: silence
  codec.dac_frame(frame(1000, -1000));
  g(PCONC, 0x55);  // PC0..3 plain outputs
  // Goes to the 0x14 address sent earlier and restores full volume, so only the pin functions can
  // account for the last silent frame.
  send({{1, 0x00}});
  codec.dac_frame(frame(1000, -1000));
  EXPECT_TRUE(reported("PC0..PC3 are not all in their IIS function"));
  const std::vector<sim::StereoFrame> expected = {{0, 0}, {1000, -1000}, {100, -100}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
  EXPECT_EQ(played, expected);
}

// The frame number advances on every adc_frame call, even when the microphone is not asked. Call 0
// is refused for the clock ratio and call 3 because the ADC is off, which leaves 1, 2 and 4; the
// reset within set_up does not restart the count.
TEST_F(CodecTest, TheAdcGivesTheMicrophoneFrameByFrameWhileItIsOn) {
  std::vector<std::uint64_t> asked;
  codec.set_microphone([&](std::uint64_t n, double rate) {
    asked.push_back(n);
    EXPECT_EQ(rate, 15625.0);
    return sim::StereoFrame{static_cast<std::int16_t>(n), static_cast<std::int16_t>(-static_cast<int>(n))};
  });
  const sim::IisFormat f{256, 16, false, 15625};
  EXPECT_EQ(codec.adc_frame(f), (sim::StereoFrame{})) << "512 fs at power-on";
  set_up();
  EXPECT_EQ(codec.adc_frame(f), (sim::StereoFrame{1, -1}));
  EXPECT_EQ(codec.adc_frame(f), (sim::StereoFrame{2, -2}));
  send({{0, 0x16}, {1, 0xa1}});  // ADC off
  EXPECT_EQ(codec.adc_frame(f), (sim::StereoFrame{}));
  send({{1, 0xa3}});
  EXPECT_EQ(codec.adc_frame(f), (sim::StereoFrame{4, -4})) << "the microphone went on meanwhile";
  EXPECT_EQ(asked, (std::vector<std::uint64_t>{1, 2, 4}));
}

}  // namespace
