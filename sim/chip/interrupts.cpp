/*
 * Latches requests into INTPND and derives from the registers the two lines that go to the CPU.
 * Pulses and held levels arrive through pulse() and set_level(), and both end in update(), which
 * merges the levels into INTPND before it sends the lines. requesting() is the one filter behind
 * the lines, the winning source and the I_ISPR and F_ISPR reads, so these agree on what is
 * pending, unmasked and routed where.
 */
#include "sim/chip/interrupts.h"

#include <bit>

#include "sim/cpu/exception_vectors.h"

namespace sim {

namespace {
constexpr std::uint8_t kSourceCount = irq::kCount;
SIM_FIELDS(kIntcon, (FIQ_DISABLE, 0, 1, 1), (IRQ_DISABLE, 1, 1, 1), (NON_VECTORED, 2, 1, 1));
// One bit per source, bit n for irq::Source n.
SIM_FIELDS(kPendingBits, (PENDING, 0, 1, 0, Access::ReadWrite, kSourceCount));
SIM_FIELDS(kIntmod, (FIQ, 0, 1, 0, Access::ReadWrite, kSourceCount));
SIM_FIELDS(kIntmsk, (MASKED, 0, 1, 1, Access::ReadWrite, kSourceCount), (GLOBAL, 26, 1, 1));
SIM_FIELDS(kClearBits, (CLEAR, 0, 1, 0, Access::Action, kSourceCount));
SIM_REGISTERS(kInterruptsRegisters,
    (INTCON, 0x00, kIntcon, Access::ReadWrite, Reads::Steady),
    (INTPND, 0x04, kPendingBits, Access::ReadOnly, Reads::Steady),
    (INTMOD, 0x08, kIntmod, Access::ReadWrite, Reads::Steady),
    (INTMSK, 0x0c, kIntmsk, Access::ReadWrite, Reads::Steady),
    (I_PSLV, 0x10, Number{32, 0x1b1b1b1b}, Access::ReadWrite, Reads::Steady),
    (I_PMST, 0x14, Number{13, 0x1f1b}, Access::ReadWrite, Reads::Steady),
    (I_CSLV, 0x18, Number{32, 0x1b1b1b1b}, Access::ReadOnly, Reads::Steady),
    (I_CMST, 0x1c, Number{6, 0x1b}, Access::ReadOnly, Reads::Steady),
    (I_ISPR, 0x20, kPendingBits, Access::ReadOnly, Reads::Steady),
    (I_ISPC, 0x24, kClearBits, Access::WriteOnly, Reads::Steady),
    (F_ISPR, 0x38, kPendingBits, Access::ReadOnly, Reads::Steady),
    (F_ISPC, 0x3c, kClearBits, Access::WriteOnly, Reads::Steady));
// Bits 0 to 25. requesting() needs this mask because the complements of INTMSK and INTMOD also
// have ones above the last source.
constexpr std::uint32_t kSources = INTPND.PENDING.all();
static_assert(INTMSK.GLOBAL.mask() == irq::kGlobal);
// The source with the highest bit number, the one that wins (-1 when none).
int highest(std::uint32_t sources) { return sources ? 31 - std::countl_zero(sources) : -1; }
}  // namespace

// Indexed by irq::Source, so the entries must keep the enum's order: ADC (0) gives 0xc0 and EINT0
// (25) gives 0x20. An index out of range, such as the -1 that stands for no source, gets the
// ordinary IRQ exception's address.
std::uint32_t irq::vector_address(int source) {
  static constexpr std::uint32_t kVectors[irq::kCount] = {
      0xc0, 0xa0, 0x94, 0x90, 0x8c, 0x88, 0x84, 0x80,  // ADC RTC UTXD1 UTXD0 SIO IIC URXD1 URXD0
      0x74, 0x70, 0x6c, 0x68, 0x64, 0x60,              // TIMER5 .. TIMER0
      0x54, 0x50, 0x4c, 0x48, 0x44, 0x40,              // UERR01 WDT BDMA1 BDMA0 ZDMA1 ZDMA0
      0x34, 0x30, 0x2c, 0x28, 0x24, 0x20};             // TICK EINT4567 EINT3 EINT2 EINT1 EINT0
  return source >= 0 && source < irq::kCount ? kVectors[source] : cpu::vector_address(cpu::Exception::Irq);
}

const char* irq::source_name(int source) {
  static constexpr const char* kNames[irq::kCount] = {
      "ADC",    "RTC",    "UTXD1",  "UTXD0",    "SIO",    "IIC",    "URXD1", "URXD0", "TIMER5",
      "TIMER4", "TIMER3", "TIMER2", "TIMER1",   "TIMER0", "UERR01", "WDT",   "BDMA1", "BDMA0",
      "ZDMA1",  "ZDMA0",  "TICK",   "EINT4567", "EINT3",  "EINT2",  "EINT1", "EINT0"};
  return source >= 0 && source < irq::kCount ? kNames[source] : "?";
}

Interrupts::Interrupts(Diagnostics& diag) : DeviceWithState("interrupts", kBase, 0x40, kInterruptsRegisters, diag) {}

// The source is a bit number used unchecked in the shift, so it must be 0 to 25.
void Interrupts::pulse(int source) {
  s.reg[INTPND] |= 1u << source;
  update();
}

// Lowering a level stops it from being latched again but leaves its pending bit set; that bit goes
// only when 1 is written to I_ISPC or F_ISPC.
void Interrupts::set_level(int source, bool high) {
  const std::uint32_t bit = 1u << source;
  s.levels = high ? s.levels | bit : s.levels & ~bit;
  update();
}

// INTCON's disable bits gate just the lines: irq_source() and I_ISPR still name a source while the
// line is held off.
bool Interrupts::irq() const { return !get(INTCON.IRQ_DISABLE) && requesting(false); }
bool Interrupts::fiq() const { return !get(INTCON.FIQ_DISABLE) && requesting(true); }

std::uint32_t Interrupts::pending() const { return s.reg[INTPND]; }
std::uint32_t Interrupts::mask() const { return s.reg[INTMSK]; }
bool Interrupts::vectored() const { return !get(INTCON.NON_VECTORED); }

// With INTPND 0x6, INTMSK 0x2 and INTMOD 0, the IRQ side gets 0x4 and the FIQ side 0.
std::uint32_t Interrupts::requesting(bool fiq) const {
  if (get(INTMSK.GLOBAL)) return 0;
  const std::uint32_t routed = fiq ? s.reg[INTMOD] : ~s.reg[INTMOD];
  return s.reg[INTPND] & ~s.reg[INTMSK] & routed & kSources;
}

int Interrupts::irq_source() const { return highest(requesting(false)); }
int Interrupts::fiq_source() const { return highest(requesting(true)); }

std::uint32_t Interrupts::irq_vector() const {
  return vectored() && irq_source() >= 0 ? irq::vector_address(irq_source()) : cpu::vector_address(cpu::Exception::Irq);
}

std::uint32_t Interrupts::on_read(int index) {
  // Zero is tested first because highest(0) is -1, which is no valid shift count.
  auto top = [](std::uint32_t r) { return r ? 1u << highest(r) : 0u; };
  if (index == I_ISPR) return top(requesting(false));
  if (index == F_ISPR) return top(requesting(true));
  return s.reg[index];
}

void Interrupts::on_write(int index, std::uint32_t) {
  // Both registers clear the same INTPND, whichever line the source is routed to. A source whose
  // level is still high is pending again after the next update().
  if (index == I_ISPC || index == F_ISPC) {
    s.reg[INTPND] &= ~s.reg[index];
  }
}

void Interrupts::update() {
  // This must precede the send, since irq() and fiq() look at INTPND and not at the levels.
  s.reg[INTPND] |= s.levels;
  lines_.send({irq(), fiq()});
}

}  // namespace sim
