// Register blocks the simulator stores and reads back but gives no behaviour:
//   system configuration (0x01c00000): SYSCFG, NCACHBE0, NCACHBE1. The cache is not
//     modelled; memory behaves as uncached whatever SYSCFG selects.
//   bus priority (0x01c40000): SBUSCON. Not modelled: bus arbitration.
// No wires.
#pragma once
#include "sim/core/device.h"

namespace sim {

struct PlainRegistersState {
  std::uint32_t reg[16];
};

class PlainRegisters : public DeviceWithState<PlainRegistersState> {
 public:
  template <std::size_t N>
  PlainRegisters(std::string name, std::uint32_t base, std::uint32_t size, const Register (&table)[N],
                 Diagnostics& diag)
      : DeviceWithState(SharedStorage{}, std::move(name), base, size, table, diag) {}
};

PlainRegisters make_system_config(Diagnostics& diag);
PlainRegisters make_bus_priority(Diagnostics& diag);

}  // namespace sim
