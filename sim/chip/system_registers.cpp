/*
 * Pairs two register tables with their window addresses and sizes, and hands each back as a
 * ready-made block with no side effects of its own.
 */
#include "sim/chip/system_registers.h"

namespace sim {

namespace {
SIM_FIELDS(kSyscfg, (SE, 0, 1, 1), (CM, 1, 2), (WE, 3), (RSE, 4), (DA, 5), (RESERVED, 6, 2));
SIM_FIELDS(kNcachbe, (START, 0, 16), (END, 16, 16));  // address bits 27..12 of each end
SIM_REGISTERS(kSystemConfig,
    (SYSCFG, 0x00, kSyscfg, Access::ReadWrite, Reads::Steady),
    (NCACHBE0, 0x04, kNcachbe, Access::ReadWrite, Reads::Steady),
    (NCACHBE1, 0x08, kNcachbe, Access::ReadWrite, Reads::Steady));
SIM_REGISTERS(kBusPriority, (SBUSCON, 0x00, Number{32, 0x80001b1b}, Access::ReadWrite, Reads::Steady));
}  // namespace

// The size spans the table, 4 bytes a register: 0x0c for three. PlainRegistersState has room for
// 16.
PlainRegisters make_system_config(Diagnostics& diag) {
  return PlainRegisters("system_config", 0x01c00000, 0x0c, kSystemConfig, diag);
}
PlainRegisters make_bus_priority(Diagnostics& diag) {
  return PlainRegisters("bus_priority", 0x01c40000, 0x04, kBusPriority, diag);
}

}  // namespace sim
