/*
 * Sources are pulsed or held at a level on an interrupt controller, and the outcome is read back
 * through its registers, through irq() and fiq(), and as the vector address an IRQ would enter.
 * The fixture starts with the FIQ line off and records line changes, so a test unmasks its
 * sources, raises them, and clears them through I_ISPC or F_ISPC. A request stays latched in
 * INTPND until such a clear, whatever the masks say, and the routing test leans on that to reuse
 * one pulse.
 */
#include "sim/chip/interrupts.h"

#include "sim/cpu/exception_vectors.h"

#include "tests/sim/device_fixture.h"

namespace {

using namespace sim::irq;

enum : std::uint32_t {
  INTCON = 0x00,
  INTPND = 0x04,
  INTMOD = 0x08,
  INTMSK = 0x0c,
  I_ISPR = 0x20,
  I_ISPC = 0x24,
  F_ISPR = 0x38,
  F_ISPC = 0x3c
};
constexpr std::uint32_t bit(int source) { return 1u << source; }
constexpr std::uint32_t kAllSources = (1u << kCount) - 1;

class InterruptsTest : public test::DeviceTest {
 protected:
  InterruptsTest() {
    ints.reset();
    // The lines as the CPU's inputs hold them: each change.
    ints.lines().on_value([this](const sim::InterruptLines& l) {
      const std::pair<bool, bool> now{l.irq, l.fiq};
      if (now != held) lines.push_back(now);
      held = now;
    });
    w(INTCON, 1);  // vectored, IRQ line on, FIQ line off
  }
  void w(std::uint32_t offset, std::uint32_t v) { ints.write(offset, v, 4); }
  std::uint32_t r(std::uint32_t offset) { return ints.read(offset, 4); }
  // Replaces the whole mask rather than adding to it: a source not named becomes masked again, and
  // the global bit, which lies outside kAllSources, is cleared.
  void unmask(std::uint32_t sources) { w(INTMSK, kAllSources & ~sources); }

  sim::Interrupts ints{diag};
  std::vector<std::pair<bool, bool>> lines;
  std::pair<bool, bool> held{false, false};
};

TEST_F(InterruptsTest, PendingLatchesWhileMaskedAndTheMasksGateTheLine) {
  ints.pulse(TIMER0);
  EXPECT_EQ(r(INTPND), bit(TIMER0));
  EXPECT_FALSE(ints.irq());
  w(INTMSK, (kAllSources | kGlobal) & ~bit(TIMER0));  // its own bit clear, the global one still set
  EXPECT_FALSE(ints.irq());
  EXPECT_EQ(r(I_ISPR), 0u);
  unmask(bit(TIMER0));
  EXPECT_TRUE(ints.irq());
  EXPECT_EQ(ints.irq_source(), TIMER0);
  w(INTMSK, kAllSources | kGlobal);
  EXPECT_FALSE(ints.irq());
  EXPECT_EQ(r(INTPND), bit(TIMER0));
  // The pulse while masked and the write with the global bit set leave no entry here.
  EXPECT_EQ(lines, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}));
}

TEST_F(InterruptsTest, IspcClearsOnlyTheBitsWrittenAsOne) {
  unmask(bit(TIMER0) | bit(EINT1));
  ints.pulse(TIMER0);
  ints.pulse(EINT1);
  w(I_ISPC, 0);
  EXPECT_EQ(r(INTPND), bit(TIMER0) | bit(EINT1));
  w(I_ISPC, bit(EINT1));
  EXPECT_EQ(r(INTPND), bit(TIMER0));
  w(I_ISPC, bit(TIMER0));
  EXPECT_EQ(r(INTPND), 0u);
  EXPECT_FALSE(ints.irq());
}

TEST_F(InterruptsTest, LevelInputStaysPendingWhileHigh) {
  unmask(bit(EINT0));
  ints.set_level(EINT0, true);
  // The clear does not hold while the input is high, because the level makes the source pending
  // again.
  w(I_ISPC, bit(EINT0));
  EXPECT_EQ(r(INTPND), bit(EINT0));
  EXPECT_TRUE(ints.irq());
  ints.set_level(EINT0, false);
  EXPECT_EQ(r(INTPND), bit(EINT0));  // latched until cleared
  w(I_ISPC, bit(EINT0));
  EXPECT_EQ(r(INTPND), 0u);
}

TEST_F(InterruptsTest, IntmodRoutesToFiqAndIntconEnablesEachLine) {
  struct Case {
    std::uint32_t intcon, intmod;
    bool irq, fiq;
  };
  // Bit 1 of INTCON turns the IRQ line off and bit 0 the FIQ line: {2, 0} holds the request back,
  // while {2, bit(TIMER2)} lets the same request out as FIQ.
  const Case cases[] = {
      {0, 0, true, false}, {0, bit(TIMER2), false, true}, {2, 0, false, false}, {1, bit(TIMER2), false, false},
      {1, 0, true, false}, {2, bit(TIMER2), false, true},
  };
  unmask(bit(TIMER2));
  ints.pulse(TIMER2);
  for (const Case& c : cases) {
    w(INTMOD, c.intmod);
    w(INTCON, c.intcon);
    EXPECT_EQ(ints.irq(), c.irq) << c.intcon << " " << c.intmod;
    EXPECT_EQ(ints.fiq(), c.fiq) << c.intcon << " " << c.intmod;
    EXPECT_EQ(r(I_ISPR), c.intmod ? 0u : bit(TIMER2));
    EXPECT_EQ(r(F_ISPR), c.intmod ? bit(TIMER2) : 0u);
  }
  w(F_ISPC, bit(TIMER2));
  EXPECT_EQ(r(INTPND), 0u);
  EXPECT_FALSE(ints.fiq());
}

TEST_F(InterruptsTest, VectoredModeEntersEachSourceAtItsOwnAddress) {
  struct Case {
    int source;
    std::uint32_t address;
  };
  const Case cases[] = {{EINT0, 0x20}, {EINT1, 0x24},  {EINT4567, 0x30}, {TICK, 0x34},  {BDMA0, 0x48},
                        {WDT, 0x50},   {TIMER0, 0x60}, {TIMER3, 0x6c},   {URXD0, 0x80}, {ADC, 0xc0}};
  unmask(kAllSources);
  for (const Case& c : cases) {
    ints.pulse(c.source);
    EXPECT_EQ(ints.irq_vector(), c.address) << source_name(c.source);
    EXPECT_EQ(r(I_ISPR), bit(c.source));
    // Cleared before the next pulse so that one source is pending at a time and priority cannot
    // choose the vector.
    w(I_ISPC, bit(c.source));
  }
}

TEST_F(InterruptsTest, OfTwoPendingSourcesTheHigherPriorityIsEnteredFirst) {
  unmask(kAllSources);
  // The lower priority is raised first, so entering in order of arrival would fail here.
  ints.pulse(TIMER0);
  ints.pulse(EINT1);
  EXPECT_EQ(ints.irq_vector(), 0x24u);
  EXPECT_EQ(r(I_ISPR), bit(EINT1));
  w(I_ISPC, bit(EINT1));
  EXPECT_EQ(ints.irq_vector(), 0x60u);
  EXPECT_EQ(r(I_ISPR), bit(TIMER0));
  w(INTCON, 5);  // non-vectored: every IRQ enters at the core's IRQ vector
  EXPECT_EQ(ints.irq_vector(), sim::cpu::vector_address(sim::cpu::Exception::Irq));
  EXPECT_TRUE(ints.irq());
}

}  // namespace
