// The target description sent to GDB (qXfer:features:read:target.xml): the ARM core's
// registers r0-r12, sp, lr, pc and cpsr, under GDB's own feature name for them, so the
// client takes its ARM register layout and unwinder. The CPSR is GDB's register 25,
// as in GDB's own description of the core; g and G packets carry r0-r15 then cpsr.
#pragma once
#include <optional>
#include <string_view>

namespace sim::gdb {

std::string_view target_xml();
// The Target register (0..15, Target::kCpsr) a p/P packet's number stands for.
std::optional<int> target_register(unsigned gdb_number);

}  // namespace sim::gdb
