// Interrupt controller (window 0x01e00000). Wires in: one request input per source
// (bit 0 ADC … bit 25 EINT0), as a pulse (an event latches the pending bit) or a level
// (the pending bit stays set while the level is high). Wires out: the CPU's IRQ and
// FIQ lines, and in vectored mode the address the CPU enters for the chosen source.
//
// Pending bits are latched whatever the mask; INTMSK (with BIT_GLOBAL, bit 26) gates
// them to the lines; INTMOD routes a source to FIQ; writing 1s to I_ISPC / F_ISPC
// clears them. Not modelled: the programmable priority arbiter. Among several pending
// sources the one with the highest bit number wins (EINT0 first, ADC last), the order
// the chip's fixed priorities give for the values I_PMST and I_PSLV are set to here;
// the priority registers are stored and read back.
#pragma once
#include "sim/core/device.h"
#include "sim/core/wire.h"

namespace sim {

namespace irq {
enum Source : int {
  ADC = 0,
  RTC,
  UTXD1,
  UTXD0,
  SIO,
  IIC,
  URXD1,
  URXD0,
  TIMER5,
  TIMER4,
  TIMER3,
  TIMER2,
  TIMER1,
  TIMER0,
  UERR01,
  WDT,
  BDMA1,
  BDMA0,
  ZDMA1,
  ZDMA0,
  TICK,
  EINT4567,
  EINT3,
  EINT2,
  EINT1,
  EINT0,
  kCount
};
inline constexpr std::uint32_t kGlobal = 1u << 26;
// The address the CPU enters in vectored mode for each source, as the chip decodes it.
std::uint32_t vector_address(int source);
const char* source_name(int source);
}  // namespace irq

// What the controller's two lines to the CPU carry.
struct InterruptLines {
  bool irq, fiq;
};

struct InterruptsState {
  std::uint32_t reg[12];
  std::uint32_t levels;  // sources whose request input is held high
};

class Interrupts : public DeviceWithState<InterruptsState> {
 public:
  static constexpr std::uint32_t kBase = 0x01e00000;
  explicit Interrupts(Diagnostics& diag);

  // Request inputs.
  void pulse(int source);
  void set_level(int source, bool high);

  // The lines to the CPU, driven after every change of a request or a register (the
  // CPU's inputs hold the level; here it follows from the registers).
  Stream<InterruptLines>& lines() { return lines_; }
  bool irq() const;
  bool fiq() const;
  // The source an IRQ now enters for (-1 when none), and where the CPU goes for it.
  int irq_source() const;
  // The same for an FIQ: the highest source routed to it and requesting.
  int fiq_source() const;
  std::uint32_t irq_vector() const;
  bool vectored() const;
  std::uint32_t pending() const;  // INTPND
  std::uint32_t mask() const;     // INTMSK

 protected:
  std::uint32_t on_read(int index) override;
  void on_write(int index, std::uint32_t before) override;
  void update() override;

 private:
  std::uint32_t requesting(bool fiq) const;
  Stream<InterruptLines> lines_;
};

}  // namespace sim
