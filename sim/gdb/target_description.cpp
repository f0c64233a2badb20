/*
 * Gives the client the XML that describes the registers, and maps the register numbers it then
 * uses to the Target's own; the two must change together.
 */
#include "sim/gdb/target_description.h"

#include "sim/gdb/target.h"

namespace sim::gdb {

namespace {
// Has to match the regnum of cpsr in the XML below.
constexpr unsigned kGdbCpsr = 25;
}  // namespace

// Entries without a regnum are numbered in sequence from 0, so their order is what makes pc number
// 15.
std::string_view target_xml() {
  return R"(<?xml version="1.0"?>
<!DOCTYPE target SYSTEM "gdb-target.dtd">
<target version="1.0">
  <architecture>armv4t</architecture>
  <feature name="org.gnu.gdb.arm.core">
    <reg name="r0" bitsize="32" type="uint32"/>
    <reg name="r1" bitsize="32" type="uint32"/>
    <reg name="r2" bitsize="32" type="uint32"/>
    <reg name="r3" bitsize="32" type="uint32"/>
    <reg name="r4" bitsize="32" type="uint32"/>
    <reg name="r5" bitsize="32" type="uint32"/>
    <reg name="r6" bitsize="32" type="uint32"/>
    <reg name="r7" bitsize="32" type="uint32"/>
    <reg name="r8" bitsize="32" type="uint32"/>
    <reg name="r9" bitsize="32" type="uint32"/>
    <reg name="r10" bitsize="32" type="uint32"/>
    <reg name="r11" bitsize="32" type="uint32"/>
    <reg name="r12" bitsize="32" type="uint32"/>
    <reg name="sp" bitsize="32" type="data_ptr"/>
    <reg name="lr" bitsize="32"/>
    <reg name="pc" bitsize="32" type="code_ptr"/>
    <reg name="cpsr" bitsize="32" regnum="25"/>
  </feature>
</target>
)";
}

std::optional<int> target_register(unsigned gdb_number) {
  if (gdb_number < 16) return static_cast<int>(gdb_number);
  // 25 becomes 16; the numbers 16 to 24 are not in the XML and give nullopt.
  if (gdb_number == kGdbCpsr) return Target::kCpsr;
  return std::nullopt;
}

}  // namespace sim::gdb
