// Register blocks the simulator stores and reads back but gives no behaviour:
//   system configuration (0x01c00000): SYSCFG, NCACHBE0, NCACHBE1. The cache is not
//     modelled; memory behaves as uncached whatever SYSCFG selects.
//   bus priority (0x01c40000): SBUSCON. Not modelled: bus arbitration.
//   memory controller (0x01c80000): BWSCON, BANKCON0..7, REFRESH, BANKSIZE, MRSRB6/7.
//     Not modelled: wait states, bus widths and bank sizes; the memory map is fixed.
// No wires.
#pragma once
#include "sim/core/device.h"

namespace sim {

struct PlainRegistersState {
  std::uint32_t reg[16];
};

class PlainRegisters : public DeviceWithState<PlainRegistersState> {
 public:
  PlainRegisters(std::string name, std::uint32_t base, std::uint32_t size, std::span<const Register> table,
                 Diagnostics& diag);
};

PlainRegisters make_system_config(Diagnostics& diag);
PlainRegisters make_bus_priority(Diagnostics& diag);
PlainRegisters make_memory_controller(Diagnostics& diag);

}  // namespace sim
