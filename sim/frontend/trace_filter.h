// Which register accesses the trace keeps (--trace-filter). Each term is +NAME (keep)
// or -NAME (drop), NAME a register's name (UFSTAT0) or a device's (UART0, IIS, BDMA:
// a device is named by its name or the start of it), in any case; terms come
// comma-separated, in one option or several. The first term says where the filter
// starts: from nothing (+) or from everything (-). A register named by a term follows
// it, the last such term winning; otherwise its device's term, if one names it;
// otherwise where the filter started (an access where no device has a register is
// never named by a term). So -UFSTAT0 drops one register, +IIS,+BDMA keeps two
// devices, +UART0,-UFSTAT0 one device but a register, -GPIO,+PDATG all but a device
// save a register.
#pragma once
#include <map>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "sim/core/bus.h"

namespace sim::frontend {

class TraceFilter {
 public:
  // Everything kept.
  TraceFilter() = default;
  // The filter the terms make over the board's devices, or a message naming the term
  // that is malformed or names nothing.
  static std::variant<TraceFilter, std::string> parse(const std::vector<std::string>& options,
                                                      std::span<Device* const> devices);
  bool keeps(const TraceRecord& r) const;

 private:
  std::map<std::pair<const Device*, const char*>, bool> registers_;  // named by a term: kept?
  std::map<const Device*, bool> devices_;
  bool keep_rest_ = true;
};

}  // namespace sim::frontend
