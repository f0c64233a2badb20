#include "sim/chip/system_registers.h"

#include <cassert>
#include <iterator>

namespace sim {

namespace {
constexpr Register kSystemConfig[] = {
    {"SYSCFG", 0x00, 0x1, Access::ReadWrite, 0xff, 4, Reads::Steady},
    {"NCACHBE0", 0x04, 0, Access::ReadWrite, 0xffffffff, 4, Reads::Steady},
    {"NCACHBE1", 0x08, 0, Access::ReadWrite, 0xffffffff, 4, Reads::Steady},
};
constexpr Register kBusPriority[] = {
    {"SBUSCON", 0x00, 0x80001b1b, Access::ReadWrite, 0xffffffff, 4, Reads::Steady},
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

}  // namespace sim
