/*
 * Checks the BDMA channel in two layers: first the pure decoders of its count and address words,
 * then the channel itself, wired to a memory, a clock gate, two request wires and a fake
 * peripheral port. A test writes the source, the destination and then the count, whose enable bit
 * starts the transfer, and raises a request wire. Units move inside that call, with no time to
 * advance, until the count ends or the port's write callback drops the request. The results are
 * read from the fixture's fifo, reads, interrupts and transfers, or from memory.
 */
#include "sim/chip/bdma.h"

#include <vector>

#include "tests/sim/device_fixture.h"

namespace {

enum : std::uint32_t {
  BDCON0 = 0x00,
  BDISRC0 = 0x04,
  BDIDES0 = 0x08,
  BDICNT0 = 0x0c,
  BDCSRC0 = 0x10,
  BDCDES0 = 0x14,
  BDCCNT0 = 0x18
};
constexpr std::uint32_t kBuffer = 0x0c000000, kFifo = 0x01d18010;

// The words split as source in bits 30-31, mode in 26-27, interrupt mode in 22-23, reload in 21,
// enable in 20 and bytes in 0-19. So 0x44d in the top twelve bits is source 1, mode 1, interrupt
// mode 3, no reload, enabled. Only interrupt mode 3 counts as an interrupt at the end; mode 2 does
// not.
TEST(BdmaCount, DecodesEveryField) {
  struct Case {
    std::uint32_t word;
    int source, mode, interrupt_mode;
    bool interrupt, reload, enable;
    std::uint32_t bytes;
  };
  const Case cases[] = {
      {0x44d00000 | 320000, 1, 1, 3, true, false, true, 320000},  // play once, record
      {0x44300000 | 320078, 1, 1, 0, false, true, true, 320078},  // play in a loop
      {0x00000000, 0, 0, 0, false, false, false, 0},
      {0xffffffff, 3, 3, 3, true, true, true, 0xfffff},
      {0x80800000 | 0x12345, 2, 0, 2, false, false, false, 0x12345},
  };
  for (const Case& c : cases) {
    const sim::bdma::Count d = sim::bdma::decode_count(c.word);
    EXPECT_EQ(d.request_source, c.source) << std::hex << c.word;
    EXPECT_EQ(d.transfer_mode, c.mode) << std::hex << c.word;
    EXPECT_EQ(d.interrupt_mode, c.interrupt_mode) << std::hex << c.word;
    EXPECT_EQ(d.interrupt_at_end, c.interrupt) << std::hex << c.word;
    EXPECT_EQ(d.reload, c.reload) << std::hex << c.word;
    EXPECT_EQ(d.enable, c.enable) << std::hex << c.word;
    EXPECT_EQ(d.bytes, c.bytes) << std::hex << c.word;
  }
}

// Bits 30-31 are decoded twice, as a unit size and as a direction, because the source word uses
// them for the first and the destination word for the second. Thus 0x9 in the top nibble gives a
// unit of 4 and also PeripheralToMemory, with an incrementing step from bits 28-29. The low 28
// bits are the address.
TEST(BdmaAddress, DecodesUnitDirectionStepAndAddress) {
  using sim::bdma::Direction;
  using sim::bdma::Step;
  struct Case {
    std::uint32_t word;
    unsigned unit;
    Direction direction;
    Step step;
    std::uint32_t address;
  };
  const Case cases[] = {
      {kBuffer | 0x50000000, 2, Direction::MemoryToPeripheral, Step::Increment, kBuffer},
      {0x71d18010, 2, Direction::MemoryToPeripheral, Step::Fixed, kFifo},
      {kBuffer | 0x90000000, 4, Direction::PeripheralToMemory, Step::Increment, kBuffer},
      {0x2c000004, 1, Direction::None, Step::Decrement, 0x0c000004},
      {0xf0000000, 0, Direction::PeripheralToPeripheral, Step::Fixed, 0},
  };
  for (const Case& c : cases) {
    const sim::bdma::Address a = sim::bdma::decode_address(c.word);
    EXPECT_EQ(a.unit_bytes, c.unit) << std::hex << c.word;
    EXPECT_EQ(a.direction, c.direction) << std::hex << c.word;
    EXPECT_EQ(a.step, c.step) << std::hex << c.word;
    EXPECT_EQ(a.address, c.address) << std::hex << c.word;
  }
}

// The channel alone with its wires: its clock gate, its interrupt counted, and a
// peripheral FIFO of `room` values behind the port, which drops its request when full.
class BdmaTest : public test::DeviceTest {
 protected:
  BdmaTest() {
    bdma.clock_gate().connect(clock);
    bdma.iis_tx_request().connect(tx_request);
    bdma.iis_rx_request().connect(rx_request);
    bdma.reset();
    bdma.interrupt().on_pulse([this] { ++interrupts; });
    bdma.transfers().on_value([this](const bool& starts) { transfers += starts ? '[' : ']'; });
    // The value is taken after the push, so successive reads return 0x101, 0x102 and so on, which
    // shows the order in which they reach memory.
    bdma.set_peripheral_port({[this](std::uint32_t a, unsigned width) {
                                reads.push_back({a, width});
                                return static_cast<std::uint32_t>(0x100 + reads.size());
                              },
                              [this](std::uint32_t a, std::uint32_t v, unsigned width) {
                                EXPECT_EQ(a, kFifo);
                                EXPECT_EQ(width, 2u);
                                fifo.push_back(static_cast<std::uint16_t>(v));
                                // Drops the request from inside the channel's own write, so the
                                // channel has to look at the wire again after each unit. fifo is
                                // never drained, and the modulo lets each new request take another
                                // `room` values.
                                if (fifo.size() % room == 0) requests(false, false);
                              }});
    // Half-word n of the buffer holds the number n: word 1 is 0x00030002. The values in fifo
    // therefore tell which addresses were read.
    for (std::uint32_t i = 0; i < 64; ++i) memory.write32(kBuffer + 4 * i, (2 * i + 1) << 16 | 2 * i);
  }
  void w(std::uint32_t offset, std::uint32_t v) { bdma.write(offset, v, 4); }
  std::uint32_t r(std::uint32_t offset) { return bdma.read(offset, 4); }
  void requests(bool tx, bool rx) {
    tx_request.set(tx);
    rx_request.set(rx);
  }
  bool interrupted() const { return interrupts > 0; }

  // bdma's initializer uses memory, so memory has to be declared before it.
  sim::Memory memory;
  sim::Wire clock{true}, tx_request, rx_request;
  sim::Bdma bdma{memory, diag};
  int interrupts = 0;     // BDMA0 requests since the last was taken
  std::string transfers;  // "[" as each count starts, "]" as it ends
  std::vector<std::uint16_t> fifo;
  std::vector<std::pair<std::uint32_t, unsigned>> reads;
  std::size_t room = 8;
};

TEST_F(BdmaTest, MovesHalfWordsToThePeripheralWhileItAsksAndInterruptsAtTheEnd) {
  w(BDISRC0, kBuffer | 0x50000000);
  w(BDIDES0, 0x71d18010);
  w(BDICNT0, 0x44d00000 | 40);  // 20 values
  EXPECT_EQ(r(BDCON0), 0x10u) << "running";
  EXPECT_TRUE(fifo.empty()) << "nothing moves without a request";
  requests(true, false);
  EXPECT_EQ(fifo.size(), 8u);
  // 8 half-words have gone: the source is 16 bytes on, the fixed destination has not moved, and 24
  // of the 40 bytes remain.
  EXPECT_EQ(r(BDCSRC0), kBuffer + 16);
  EXPECT_EQ(r(BDCDES0), kFifo);
  EXPECT_EQ(r(BDCCNT0), 24u);
  EXPECT_FALSE(interrupted());
  // These two requests take 8 and then the last 4 values. As 20 is no multiple of room, the wire
  // is still high when the count ends, and the channel must stop by itself.
  requests(true, false);
  requests(true, false);
  ASSERT_EQ(fifo.size(), 20u);
  for (std::uint16_t i = 0; i < 20; ++i) EXPECT_EQ(fifo[i], i);
  EXPECT_TRUE(interrupted());
  EXPECT_FALSE(bdma.running());
  EXPECT_EQ(r(BDICNT0), 0x44c00000u | 40) << "the enable bit clears at the end";
  EXPECT_EQ(r(BDCON0), 0x20u) << "terminal count";
  requests(true, false);
  EXPECT_EQ(fifo.size(), 20u);
  EXPECT_EQ(transfers, "[]");
}

TEST_F(BdmaTest, AutoReloadStartsTheSameBufferAgainWithoutAnInterrupt) {
  // Not a multiple of the 4 values in a count, so reloads fall in the middle of a burst: three
  // requests move 18 values, four whole counts and two values of a fifth.
  room = 6;
  w(BDISRC0, kBuffer | 0x50000000);
  w(BDIDES0, 0x71d18010);
  w(BDICNT0, 0x44300000 | 8);  // 4 values, again and again
  for (int i = 0; i < 3; ++i) requests(true, false);
  EXPECT_EQ(fifo, (std::vector<std::uint16_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));
  EXPECT_FALSE(interrupted());
  EXPECT_TRUE(bdma.running());
  EXPECT_EQ(transfers, "[][][][][") << "four counts moved whole, the fifth under way";
  w(BDCON0, 3);  // cancel
  EXPECT_FALSE(bdma.running());
  requests(true, false);
  EXPECT_EQ(fifo.size(), 18u);
  // Cancelling closes the count under way, so the brackets stay paired.
  EXPECT_EQ(transfers, "[][][][][]");
}

TEST_F(BdmaTest, MovesFromThePeripheralToMemoryOnTheReceiveRequest) {
  w(BDISRC0, 0x71d18010);
  // The 0x9 here sets the direction only; the half-word unit comes from the source word, which is
  // why 6 bytes make three reads.
  w(BDIDES0, kBuffer | 0x90000000);
  w(BDICNT0, 0x44d00000 | 6);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stores;  // address, the word there before the store
  // Reads memory back at the moment of the call to prove the order: at the second store the word
  // is 0x00010101, with the first unit already in and the second not yet.
  bdma.on_memory_store([&](std::uint32_t a, unsigned width) {
    EXPECT_EQ(width, 2u);
    stores.push_back({a, memory.read32(a & ~3u)});
  });
  requests(true, false);
  EXPECT_TRUE(reads.empty()) << "the transmit request does not drive a receive transfer";
  requests(false, true);
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0], (std::pair<std::uint32_t, unsigned>{kFifo, 2}));
  EXPECT_EQ(memory.read32(kBuffer), 0x01020101u);
  EXPECT_EQ(memory.read32(kBuffer + 4) & 0xffff, 0x0103u);
  // The upper half-word keeps its initial 3, as the count ended in the middle of this word.
  EXPECT_EQ(memory.read32(kBuffer + 4) >> 16, 3u) << "nothing past the count";
  EXPECT_EQ(stores, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                        {kBuffer, 0x00010000}, {kBuffer + 2, 0x00010101}, {kBuffer + 4, 0x00030002}}))
      << "each unit told before it is stored";
  EXPECT_TRUE(interrupted());
}

TEST_F(BdmaTest, WaitsWhileItsClockIsOffAndEndsACountOfZeroAtOnce) {
  // The registers still take writes with the clock off, and the request stays high, so turning the
  // clock on is enough to start the transfer.
  clock.set(false);
  w(BDISRC0, kBuffer | 0x50000000);
  w(BDIDES0, 0x71d18010);
  w(BDICNT0, 0x44d00000 | 4);
  requests(true, false);
  EXPECT_TRUE(fifo.empty());
  clock.set(true);
  EXPECT_EQ(fifo.size(), 2u);

  // The 4-byte count above has already interrupted; clearing the counter makes the next check
  // speak for the zero count alone.
  interrupts = 0;  // taken
  w(BDICNT0, 0x44d00000);
  EXPECT_TRUE(interrupted());
  EXPECT_FALSE(bdma.running());
  EXPECT_TRUE(reported("count of 0"));
  // The request was still high, so it is the zero count that kept anything from moving.
  EXPECT_EQ(fifo.size(), 2u);
}

}  // namespace
