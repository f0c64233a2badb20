#include "sim/chip/interrupts.h"

#include <bit>

#include "sim/cpu/exception_vectors.h"

namespace sim {

namespace {
enum { INTCON, INTPND, INTMOD, INTMSK, I_PSLV, I_PMST, I_CSLV, I_CMST, I_ISPR, I_ISPC, F_ISPR, F_ISPC };
constexpr std::uint32_t kSources = (1u << irq::kCount) - 1;
constexpr Register kRegisters[] = {
    {"INTCON", 0x00, 0x7, Access::ReadWrite, 0x7, 4, Reads::Steady},
    {"INTPND", 0x04, 0, Access::ReadOnly, kSources, 4, Reads::Steady},
    {"INTMOD", 0x08, 0, Access::ReadWrite, kSources, 4, Reads::Steady},
    {"INTMSK", 0x0c, 0x07ffffff, Access::ReadWrite, kSources | irq::kGlobal, 4, Reads::Steady},
    {"I_PSLV", 0x10, 0x1b1b1b1b, Access::ReadWrite, 0xffffffff, 4, Reads::Steady},
    {"I_PMST", 0x14, 0x00001f1b, Access::ReadWrite, 0x1fff, 4, Reads::Steady},
    {"I_CSLV", 0x18, 0x1b1b1b1b, Access::ReadOnly, 0xffffffff, 4, Reads::Steady},
    {"I_CMST", 0x1c, 0x0000001b, Access::ReadOnly, 0x3f, 4, Reads::Steady},
    {"I_ISPR", 0x20, 0, Access::ReadOnly, kSources, 4, Reads::Steady},
    {"I_ISPC", 0x24, 0, Access::WriteOnly, kSources, 4, Reads::Steady},
    {"F_ISPR", 0x38, 0, Access::ReadOnly, kSources, 4, Reads::Steady},
    {"F_ISPC", 0x3c, 0, Access::WriteOnly, kSources, 4, Reads::Steady},
};
// INTCON: bit 2 non-vectored mode, bit 1 IRQ line disabled, bit 0 FIQ line disabled.
constexpr std::uint32_t kNonVectored = 4, kIrqOff = 2, kFiqOff = 1;
}  // namespace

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
      "ADC",    "RTC",    "UTXD1",  "UTXD0",  "SIO",    "IIC",   "URXD1", "URXD0",    "TIMER5",
      "TIMER4", "TIMER3", "TIMER2", "TIMER1", "TIMER0", "UERR01", "WDT",  "BDMA1",    "BDMA0",
      "ZDMA1",  "ZDMA0",  "TICK",   "EINT4567", "EINT3", "EINT2", "EINT1", "EINT0"};
  return source >= 0 && source < irq::kCount ? kNames[source] : "?";
}

Interrupts::Interrupts(Diagnostics& diag) : DeviceWithState("interrupts", kBase, 0x40, kRegisters, diag) {}

void Interrupts::pulse(int source) {
  s.reg[INTPND] |= 1u << source;
  update();
}

void Interrupts::set_level(int source, bool high) {
  const std::uint32_t bit = 1u << source;
  s.levels = high ? s.levels | bit : s.levels & ~bit;
  update();
}

bool Interrupts::irq() const { return !(s.reg[INTCON] & kIrqOff) && requesting(false); }
bool Interrupts::fiq() const { return !(s.reg[INTCON] & kFiqOff) && requesting(true); }

std::uint32_t Interrupts::pending() const { return s.reg[INTPND]; }
std::uint32_t Interrupts::mask() const { return s.reg[INTMSK]; }
bool Interrupts::vectored() const { return !(s.reg[INTCON] & kNonVectored); }

std::uint32_t Interrupts::requesting(bool fiq) const {
  if (s.reg[INTMSK] & irq::kGlobal) return 0;
  const std::uint32_t routed = fiq ? s.reg[INTMOD] : ~s.reg[INTMOD];
  return s.reg[INTPND] & ~s.reg[INTMSK] & routed & kSources;
}

int Interrupts::irq_source() const {
  const std::uint32_t r = requesting(false);
  return r ? 31 - std::countl_zero(r) : -1;
}

std::uint32_t Interrupts::irq_vector() const {
  return vectored() && irq_source() >= 0 ? irq::vector_address(irq_source()) : cpu::vector_address(cpu::Exception::Irq);
}

std::uint32_t Interrupts::on_read(int index) {
  auto top = [](std::uint32_t r) { return r ? 1u << (31 - std::countl_zero(r)) : 0u; };
  if (index == I_ISPR) return top(requesting(false));
  if (index == F_ISPR) return top(requesting(true));
  return s.reg[index];
}

void Interrupts::on_write(int index, std::uint32_t) {
  if (index == I_ISPC || index == F_ISPC) {
    s.reg[INTPND] &= ~s.reg[index];
    s.reg[index] = 0;
  }
}

void Interrupts::update() {
  s.reg[INTPND] |= s.levels;
  lines_.send({irq(), fiq()});
}

}  // namespace sim
