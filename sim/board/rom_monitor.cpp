/*
 * Names the slots of the RAM vector table and finds a slot's address from its name by a linear
 * search. The order of the names is the table's layout: pISR_PB is entry 29, so it lies at
 * 0x0c7fff00 + 4 * 29 = 0x0c7fff74.
 */
#include "sim/board/rom_monitor.h"

#include <stdexcept>
#include <string>

namespace sim::monitor {

const char* slot_name(int slot) {
  static constexpr const char* kNames[kSlots] = {
      "pISR_RESET",  "pISR_UNDEF",  "pISR_SWI",      "pISR_PABORT",   "pISR_DABORT", "pISR_RESERVED", "pISR_IRQ",
      "pISR_FIQ",    "pISR_ADC",    "pISR_RTC",      "pISR_UTXD1",    "pISR_UTXD0",  "pISR_SIO",      "pISR_IIC",
      "pISR_URXD1",  "pISR_URXD0",  "pISR_TIMER5",   "pISR_TIMER4",   "pISR_TIMER3", "pISR_TIMER2",   "pISR_TIMER1",
      "pISR_TIMER0", "pISR_UERR01", "pISR_WDT",      "pISR_BDMA1",    "pISR_BDMA0",  "pISR_ZDMA1",    "pISR_ZDMA0",
      "pISR_TICK",   "pISR_PB",     "pISR_ETHERNET", "pISR_TOUCHPAD", "pISR_KEYPAD", "pISR_USB"};
  // A number outside 0 to 33 gets this text instead of an out-of-range read.
  return slot >= 0 && slot < kSlots ? kNames[slot] : "no image loaded";
}

std::uint32_t slot_address(std::string_view name) {
  for (int slot = 0; slot < kSlots; ++slot)
    if (name == slot_name(slot)) return slot_address(slot);
  throw std::out_of_range("the RAM vector table has no slot " + std::string(name));
}

}  // namespace sim::monitor
