// The iis module on the real image: set-up, polled and DMA play and record, pause and
// continue, with what the IIS interface really sent and the codec really recorded.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/board/rom_monitor.h"
#include "sim/board/status.h"
#include "tests/support/firmware_board.h"
#include "tests/support/registers.h"

namespace {

using test::FirmwareBoard;
using test::reg;
// Drives the iis_* functions on a simulated board and judges them by what left the interface and
// what landed in memory. The fixture subscribes to the interface's frames before a test makes its
// first call and keeps those that carried a FIFO value; sent_values() flattens them for comparison
// with the sequence fill() wrote. Recordings are compared with a computed microphone signal, whose
// starting frame has to be searched for. iis_init must come before a play or record, because its
// mode decides whether that call blocks in a polled loop or returns with flag set while the DMA
// works.
constexpr std::uint32_t IIS_DMA = 1, IIS_POLLING = 2;
// The areas are 0x80000 bytes apart, so the longest buffer used here, 320000 (0x4e200) bytes at
// kBuffer, ends before kOther.
constexpr std::uint32_t kBuffer = 0x0c000000, kOther = 0x0c080000;  // spare SDRAM below the image
// 4096 cycles at 64 MHz are 64 us per stereo frame, or 15625 frames a second; one value takes half
// of that.
constexpr double kFrame = 4096 / 64e6;                              // seconds

// Value i of a test buffer that starts at `first`.
std::int16_t value(std::uint32_t i, std::uint32_t first = 0) {
  // The factor is odd, so 65536 consecutive indexes give 65536 different values, and a lost,
  // repeated or swapped value shows. value(0) is 17; value(1) is 40520, which reads as -25016 in
  // 16 bits.
  return static_cast<std::int16_t>((i + first) * 40503u + 17);
}

// The microphone: a known signal, frame n.
sim::StereoFrame mic(std::uint64_t n) {
  // The right value is the complement of the left, so a pair can be recognised as one frame: frame
  // 1 is (3, -4). The signal repeats after 65536 frames, about 4.2 s.
  return {static_cast<std::int16_t>(n * 3), static_cast<std::int16_t>(~(n * 3))};
}

class Iis : public ::testing::Test {
 protected:
  Iis() {
    // The subscription is made in the constructor so that no frame is missed, whatever a test
    // calls first.
    board.iis().frames().on_value([this](const sim::IisFrame& f) {
      // Frames for which the FIFO supplied neither channel are dropped. That makes sent.size() a
      // count of frames with data, and lets tests check for silence with sent.empty(). The test is
      // on the data marks, not on the samples, because a sample of 0 can be real data.
      if (f.data[0] || f.data[1]) sent.push_back(f);
    });
  }

  // With `first` a second buffer can carry on the sequence of another one, so that two plays in a
  // row can be checked as a single run of values.
  void fill(std::uint32_t address, std::uint32_t values, std::uint32_t first = 0) {
    std::vector<std::uint8_t> bytes(2 * values);
    for (std::uint32_t i = 0; i < values; ++i) {
      const auto v = static_cast<std::uint16_t>(value(i, first));
      // Low byte first, the order in which at() reads the halfword back: value(0), 0x0011, is
      // stored as 0x11, 0x00.
      bytes[2 * i] = static_cast<std::uint8_t>(v);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    board.write_bytes(address, bytes);
  }
  std::int16_t at(std::uint32_t address, std::uint32_t i) const {
    return static_cast<std::int16_t>(board.read16(address + 2 * i));
  }
  // The values the interface took from its FIFO, in order; a ch0 value (even index)
  // must have gone out on the left channel, a ch1 value on the right.
  std::vector<std::int16_t> sent_values() const {
    // The length of v is the index of the next value, so its parity tells which channel that value
    // belongs to. A frame may carry only one of the two, as can happen around a gap; a single lost
    // value would then put all later ones on the wrong side.
    std::vector<std::int16_t> v;
    for (const auto& f : sent) {
      // Left is taken before right because ch0 precedes ch1 within a frame.
      if (f.data[0]) {
        EXPECT_EQ(v.size() % 2, 0u) << "value " << v.size() << " went out on the left channel";
        v.push_back(f.sent.left);
      }
      if (f.data[1]) {
        EXPECT_EQ(v.size() % 2, 1u) << "value " << v.size() << " went out on the right channel";
        v.push_back(f.sent.right);
      }
    }
    return v;
  }
  // Reads the driver's variable straight from memory without running firmware code, which lets
  // run_until_idle() use it as its condition while the transfer is going on.
  std::uint8_t flag() const { return board.read8(board.symbol("flag")); }
  bool interface_on() { return board.bus().peek(reg("IISCON")) & 1; }
  // Runs until the DMA transfer has ended (flag back to 0).
  bool run_until_idle(double seconds) {
    // The result is false if the flag is still set when the time is up, so callers assert it
    // before they look at the outcome.
    return board.run_until([this] { return flag() == 0; }, seconds);
  }
  void use_microphone() {
    board.set_microphone([](std::uint64_t n, double) { return mic(n); });
  }
  // The microphone frame the recording at `address` starts with.
  std::uint64_t first_mic_frame(std::uint32_t address) const {
    // Any left value belongs to some n below 65536, so the search fails only if the right value is
    // not its complement. A silent start (0, 0) fails, for instance, since frame 0 is (0, -1).
    for (std::uint64_t n = 0; n < 1'000'000; ++n)
      if (mic(n).left == at(address, 0) && mic(n).right == at(address, 1)) return n;
    // This marks the test as failed but does not end it; the comparison then goes on from frame 0.
    ADD_FAILURE() << "the recording does not start with a microphone frame";
    return 0;
  }
  void expect_recording(std::uint32_t address, std::uint32_t frames) const {
    // n0 may be smaller than the true frame number by a multiple of 65536. The signal is the same
    // there, so the comparison still holds.
    const std::uint64_t n0 = first_mic_frame(address);
    for (std::uint32_t k = 0; k < frames; ++k) {
      // Frames must follow one another from n0, so a dropped or doubled frame fails at the first k
      // after it. The assertion leaves only this helper; the calling test continues.
      ASSERT_EQ(at(address, 2 * k), mic(n0 + k).left) << "frame " << k;
      ASSERT_EQ(at(address, 2 * k + 1), mic(n0 + k).right) << "frame " << k;
    }
  }

  FirmwareBoard board;
  std::vector<sim::IisFrame> sent;
};

TEST_F(Iis, InitSetsClocksPinsAndTheInterfaceForEachMode) {
  // The starting values are read from an untouched board, because the driver changes single fields
  // and the expected words must keep the other bits.
  const std::uint32_t clkcon = board.bus().peek(reg("CLKCON")), pconc = board.bus().peek(reg("PCONC")),
                      pupc = board.bus().peek(reg("PUPC")), pcone = board.bus().peek(reg("PCONE")),
                      pupe = board.bus().peek(reg("PUPE"));
  // The writes shared by all modes, in order. Most are read-modify-write results: in PUPC the low
  // four bits become 0xb, and in PCONE bits 17 and 16 become binary 10, with the rest as found.
  const std::vector<std::string> common = {"CLKCON=" + sim::hex32(clkcon | 0x4480),
                                           "PCONC=" + sim::hex32(pconc | 0xff),
                                           "PUPC=" + sim::hex32((pupc & ~0xfu) | 0xb),
                                           "PCONE=" + sim::hex32((pcone & ~0x30000u) | 0x20000),
                                           "PUPE=" + sim::hex32(pupe | 0x100),
                                           "IISPSR=0x00000077",
                                           "IISMOD=0x00000009"};
  struct Case {
    std::uint32_t mode;
    std::vector<std::string> then;
  };
  // Polling mode switches the interface on at once (IISCON bit 0). DMA mode leaves it off, clears
  // the channel's registers, drops a waiting request (bit 17) and only then unmasks bits 17 and
  // 26; 0xfbfdffff has just these two bits clear. Other modes stop after the common part.
  const Case cases[] = {
      {IIS_POLLING, {"IISMOD=0x000000c9", "IISFCON=0x00000300", "IISCON=0x00000003"}},
      {IIS_DMA,
       {"IISFCON=0x00000000", "IISCON=0x00000000", "CLKCON=" + sim::hex32(clkcon | 0x4480), "BDCON0=0x00000000",
        "BDISRC0=0x00000000", "BDIDES0=0x00000000", "BDICNT0=0x00000000", "I_ISPC=0x00020000",
        "INTMSK=" + sim::hex32(board.bus().peek(reg("INTMSK")) & 0xfbfdffff)}},
      {0, {}},
      {3, {}},
      {0xff, {}},
  };
  for (const Case& c : cases) {
    // A new board for each mode, so that registers set by the previous case cannot show up in the
    // expected words.
    FirmwareBoard fresh;
    fresh.start_trace();
    fresh.call("iis_init", {c.mode});
    std::vector<std::string> expected = common;
    expected.insert(expected.end(), c.then.begin(), c.then.end());
    EXPECT_EQ(test::write_sequence(fresh.stop_trace()), expected) << c.mode;
    // The mode is stored even if it is unknown; later play and record calls then find no branch
    // for it.
    EXPECT_EQ(fresh.read8(fresh.symbol("iomode")), c.mode) << c.mode;
  }
  FirmwareBoard dma;
  dma.call("iis_init", {IIS_DMA});
  EXPECT_EQ(dma.read32(sim::monitor::slot_address("pISR_BDMA0")), dma.symbol("isr_bdma0"));
  EXPECT_EQ(dma.call("iis_statuswav"), 0u);
}

TEST_F(Iis, PollingPlaySendsEveryFrameOnceInOrderAtTheFrameRate) {
  // 320000 bytes are 80000 frames of 64 us, hence the 5.12 s below.
  constexpr std::uint32_t kBytes = 320000, kFrames = kBytes / 4;
  board.call("iis_init", {IIS_POLLING});
  fill(kBuffer, kBytes / 2);
  const double t0 = board.seconds();
  board.call("iis_playwav", {kBuffer, kBytes, 0}, 10);
  EXPECT_NEAR(board.seconds() - t0, 5.12, 0.001) << "it returns once the last frame is in the FIFO";
  // The call returns with values still in the FIFO; eight of them need four frames, 0.256 ms, to
  // go out.
  board.run_for_seconds(0.01);

  ASSERT_EQ(sent.size(), kFrames);
  EXPECT_EQ(sent[0].sent.left, at(kBuffer, 0)) << "buffer[0] goes first, as ch0";
  std::vector<std::int16_t> expected(2 * kFrames);
  for (std::uint32_t i = 0; i < expected.size(); ++i) expected[i] = value(i);
  EXPECT_EQ(sent_values(), expected);
  // An even spacing of 4096 cycles proves that no empty frame, which the fixture would have
  // dropped from sent, came in between.
  for (std::size_t k = 1; k < sent.size(); ++k) ASSERT_EQ(sent[k].end - sent[k - 1].end, sim::Cycles{4096}) << k;
  const sim::IisStatus st = board.status().iis;
  EXPECT_EQ(st.sent, 2 * kFrames);
  EXPECT_EQ(board.status().audio.underruns, 0u);
  EXPECT_EQ(st.frame_rate, 15625.0);
  EXPECT_EQ(board.call("iis_statuswav"), 0u) << "polling leaves flag alone";
}

TEST_F(Iis, PollingPlayAndRecordOfNothingReturnAtOnce) {
  board.call("iis_init", {IIS_POLLING});
  fill(kBuffer, 64);
  const auto before = board.read_bytes(kBuffer, 128);
  const double t0 = board.seconds();
  board.start_trace();
  board.call("iis_playwav", {kBuffer, 0, 0});
  board.call("iis_recwav", {kBuffer, 0});
  const auto trace = board.stop_trace();
  EXPECT_LT(board.seconds() - t0, kFrame);
  EXPECT_TRUE(test::writes_to(trace, "IISFIF").empty());
  // Covers reads as well as writes, since a record that took even one value would show as a read
  // of IISFIF.
  EXPECT_TRUE(std::none_of(trace.begin(), trace.end(), [](const auto& r) { return std::string(r.name) == "IISFIF"; }));
  EXPECT_EQ(board.read_bytes(kBuffer, 128), before);
  board.run_for_seconds(0.01);
  EXPECT_TRUE(sent.empty());
}

TEST_F(Iis, PollingPlayIgnoresLoop) {
  board.call("iis_init", {IIS_POLLING});
  fill(kBuffer, 200);
  board.call("iis_playwav", {kBuffer, 400, 1});
  // 100 frames last 6.4 ms, so 50 ms would have room for seven more passes if the buffer were
  // repeated.
  board.run_for_seconds(0.05);
  EXPECT_EQ(sent.size(), 100u);
  EXPECT_EQ(board.call("iis_statuswav"), 0u);
}

TEST_F(Iis, AnOddNumberOfValuesStopsAtTheBufferEnd) {
  // 2k + 1 values, and a sentinel right after them that neither play nor record may touch.
  constexpr std::uint32_t kValues = 2 * 50 + 1, kSentinel = 0x7abc;
  // The codec is set up here because the second half records through it.
  board.call("uda1341ts_init");
  board.call("iis_init", {IIS_POLLING});
  fill(kBuffer, kValues);
  board.write_bytes(kBuffer + 2 * kValues, std::vector<std::uint8_t>{0xbc, 0x7a});
  board.call("iis_playwav", {kBuffer, 2 * kValues, 0});
  board.run_for_seconds(0.01);
  // 101 values are 50 whole frames and one more, filled up with a zero.
  ASSERT_EQ(sent.size(), 51u);
  EXPECT_EQ(sent.back().sent, (sim::StereoFrame{value(kValues - 1), 0})) << "the lone value goes with a zero partner";
  // Both marks are set, so the zero partner really passed through the FIFO and is not just an
  // empty slot.
  EXPECT_TRUE(sent.back().data[0] && sent.back().data[1]);

  use_microphone();
  board.call("iis_recwav", {kOther, 2 * kValues});
  // The sentinel is laid down after the first recording, so it is the second one that has to leave
  // it alone.
  board.write_bytes(kOther + 2 * kValues, std::vector<std::uint8_t>{0xbc, 0x7a});
  board.call("iis_recwav", {kOther, 2 * kValues});
  // Integer division gives the 50 whole frames; the lone value at index 100 is checked separately.
  expect_recording(kOther, kValues / 2);
  const std::uint64_t n0 = first_mic_frame(kOther);
  EXPECT_EQ(at(kOther, kValues - 1), mic(n0 + kValues / 2).left) << "the lone value is ch0 of one frame more";
  EXPECT_EQ(board.read16(kOther + 2 * kValues), kSentinel);
}

TEST_F(Iis, UnknownModePlaysAndRecordsNothing) {
  board.call("iis_init", {3});
  fill(kBuffer, 64);
  const auto before = board.read_bytes(kBuffer, 128);
  board.start_trace();
  board.call("iis_playwav", {kBuffer, 128, 0});
  board.call("iis_recwav", {kBuffer, 128});
  const auto trace = board.stop_trace();
  // Trace records that name no register carry "-", so any other name would be a register access.
  EXPECT_TRUE(std::none_of(trace.begin(), trace.end(), [](const auto& r) { return std::string(r.name) != "-"; }))
      << "no register touched";
  EXPECT_EQ(board.read_bytes(kBuffer, 128), before);
}

TEST_F(Iis, PollingRecordStoresTheMicrophoneBitForBit) {
  constexpr std::uint32_t kFrames = 4000;
  board.call("uda1341ts_init");
  board.call("iis_init", {IIS_POLLING});
  use_microphone();
  board.run_for_seconds(0.5);  // the interface runs, the receive FIFO overflows unread
  board.call("iis_recwav", {kBuffer, 4 * kFrames}, 2);
  expect_recording(kBuffer, kFrames);
  EXPECT_EQ(board.status().iis.overruns, 0u) << "what overflowed while nobody read is no overrun";
  // Only the 8000 values the driver read are counted, not those that came in during the half
  // second before.
  EXPECT_EQ(board.status().iis.received, 2u * kFrames);
}

TEST_F(Iis, AStalledPolledLoopIsHeardAsAGapAndCounted) {
  // Half-way through, the processor is taken away for several milliseconds (a call to a
  // busy loop at kOther on top of the play, as an interrupt handler would).
  constexpr std::uint32_t kFrames = 2000;
  board.call("iis_init", {IIS_POLLING});
  fill(kBuffer, 2 * kFrames);
  // The call is only started here, so that the test can step in while the driver is in the middle
  // of its loop.
  board.start_call(board.symbol("iis_playwav"), {kBuffer, 4 * kFrames, 0});
  board.run_until([&] { return sent.size() >= kFrames / 2; }, 1);
  const auto before_stall = board.snapshot();
  // 1: subs r0, r0, #1 ; bne 1b ; bx lr
  board.write32(kOther, 0xe2500001);
  // The branch offset is -3 words, counted from two instructions ahead: kOther + 4 + 8 - 12 is
  // kOther, the subs again.
  board.write32(kOther + 4, 0x1afffffd);
  board.write32(kOther + 8, 0xe12fff1e);
  const double before = board.seconds();
  board.call(kOther, {20000});
  const double stall = board.seconds() - before;
  ASSERT_GT(stall, 0.005) << "long enough to empty the FIFO many times over";
  // About 1000 frames are left, and time for 2000 is given.
  board.run_for_seconds(kFrames * kFrame);

  std::vector<std::int16_t> expected(2 * kFrames);
  for (std::uint32_t i = 0; i < expected.size(); ++i) expected[i] = value(i);
  EXPECT_EQ(sent_values(), expected) << "after the gap every value still goes out once, on its own channel";
  const std::uint64_t gap_slots = board.status().audio.underruns;
  // One per slot of the stall, but for the eight the FIFO still had values for.
  EXPECT_NEAR(static_cast<double>(gap_slots), stall / (kFrame / 2) - sim::Iis::kFifoSize, 4);

  // The board's snapshots carry the count.
  const auto after_stall = board.snapshot();
  // Going back to the earlier snapshot must bring back the zero, and going forward the full count.
  board.restore(*before_stall);
  EXPECT_EQ(board.status().audio.underruns, 0u);
  board.restore(*after_stall);
  EXPECT_EQ(board.status().audio.underruns, gap_slots);
}

TEST_F(Iis, DmaPlayOnceRunsBehindTheCallerAndStopsTheInterface) {
  constexpr std::uint32_t kBytes = 4000;
  board.call("iis_init", {IIS_DMA});
  fill(kBuffer, kBytes / 2);
  const double t0 = board.seconds();
  board.call("iis_playwav", {kBuffer, kBytes, 0});
  EXPECT_LT(board.seconds() - t0, kFrame) << "it returns at once";
  EXPECT_EQ(board.call("iis_statuswav"), 1u);
  EXPECT_TRUE(interface_on());
  ASSERT_TRUE(run_until_idle(1));
  // The 1000 frames take 64 ms. The margin of five frames covers the four that can still sit in
  // the FIFO when the count runs out.
  EXPECT_NEAR(board.seconds() - t0, (kBytes / 4) * kFrame, 5 * kFrame);
  EXPECT_FALSE(interface_on());
  EXPECT_EQ(board.bus().peek(reg("BDCCNT0")), 0u);
  EXPECT_FALSE(board.status().catching_handler) << "isr_bdma0 ended the transfer";

  // What went out is the buffer from its start, but for the last few values the DMA
  // had put in the FIFO when the count ran out and the interface was stopped.
  const auto v = sent_values();
  ASSERT_GE(v.size(), kBytes / 2 - sim::Iis::kFifoSize);
  for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], value(static_cast<std::uint32_t>(i))) << i;
  const std::size_t stopped = sent.size();
  board.run_for_seconds(0.01);
  EXPECT_EQ(sent.size(), stopped);
}

// The register trace has BDMA0's stores into the transmit FIFO among the processor's
// accesses, each naming the channel: the buffer's values, in order.
TEST_F(Iis, TheTraceHasTheChannelsStoresIntoTheFifo) {
  constexpr std::uint32_t kBytes = 400;
  board.call("iis_init", {IIS_DMA});
  fill(kBuffer, kBytes / 2);
  board.start_trace();
  board.call("iis_playwav", {kBuffer, kBytes, 0});
  ASSERT_TRUE(run_until_idle(1));
  std::vector<std::int16_t> stored;
  bool processor_too = false;
  for (const sim::TraceRecord& r : board.stop_trace()) {
    // A record without a channel is an access by the processor; both kinds share one trace.
    if (!r.channel) {
      processor_too = true;
      continue;
    }
    EXPECT_STREQ(r.channel, "BDMA0");
    EXPECT_EQ(r.address, reg("IISFIF"));
    EXPECT_TRUE(r.write);
    EXPECT_EQ(r.width_bits, 16u);
    stored.push_back(static_cast<std::int16_t>(r.value));
  }
  std::vector<std::int16_t> expected(kBytes / 2);
  for (std::uint32_t i = 0; i < expected.size(); ++i) expected[i] = value(i);
  // All 200 values must be stored, including the last few that may not leave the FIFO before the
  // interface stops.
  EXPECT_EQ(stored, expected);
  EXPECT_TRUE(processor_too) << "the driver's own accesses";
}

TEST_F(Iis, DmaLoopRepeatsUntilPausedAndContinuesWhereItStopped) {
  constexpr std::uint32_t kValues = 200;
  board.call("iis_init", {IIS_DMA});
  fill(kBuffer, kValues);
  board.call("iis_playwav", {kBuffer, 2 * kValues, 1});
  // One pass is 100 frames, 6.4 ms, so the pause falls in the middle of the fourth pass.
  board.run_for_seconds(3.5 * (kValues / 2) * kFrame);
  EXPECT_EQ(flag(), 1u);
  board.call("iis_pausewav");
  EXPECT_EQ(board.call("iis_statuswav"), 0u);
  EXPECT_FALSE(interface_on());
  const std::size_t at_pause = sent.size();
  EXPECT_GT(at_pause, 3 * kValues / 2);
  board.run_for_seconds(0.05);
  EXPECT_EQ(sent.size(), at_pause) << "nothing goes out while paused";

  board.call("iis_continuewav");
  EXPECT_EQ(board.call("iis_statuswav"), 1u);
  board.run_for_seconds(2 * (kValues / 2) * kFrame);
  const auto v = sent_values();
  ASSERT_GT(v.size(), 2 * at_pause + kValues);
  // The index runs on across both the buffer's end and the pause, so values waiting in the FIFO at
  // the pause must be neither lost nor sent twice.
  for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], value(i % kValues)) << i;
  EXPECT_EQ(board.status().audio.underruns, 0u);
}

TEST_F(Iis, ASecondDmaPlayWaitsForTheFirstToEnd) {
  constexpr std::uint32_t kValues = 400;
  board.call("iis_init", {IIS_DMA});
  fill(kBuffer, kValues);
  // This buffer continues where the first ends, at value 400, so the two plays together must give
  // values 0 to 799.
  fill(kOther, kValues, kValues);
  const double t0 = board.seconds();
  board.call("iis_playwav", {kBuffer, 2 * kValues, 0});
  board.call("iis_playwav", {kOther, 2 * kValues, 0});
  // The first play lasts 200 frames, but its DMA ends up to eight values earlier, when the rest is
  // in the FIFO; the bound of 192 frames, 12.3 ms, lies below that.
  EXPECT_GT(board.seconds() - t0, (kValues / 2 - sim::Iis::kFifoSize) * kFrame) << "it waited for the first";
  EXPECT_EQ(board.bus().peek(reg("BDISRC0")), kOther | 0x50000000);
  EXPECT_EQ(flag(), 1u);
  ASSERT_TRUE(run_until_idle(1));
  // The first buffer whole, then the second (whose last few values stay in the FIFO).
  const auto v = sent_values();
  ASSERT_GE(v.size(), 2 * kValues - sim::Iis::kFifoSize);
  // Values the first transfer left in the FIFO must come out before those of the second, with
  // nothing dropped at the seam.
  for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], value(static_cast<std::uint32_t>(i))) << i;
}

TEST_F(Iis, DmaRecordStoresTheMicrophoneBitForBit) {
  constexpr std::uint32_t kFrames = 3000;
  board.call("uda1341ts_init");
  board.call("iis_init", {IIS_DMA});
  use_microphone();
  // Marks the halfword just after the 12000-byte buffer, to catch a transfer that runs one unit
  // too far.
  board.write_bytes(kBuffer + 4 * kFrames, std::vector<std::uint8_t>{0x55, 0xaa});
  board.call("iis_recwav", {kBuffer, 4 * kFrames});
  EXPECT_EQ(board.call("iis_statuswav"), 1u);
  ASSERT_TRUE(run_until_idle(1));
  EXPECT_FALSE(interface_on());
  expect_recording(kBuffer, kFrames);
  EXPECT_EQ(board.read16(kBuffer + 4 * kFrames), 0xaa55u) << "nothing past the buffer";
  EXPECT_EQ(board.status().iis.overruns, 0u);
}

}  // namespace
