// A device register as a person reads it: its value split into its fields by the
// register's row of the table (sim/core/device.h), and the registers and devices of the
// bus found by name. The GDB server's `monitor reg`, the page's registers panel, the
// register trace and the SVD file all name the fields so, from the same rows.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/bus.h"

namespace sim {

// One instance of a field in a value.
struct FieldValue {
  std::string name;
  unsigned low, bits;
  std::uint32_t value;
  Access access;
};

// The name of instance i of a field of `r`: the field's own name for a single field; for
// a row of like fields the name and the index (EINT3), with a '_' between where the name
// ends in a digit or where another field of the register has a name so made (BWSCON's
// DW0 and its row DW: DW_0..DW_6).
std::string field_name(const Register& r, const Field& f, unsigned i);
// Every field instance of `r` in `value`, lowest bit first.
std::vector<FieldValue> field_values(const Register& r, std::uint32_t value);
// "RX_MODE=1 TX_MODE=1 SEND_BREAK=0": a field of 4 bits or fewer in decimal, a wider one
// in hex; "" for a register without fields. Of an access to part of the register (`bits`
// bits from bit `first`, `value` those bits), only the fields wholly inside it.
std::string fields_text(const Register& r, std::uint32_t value, unsigned first = 0, unsigned bits = 32);
// "read-write", "read-only", "write-only", "write-one-to-clear", "action".
const char* access_name(Access a);

// A register of one of the bus's devices.
struct NamedRegister {
  const Device* device;
  const Register* reg;
  std::uint32_t address;
};

// A device's name as the user sees it (UART0).
std::string device_label(const Device& d);
// The register called `name` (any case), or nothing.
std::optional<NamedRegister> find_register(const Bus& bus, std::string_view name);
// The device called `name` (any case), or else the one device whose name starts so.
Device* find_device(const Bus& bus, std::string_view name);
// Up to `most` of `names` nearest to `wanted` (by edit distance, ties by order), those
// not too far from it.
std::vector<std::string> close_names(std::span<const std::string> names, std::string_view wanted, std::size_t most = 3);
// "no register \"UCNO0\"; close names: UCON0, UCON1", or with no close name, the list of
// `names` when `list` (devices), else nothing more.
std::string no_such_name(std::string_view what, std::string_view name, std::span<const std::string> names, bool list);
// Every register name of the bus's devices; every device's label.
std::vector<std::string> register_names(const Bus& bus);
std::vector<std::string> device_labels(const Bus& bus);

// What a register reads as now, with none of a read's effects (Bus::peek).
std::uint32_t peek_register(const Bus& bus, const NamedRegister& r);
// "UCON0  0x01d00004 = 0x00000245  RX_MODE=1 TX_MODE=1 ...", its value peeked.
std::string register_line(const Bus& bus, const NamedRegister& r);

}  // namespace sim
