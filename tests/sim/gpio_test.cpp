/*
 * Checks the ports from both sides: registers are written and read as a program would, while
 * drive() and release() act as the board on a pin. With the interrupt controller wired up, edges
 * and levels on port G must also show in ints.pending(), and for the shared lines in EXTINTPND.
 * The interrupt checks therefore set the trigger and the pin functions first, then move a pin and
 * look.
 */
#include "sim/chip/gpio.h"

#include "sim/board/netlist.h"
#include "sim/chip/interrupts.h"
#include "tests/sim/device_fixture.h"

namespace {

using sim::Port;

enum : std::uint32_t {
  PCONA = 0x00,
  PDATA = 0x04,
  PCONB = 0x08,
  PDATB = 0x0c,
  PCONC = 0x10,
  PDATC = 0x14,
  PCOND = 0x1c,
  PDATD = 0x20,
  PCONE = 0x28,
  PDATE = 0x2c,
  PCONF = 0x34,
  PDATF = 0x38,
  PCONG = 0x40,
  PDATG = 0x44,
  EXTINT = 0x50,
  EXTINTPND = 0x54
};
constexpr std::uint32_t I_ISPC = 0x24;

class GpioTest : public test::DeviceTest {
 protected:
  GpioTest() {
    sim::connect_s3cev40({.interrupts = &ints, .gpio = &gpio});
    ints.reset();
    gpio.reset();
  }
  void w(std::uint32_t offset, std::uint32_t v) { gpio.write(offset, v, 4); }
  std::uint32_t r(std::uint32_t offset) { return gpio.read(offset, 4); }

  sim::Interrupts ints{diag};
  sim::Gpio gpio{diag};
};

TEST_F(GpioTest, OutputReadsItsLatchOtherPinsTheirLevel) {
  struct Case {
    Port port;
    int pin;
    std::uint32_t con, dat, as_output, as_other;
  };
  // Ports A and B have one bit a pin and 0 means output, so as_output clears that bit; elsewhere
  // the field value 1 means output. PF8 has its field at bit 10 + 3 * 3 = 19.
  const Case cases[] = {
      {Port::A, 3, PCONA, PDATA, 0x3ff & ~(1u << 3), 0x3ff},  // one bit: 0 output, 1 function
      {Port::B, 9, PCONB, PDATB, 0x7ff & ~(1u << 9), 0x7ff},
      {Port::C, 15, PCONC, PDATC, 1u << 30, 0},
      {Port::E, 8, PCONE, PDATE, 1u << 16, 0},
      {Port::F, 1, PCONF, PDATF, 1u << 2, 0},
      {Port::F, 5, PCONF, PDATF, 1u << 10, 0},  // PF5..8: three bits each, from bit 10
      {Port::F, 8, PCONF, PDATF, 1u << 19, 0},
      {Port::G, 7, PCONG, PDATG, 1u << 14, 0},
  };
  for (const Case& c : cases) {
    const std::uint32_t b = 1u << c.pin;
    w(c.con, c.as_output);
    // Latch low and pin driven high disagree on purpose, which shows which of the two a read
    // returns.
    w(c.dat, 0);
    gpio.drive(c.port, c.pin, true);
    EXPECT_TRUE(gpio.is_output(c.port, c.pin));
    EXPECT_EQ(r(c.dat) & b, 0u) << "an output reads its latch, port " << int(c.port) << " pin " << c.pin;
    w(c.con, c.as_other);
    EXPECT_FALSE(gpio.is_output(c.port, c.pin));
    EXPECT_EQ(r(c.dat) & b, b) << int(c.port) << c.pin;
    gpio.drive(c.port, c.pin, false);
    EXPECT_EQ(r(c.dat) & b, 0u) << int(c.port) << c.pin;
    gpio.release(c.port, c.pin);
    EXPECT_EQ(r(c.dat) & b, b) << "released, the board pulls it high: " << int(c.port) << c.pin;
  }
}

TEST_F(GpioTest, FunctionFieldsHaveTheirPortsWidths) {
  // One-bit ports report the bit plus one, so that 1 is output as on the two-bit ports: the set
  // bit of PB6 gives 2, the clear bit of PB5 gives 1.
  w(PCONB, 1u << 6);
  EXPECT_EQ(gpio.function(Port::B, 6), 2);
  EXPECT_EQ(gpio.function(Port::B, 5), 1);
  w(PCONF, 0b100u << 13 | 0b10u << 8);  // PF6 field 4, PF4 field 2
  EXPECT_EQ(gpio.function(Port::F, 6), 4);
  EXPECT_EQ(gpio.function(Port::F, 5), 0);
  EXPECT_EQ(gpio.function(Port::F, 4), 2);
  w(PCONG, 0b11u << 2);
  EXPECT_EQ(gpio.function(Port::G, 1), 3);
}

// Each trigger mode on EINT1 (its own source) and on EINT6 and EINT7 (the shared one,
// told apart in EXTINTPND). The line rests high, falls, then rises; after each step the
// pending state is looked at, then cleared as a handler would and looked at again.
TEST_F(GpioTest, ExternalInterruptTriggerModes) {
  struct Mode {
    std::uint32_t field;
    const char* name;
    bool rest, fall, fall_cleared, rise, rise_cleared;
  };
  // In the level modes a clear does not last while the level holds: low level is pending again
  // after the fall and stays latched after the rise, until the next clear.
  const Mode modes[] = {
      {2, "falling", false, true, false, false, false}, {4, "rising", false, false, false, true, false},
      {6, "both", false, true, false, true, false},     {0, "low level", false, true, true, true, false},
      {1, "high level", true, true, false, true, true},
  };
  for (int line : {1, 6, 7}) {
    for (const Mode& m : modes) {
      const std::string what = std::string("EINT") + std::to_string(line) + " " + m.name;
      // EINT4 to EINT7 share one source; EINT6 owns bit 6 - 4 = 2 of EXTINTPND and EINT7 bit 3.
      const int source = line < 4 ? sim::irq::EINT1 : sim::irq::EINT4567;
      const std::uint32_t own = line < 4 ? 0 : 1u << (line - 4);
      auto pending = [&] {
        const bool p = ints.pending() & (1u << source);
        if (own) {
          EXPECT_EQ(p, (r(EXTINTPND) & own) != 0) << what;
        }
        return p;
      };
      auto clear = [&] {
        if (own) w(EXTINTPND, own);
        ints.write(I_ISPC, 1u << source, 4);
      };
      gpio.reset();
      // The other lines are set to falling and rest high, so they stay quiet. For EINT6 rising the
      // word is 0x24222222.
      w(EXTINT, (0x22222222u & ~(0xfu << (4 * line))) | m.field << (4 * line));
      w(PCONG, 0xffff);  // every pin of port G in its EINT function
      // Drops what the round before or the set-up itself left pending; a level that still holds
      // pends again at once, as the high level mode expects at rest.
      clear();
      EXPECT_EQ(pending(), m.rest) << what << " at rest";
      gpio.drive(Port::G, line, false);
      EXPECT_EQ(pending(), m.fall) << what << " after falling";
      clear();
      EXPECT_EQ(pending(), m.fall_cleared) << what << " after falling, cleared";
      gpio.drive(Port::G, line, true);
      EXPECT_EQ(pending(), m.rise) << what << " after rising";
      clear();
      EXPECT_EQ(pending(), m.rise_cleared) << what << " after rising, cleared";
      EXPECT_EQ(r(EXTINTPND) & ~own, 0u) << what << ": only its own bit";
    }
  }
}

TEST_F(GpioTest, ExtintpndClearsOnlyTheBitsWrittenAsOne) {
  w(EXTINT, 0x22222222);
  w(PCONG, 0xffff);
  gpio.drive(Port::G, 6, false);
  gpio.drive(Port::G, 7, false);
  EXPECT_EQ(r(EXTINTPND), 0xcu);
  w(EXTINTPND, 0);
  EXPECT_EQ(r(EXTINTPND), 0xcu);
  w(EXTINTPND, 0x4);
  EXPECT_EQ(r(EXTINTPND), 0x8u);
}

TEST_F(GpioTest, NoExternalInterruptWhileThePinIsNotInItsEintFunction) {
  w(EXTINT, 0x22222222);
  for (std::uint32_t field : {0u, 1u, 2u}) {  // input, output, the other function
    // Pin 1 has its field at bit 2 and pin 6 at bit 12; 3, the EINT function, is the value left
    // out.
    w(PCONG, field << 2 | field << 12);
    w(PDATG, 0);
    gpio.drive(Port::G, 1, false);
    gpio.drive(Port::G, 6, false);
    gpio.drive(Port::G, 1, true);
    gpio.drive(Port::G, 6, true);
    EXPECT_EQ(ints.pending(), 0u) << field;
    EXPECT_EQ(r(EXTINTPND), 0u) << field;
  }
}

}  // namespace
