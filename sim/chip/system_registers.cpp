#include "sim/chip/system_registers.h"

#include <cassert>
#include <iterator>

namespace sim {

namespace {
constexpr Register kSystemConfig[] = {
    {"SYSCFG", 0x00, 0x1, Access::ReadWrite, 0xff},
    {"NCACHBE0", 0x04, 0},
    {"NCACHBE1", 0x08, 0},
};
constexpr Register kBusPriority[] = {
    {"SBUSCON", 0x00, 0x80001b1b},
};
constexpr Register kMemoryController[] = {
    {"BWSCON", 0x00, 0},          {"BANKCON0", 0x04, 0x700},    {"BANKCON1", 0x08, 0x700},
    {"BANKCON2", 0x0c, 0x700},    {"BANKCON3", 0x10, 0x700},    {"BANKCON4", 0x14, 0x700},
    {"BANKCON5", 0x18, 0x700},    {"BANKCON6", 0x1c, 0x18008},  {"BANKCON7", 0x20, 0x18008},
    {"REFRESH", 0x24, 0xac0000},  {"BANKSIZE", 0x28, 0},        {"MRSRB6", 0x2c, 0},
    {"MRSRB7", 0x30, 0},
};
}  // namespace

PlainRegisters::PlainRegisters(std::string name, std::uint32_t base, std::uint32_t size,
                               std::span<const Register> table, Diagnostics& diag)
    : DeviceWithState(std::move(name), base, size, table, diag) {
  assert(table.size() <= std::size(PlainRegistersState{}.reg));
}

PlainRegisters make_system_config(Diagnostics& diag) {
  return PlainRegisters("system_config", 0x01c00000, 0x0c, kSystemConfig, diag);
}
PlainRegisters make_bus_priority(Diagnostics& diag) {
  return PlainRegisters("bus_priority", 0x01c40000, 0x04, kBusPriority, diag);
}
PlainRegisters make_memory_controller(Diagnostics& diag) {
  return PlainRegisters("memory_controller", 0x01c80000, 0x34, kMemoryController, diag);
}

}  // namespace sim
