// The UDA1341TS driver on the real image: the bytes it sends over L3 and what the
// board's codec makes of them.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/board/codec.h"
#include "sim/board/status.h"
#include "tests/support/firmware_board.h"
#include "tests/support/l3_trace.h"
#include "tests/support/registers.h"

namespace {

using test::FirmwareBoard;
using test::L3Byte;
using test::reg;
// DAC and ADC are single bits, so DAC | ADC (3) names both converters in one call.
constexpr std::uint32_t DAC = 1, ADC = 2, VOL_MAX = 0x3f, VOL_MED = 0x20, VOL_MIN = 0, RIGHT = 2;
constexpr int A = 0, D = 1;  // address and data mode

// The L3 bytes a call sends.
std::vector<L3Byte> bytes_of(FirmwareBoard& board, const char* fn, std::initializer_list<std::uint32_t> args = {}) {
  // The port levels are read before the trace starts, because l3_bits needs the levels that held
  // before the first traced write. Read after the call, they would be the levels the call left
  // behind.
  const std::uint32_t pdata = board.bus().peek(reg("PDATA")), pdatb = board.bus().peek(reg("PDATB"));
  board.start_trace();
  board.call(fn, args);
  return test::l3_bytes(test::l3_bits(board.stop_trace(), pdata, pdatb));
}

TEST(Uda1341ts, InitSendsTwelveBytesAndLeavesTheCodecReady) {
  FirmwareBoard board;
  // In this sequence 0x16 comes before the status bytes and 0x14 before the data bytes. The last
  // two status bytes switch the converters on in turn: 0xa1 has the DAC bit alone, 0xa3 has the
  // DAC and ADC bits.
  const std::vector<L3Byte> expected = {{A, 0x16}, {D, 0x60}, {D, 0x20}, {A, 0x14}, {D, 0xc2}, {D, 0xe1},
                                        {A, 0x14}, {D, 0x00}, {A, 0x16}, {D, 0xa1}, {A, 0x16}, {D, 0xa3}};
  EXPECT_EQ(bytes_of(board, "uda1341ts_init"), expected);
  EXPECT_EQ(board.call("uda1341ts_getvol"), VOL_MAX);
  EXPECT_EQ(board.call("uda1341ts_status", {DAC}), 1u);
  EXPECT_EQ(board.call("uda1341ts_status", {ADC}), 1u);

  const sim::CodecStatus c = board.status().codec;
  EXPECT_FALSE(c.reset);
  EXPECT_EQ(c.system_clock_fs, 256u);
  EXPECT_EQ(c.format, "IIS");
  EXPECT_TRUE(c.dac && c.adc);
  // The codec holds attenuation, so the driver's full volume of 63 appears here as 0.
  EXPECT_EQ(c.volume, 0u);
  EXPECT_EQ(c.volume_db, 0.0);
  EXPECT_FALSE(c.mute);
  EXPECT_EQ(c.mixer_mode, "input channel 1");
}

TEST(Uda1341ts, VolumeIsSentAsAttenuationAndKeptInSixBits) {
  constexpr double kSilent = -INFINITY;
  struct Case {
    std::uint32_t vol, kept;
    std::uint8_t sent;
    double db;  // what the codec makes of it
  };
  // The driver keeps vol & 0x3f and sends 0x3f minus that. For 32 it sends 63 - 32 = 31 (0x1f). 64
  // has none of the low six bits set, so it is kept as 0 and silences the codec, while 0x7f is
  // kept as 63 and gives full volume.
  const Case cases[] = {{VOL_MAX, 63, 0x00, 0},
                        {VOL_MED, 32, 0x1f, -30},
                        {VOL_MIN, 0, 0x3f, kSilent},
                        {64, 0, 0x3f, kSilent},
                        {0x7f, 63, 0x00, 0}};
  FirmwareBoard board;
  board.call("uda1341ts_init");
  for (const Case& c : cases) {
    EXPECT_EQ(bytes_of(board, "uda1341ts_setvol", {c.vol}), (std::vector<L3Byte>{{A, 0x14}, {D, c.sent}})) << c.vol;
    EXPECT_EQ(board.call("uda1341ts_getvol"), c.kept) << c.vol;
    EXPECT_EQ(board.status().codec.volume, c.sent) << c.vol;
    EXPECT_EQ(board.status().codec.volume_db, c.db) << c.vol;
  }
}

TEST(Uda1341ts, ConvertersSwitchWithOneStatusByte) {
  FirmwareBoard board;
  board.call("uda1341ts_init");
  EXPECT_EQ(bytes_of(board, "uda1341ts_off", {DAC}), (std::vector<L3Byte>{{A, 0x16}, {D, 0xa2}}));
  EXPECT_EQ(board.call("uda1341ts_status", {DAC}), 0u);
  EXPECT_EQ(board.call("uda1341ts_status", {ADC}), 1u);
  EXPECT_FALSE(board.status().codec.dac);
  EXPECT_TRUE(board.status().codec.adc);

  // The ADC is still on here, and one byte carrying both bits is expected all the same.
  EXPECT_EQ(bytes_of(board, "uda1341ts_on", {DAC | ADC}), (std::vector<L3Byte>{{A, 0x16}, {D, 0xa3}}));
  EXPECT_EQ(bytes_of(board, "uda1341ts_off", {DAC | ADC}), (std::vector<L3Byte>{{A, 0x16}, {D, 0xa0}}));
  EXPECT_FALSE(board.status().codec.dac || board.status().codec.adc);
  // Status and volume come from the driver's record: no bus traffic.
  EXPECT_TRUE(bytes_of(board, "uda1341ts_status", {ADC}).empty());
  EXPECT_TRUE(bytes_of(board, "uda1341ts_getvol").empty());
}

TEST(Uda1341ts, MuteSetsTheModeRegister) {
  FirmwareBoard board;
  board.call("uda1341ts_init");
  // 7 shows that any nonzero argument mutes, not just 1. It follows 0, so the codec has to go from
  // unmuted to muted again for the check to pass.
  for (std::uint32_t on : {1u, 0u, 7u}) {
    EXPECT_EQ(bytes_of(board, "uda1341ts_mute", {on}),
              (std::vector<L3Byte>{{A, 0x14}, {D, static_cast<std::uint8_t>(on ? 0x84 : 0x80)}}))
        << on;
    EXPECT_EQ(board.status().codec.mute, on != 0) << on;
  }
}

TEST(Uda1341ts, SetUpLeavesALitLedLit) {
  FirmwareBoard board;
  board.call("led_on", {RIGHT});
  board.start_trace();
  board.call("uda1341ts_init");
  const auto words = test::writes_to(board.stop_trace(), "PDATB");
  ASSERT_EQ(words.size(), 1u + 12 * 18);  // L3_init, then 18 of the 26 port writes of each byte
  // Bits 9 and 10 are checked in each word written, not only at the end. A write that disturbed
  // them for a moment and then put them back would pass the two status checks below, yet the LEDs
  // would have flickered.
  for (std::uint32_t w : words) EXPECT_EQ(w & 0x600, 0x200u) << sim::hex32(w);
  EXPECT_TRUE(board.status().right_led);
  EXPECT_FALSE(board.status().left_led);
}

}  // namespace
