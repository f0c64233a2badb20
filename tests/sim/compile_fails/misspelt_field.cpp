// A field looked up by a name its register does not have: this must not compile
// (tests/CMakeLists.txt expects the compiler's message).
#include "sim/core/device.h"

namespace {
constexpr sim::Field kCtrl[] = {{"ENABLE", 0}};
constexpr sim::Register kRegisters[] = {{"CTRL", 0x00, kCtrl}};
}  // namespace

constexpr sim::FieldRef kEnable = sim::field_of(kRegisters, "CTRL", "ENABEL");
