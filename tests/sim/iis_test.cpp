/*
 * Drives the emulated IIS audio interface through its registers and checks the frames, FIFO flags,
 * DMA requests and underrun counts that result. The fixture feeds it numbered input samples and
 * records its frames and request levels, while the audio monitor counts starved slots. A test sets
 * the registers, often with start_polling, then runs emulated time; a slot takes its value from
 * the transmit FIFO at its end, so times are counted from t0 in whole slots.
 */
#include "sim/chip/iis.h"

#include <vector>

#include "sim/board/audio_monitor.h"
#include "sim/board/netlist.h"
#include "sim/chip/clock_power.h"
#include "tests/sim/device_fixture.h"

namespace {

using sim::Cycles;

enum : std::uint32_t { IISCON = 0x00, IISMOD = 0x04, IISPSR = 0x08, IISFCON = 0x0c, IISFIF = 0x10 };
constexpr std::uint32_t kTxBusy = 0x80, kRxBusy = 0x40, kRightSlot = 0x100;
constexpr Cycles kSlot{2048};  // half of the 4096 cycles of a frame at IISPSR 0x77, 256 fs

class IisTest : public test::DeviceTest {
 protected:
  // The netlist is given just the interface and the monitor here, so the clock gate is connected
  // by hand; the gate test at the end depends on it.
  IisTest() {
    iis.clock_gate().connect(clocks.gate_line(sim::clk::Iis));
    clocks.reset();
    iis.reset();
    clocks.write(0x00, 0x00038021, 4);  // PLLCON: 64 MHz
    iis.frames().on_value([this](const sim::IisFrame& f) { frames.push_back(f); });
    sim::connect_s3cev40({.iis = &iis, .audio_monitor = &monitor});
    // The first call gives 2 and 3, the next 4 and 5: left samples are even and right ones odd, so
    // a value alone tells its channel.
    iis.set_input([this](const sim::IisFormat&) {
      ++input_frames;
      return sim::StereoFrame{static_cast<std::int16_t>(2 * input_frames),
                              static_cast<std::int16_t>(2 * input_frames + 1)};
    });
    // A change of either line records the levels of both, as (transmit, receive). A pair equal to
    // the last one is dropped, so the list holds real changes only.
    auto request = [this](bool) {
      const std::pair<bool, bool> now{iis.tx_request().level(), iis.rx_request().level()};
      if (requests.empty() || requests.back() != now) requests.push_back(now);
    };
    iis.tx_request().on_change(request);
    iis.rx_request().on_change(request);
  }
  void w(std::uint32_t offset, std::uint32_t v) { iis.write(offset, v, 4); }
  std::uint32_t r(std::uint32_t offset) { return iis.read(offset, 4); }
  // The set-up of the polled mode: both directions, processor access.
  void start_polling() {
    w(IISPSR, 0x77);
    w(IISMOD, 0xc9);
    w(IISFCON, 0x300);
    // Bit 0 starts the interface and bit 1 the prescaler, so this write comes after the rest of
    // the set-up, and t0 is the start of slot 0.
    w(IISCON, 3);
    t0 = sched.now();
  }
  std::vector<std::int16_t> data_values() const {
    std::vector<std::int16_t> v;
    for (const auto& f : frames) {
      if (f.data[0]) v.push_back(f.sent.left);
      if (f.data[1]) v.push_back(f.sent.right);
    }
    return v;
  }

  sim::ClockPower clocks{sched, diag};
  sim::Iis iis{sched, diag};
  sim::AudioMonitor monitor{sched.clock()};
  std::vector<sim::IisFrame> frames;
  int input_frames = 0;
  std::vector<std::pair<bool, bool>> requests;
  // Set by start_polling; slot n, counted from 0, ends at t0 + (n + 1) * kSlot.
  Cycles t0;
};

TEST_F(IisTest, TheFrameRateComesFromPrescalerAAndTheCodecClock) {
  struct Case {
    std::uint32_t psr, mod;
    Cycles frame;
  };
  // 0x77 and 0x70 agree because only the upper digit, prescaler A, counts here. At 256 fs the
  // digits 7, 3, 8 and 9 divide by 16, 8, 1 and 3 (16 * 256 = 4096); bit 2 of IISMOD selects 384
  // fs, so 16 * 384 = 6144.
  const Case cases[] = {{0x77, 0x09, Cycles{4096}}, {0x70, 0x09, Cycles{4096}}, {0x33, 0x09, Cycles{2048}},
                        {0x77, 0x0d, Cycles{6144}}, {0x88, 0x09, Cycles{256}},  {0x99, 0x09, Cycles{768}}};
  for (const Case& c : cases) {
    w(IISPSR, c.psr);
    w(IISMOD, c.mod);
    EXPECT_EQ(iis.frame_cycles(), c.frame) << std::hex << c.psr << " " << c.mod;
  }
  w(IISPSR, 0x77);
  w(IISMOD, 0x09);
  EXPECT_EQ(iis.status().frame_rate, 15625.0);
}

TEST_F(IisTest, APolledWriterIsPacedToOneValueASlotInOrder) {
  start_polling();
  // A processor that writes whenever the busy flag is clear, as iis_putSample does.
  constexpr int kValues = 40;
  int written = 0;
  while (written < kValues) {
    // Emulated time moves only while the flag is set, so the first eight writes all happen at t0;
    // after that the loop refills each place a slot frees.
    if (r(IISCON) & kTxBusy) {
      run_to(sched.next_deadline());
      continue;
    }
    w(IISFIF, static_cast<std::uint32_t>(1000 + written++));
    if (written == 8) {
      EXPECT_TRUE(r(IISCON) & kTxBusy) << "eight values fill the FIFO";
    }
  }
  // Eight values are still queued after the last write, and eight slots drain them exactly; a
  // longer run would add starved slots.
  run_for(8 * kSlot);
  std::vector<std::int16_t> expected;
  for (int i = 0; i < kValues; ++i) expected.push_back(static_cast<std::int16_t>(1000 + i));
  EXPECT_EQ(data_values(), expected);
  // Frame k carries values 2k and 2k + 1 and ends one frame after the one before.
  ASSERT_GE(frames.size(), kValues / 2u);
  for (std::size_t k = 0; k < kValues / 2; ++k) {
    EXPECT_EQ(frames[k].sent, (sim::StereoFrame{expected[2 * k], expected[2 * k + 1]})) << k;
    EXPECT_EQ(frames[k].end, t0 + (2 * k + 2) * kSlot) << k;
  }
  EXPECT_EQ(iis.status().sent, static_cast<std::uint64_t>(kValues));
  EXPECT_EQ(monitor.status().underruns, 0u);
}

TEST_F(IisTest, FlagsAndCountsFollowTheFifos) {
  start_polling();
  EXPECT_EQ(r(IISCON), 0x003u | kRxBusy) << "left slot, transmit FIFO has room, receive FIFO empty";
  for (int i = 0; i < 8; ++i) w(IISFIF, 7);
  // The transmit count starts at bit 4 and the receive count at bit 0: 0x380 is eight values to
  // send and none received.
  EXPECT_EQ(r(IISFCON), 0x300u | 8u << 4);
  // The ninth value is reported and dropped: the count read after the first slot is 7, not 8.
  w(IISFIF, 9);
  EXPECT_TRUE(reported("transmit FIFO is full"));
  run_to(t0 + kSlot - Cycles{1});
  EXPECT_TRUE(r(IISCON) & kTxBusy);
  run_to(t0 + kSlot);
  EXPECT_EQ(r(IISCON), 0x003u | kRightSlot) << "a value left on the left channel, one arrived";
  EXPECT_EQ(r(IISFCON), 0x300u | 7u << 4 | 1u);
  EXPECT_EQ(iis.peek(IISFIF, 4), 2u) << "a peek shows the value without taking it";
  EXPECT_EQ(r(IISFCON), 0x300u | 7u << 4 | 1u);
  EXPECT_EQ(r(IISFIF), 2u) << "the input's left value";
  EXPECT_EQ(iis.peek(IISFIF, 4), 2u) << "an empty FIFO peeks as its last value, unreported";
  EXPECT_FALSE(reported("receive FIFO empty"));
  EXPECT_TRUE(r(IISCON) & kRxBusy);
  r(IISFIF);
  EXPECT_TRUE(reported("receive FIFO empty"));
  w(IISFCON, 0);  // both FIFOs off: emptied
  EXPECT_EQ(r(IISFCON), 0u);
  w(IISFIF, 1);
  EXPECT_TRUE(reported("transmit FIFO is disabled"));
}

TEST_F(IisTest, ALateValueCountsItsStarvedSlotsAsUnderrunsAndKeepsItsChannel) {
  start_polling();
  w(IISFIF, 10);  // ch0 of the first frame
  run_to(t0 + kSlot);
  run_to(t0 + 5 * kSlot);  // four slots starve: 1 (right), 2, 3, 4
  w(IISFIF, 11);           // ch1: waits for a right slot, not the next one
  run_to(t0 + 6 * kSlot);
  EXPECT_EQ(monitor.status().underruns, 4u);
  ASSERT_TRUE(monitor.status().first_underrun);
  // An underrun is timed at the end of its slot: slot 1 runs from t0 + kSlot to t0 + 2 * kSlot.
  EXPECT_NEAR(*monitor.status().first_underrun, sched.clock().seconds_at(t0 + 2 * kSlot), 1e-9) << "slot 1 of the run";
  ASSERT_EQ(data_values(), (std::vector<std::int16_t>{10, 11}));
  EXPECT_TRUE(frames[0].data[0] && !frames[0].data[1]);
  EXPECT_TRUE(!frames[2].data[0] && frames[2].data[1]);

  // The monitor's counters are part of the board's state: a reset clears them, a restore brings them back.
  const std::vector<std::uint8_t> saved = monitor.save();
  monitor.reset();
  EXPECT_EQ(monitor.status().underruns, 0u);
  EXPECT_FALSE(monitor.status().first_underrun);
  monitor.restore(saved);
  EXPECT_EQ(monitor.status().underruns, 4u);
  EXPECT_EQ(monitor.status().first_underrun, sched.clock().seconds_at(t0 + 2 * kSlot));
}

TEST_F(IisTest, TheFifoRunningDryBetweenTransfersIsIdleAndWhileAHandlerHoldsTheProgramAGlitch) {
  // The FIFO runs dry for 200 ms after each value: a pause between two transfers, unless
  // the processor was in an interrupt handler when it ran dry.
  bool interrupted = false;
  monitor.set_program_held([&] { return interrupted; });
  start_polling();
  const Cycles gap = sched.clock().cycles_for_seconds(0.2);
  struct Case {
    bool interrupted;
    std::uint64_t underruns;
  };
  // The monitor's counters run on from round to round, so this holds the sum of both at the end of
  // the previous round.
  std::uint64_t idle = 0;
  for (const Case c : {Case{false, 0}, Case{true, 1}, Case{false, 1}}) {
    interrupted = c.interrupted;
    w(IISFIF, 7);
    run_for(gap);
    interrupted = false;
    w(IISFIF, 8);
    run_for(4 * kSlot);
    const std::uint64_t starved = monitor.status().underruns + monitor.status().idle_slots - idle;
    // At 64 MHz the gap is 12,800,000 cycles, or 6250 slots. A round adds 4 more and two slots
    // carry the values, so about 6252 starve, within the tolerance of 3.
    EXPECT_NEAR(static_cast<double>(starved), static_cast<double>(gap / kSlot), 3) << c.interrupted;
    // Only zero or nonzero is compared. The third round is a plain pause, but the underruns of the
    // second are still in the count.
    EXPECT_EQ(monitor.status().underruns > 0, c.underruns > 0) << c.interrupted;
    idle = monitor.status().underruns + monitor.status().idle_slots;
  }
  EXPECT_GT(monitor.status().idle_slots, 2 * gap / kSlot - 10) << "the two pauses";
}

TEST_F(IisTest, AFullReceiveFifoLosesItsOldestFramesAndCountsThemOnceReadAgain) {
  start_polling();
  run_to(t0 + 8 * kSlot);                 // four frames: full
  for (int i = 0; i < 8; ++i) r(IISFIF);  // the first read of a stream counts nothing before it
  run_to(t0 + 28 * kSlot);                // twenty values: eight stay, twelve are pushed out
  EXPECT_EQ(r(IISFCON) & 0xf, 8u);
  // Losing an odd number of values would put a right sample, odd in this fixture, at the head and
  // swap the channels from then on.
  EXPECT_EQ(r(IISFIF) % 2, 0u) << "the head is still a left value";
  EXPECT_EQ(iis.status().overruns, 12u);
  run_for(sched.clock().cycles_for_seconds(2));
  r(IISFIF);
  r(IISFIF);
  EXPECT_EQ(iis.status().overruns, 12u) << "what overflowed while nobody read for seconds is no overrun";
}

TEST_F(IisTest, DmaRequestsFollowTheFifosWhileTheInterfaceRuns) {
  w(IISPSR, 0x77);
  w(IISMOD, 0x89);    // transmit only
  w(IISFCON, 0xa00);  // transmit FIFO, DMA access
  w(IISCON, 0x23);
  // The request rises with the IISCON write and not before, although the FIFO was already empty
  // and set for DMA access one write earlier.
  ASSERT_EQ(requests, (std::vector<std::pair<bool, bool>>{{true, false}}));
  for (int i = 0; i < 8; ++i) w(IISFIF, 1);
  EXPECT_EQ(requests.back(), (std::pair{false, false}));
  run_for(kSlot);
  EXPECT_EQ(requests.back(), (std::pair{true, false})) << "a slot took a value: room again";
  w(IISCON, 0x22);  // paused
  EXPECT_EQ(requests.back(), (std::pair{false, false}));
  EXPECT_FALSE(iis.status().running);

  w(IISMOD, 0x49);    // receive only
  w(IISFCON, 0x500);  // receive FIFO, DMA access
  w(IISCON, 0x13);
  run_for(kSlot);
  EXPECT_EQ(requests.back(), (std::pair{false, true}));
  r(IISFIF);
  EXPECT_EQ(requests.back(), (std::pair{false, false}));
}

TEST_F(IisTest, TheFrameClockNeedsTheGateThePrescalerAndTheInterface) {
  start_polling();
  run_for(4 * kSlot);
  EXPECT_EQ(frames.size(), 2u);
  clocks.write(0x04, 0x480, 4);  // CLKCON without the IIS gate
  run_for(8 * kSlot);
  EXPECT_EQ(frames.size(), 2u);
  EXPECT_FALSE(iis.status().running);
  clocks.write(0x04, 0x4480, 4);
  // Bit 0 stays set, so the interface is still enabled and the missing prescaler alone stops the
  // frames.
  w(IISCON, 1);  // prescaler off
  run_for(8 * kSlot);
  EXPECT_EQ(frames.size(), 2u);
  w(IISCON, 3);
  run_for(4 * kSlot);
  EXPECT_EQ(frames.size(), 4u);
}

}  // namespace
