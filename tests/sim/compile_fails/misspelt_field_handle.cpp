// A field reached through its register's handle by a name the register does not have:
// this must not compile (tests/CMakeLists.txt expects the compiler's message).
#include "sim/core/device.h"

namespace {
SIM_FIELDS(kCtrl, (ENABLE, 0));
SIM_REGISTERS(kRegisters, (CTRL, 0x00, kCtrl));
}  // namespace

std::uint32_t enable_mask() { return CTRL.ENABEL.mask(); }
