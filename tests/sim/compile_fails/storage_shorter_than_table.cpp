// A device whose state keeps fewer register words than its table has rows: this must
// not compile (tests/CMakeLists.txt expects the compiler's message).
#include "sim/core/device.h"

namespace {
constexpr sim::Register kRegisters[] = {
    {"FIRST", 0x00, sim::Number{8}},
    {"SECOND", 0x04, sim::Number{8}},
};
struct ShortState {
  std::uint32_t reg[1];
};
class Short : public sim::DeviceWithState<ShortState> {
 public:
  explicit Short(sim::Diagnostics& diag) : DeviceWithState("short", 0, 8, kRegisters, diag) {}
};
}  // namespace

sim::Device* make(sim::Diagnostics& diag) { return new Short(diag); }
