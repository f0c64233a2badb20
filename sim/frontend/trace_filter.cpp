/*
 * Turns the option's terms into two keep-or-drop maps, one by register and one by device, and
 * answers for each access record from them. parse() resolves the names against the device tables
 * once; keeps() then only looks keys up, the register's first, the device's next, the starting
 * default last.
 */
#include "sim/frontend/trace_filter.h"

#include <algorithm>
#include <cctype>

namespace sim::frontend {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> split_terms(const std::vector<std::string>& options) {
  std::vector<std::string> terms;
  for (const std::string& o : options) {
    std::size_t at = 0;
    for (;;) {
      const std::size_t comma = o.find(',', at);
      // Empty terms are kept: "+A,,+B" gives three, and parse() rejects the middle one by its
      // length.
      terms.push_back(o.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }
  return terms;
}

}  // namespace

std::variant<TraceFilter, std::string> TraceFilter::parse(const std::vector<std::string>& options,
                                                          std::span<Device* const> devices) {
  TraceFilter f;
  const std::vector<std::string> terms = split_terms(options);
  for (const std::string& term : terms) {
    if (term.size() < 2 || (term[0] != '+' && term[0] != '-'))
      return "--trace-filter: \"" + term + "\" is not +NAME or -NAME (a register or a device)";
    const bool keep = term[0] == '+';
    const std::string name = upper(term.substr(1));
    bool named = false;
    for (const Device* d : devices) {
      for (const Register& r : d->registers())
        if (upper(r.name) == name) {
          // The key holds the name's pointer, not its text, so keeps() matches only a record that
          // carries the table's own pointer.
          f.registers_[{d, r.name}] = keep;
          named = true;
        }
    }
    // Devices are tried only when no register has the name; a prefix that several device names
    // share sets each of them.
    if (!named) {
      for (const Device* d : devices)
        if (upper(d->name()).rfind(name, 0) == 0) {
          f.devices_[d] = keep;
          named = true;
        }
    }
    if (!named) {
      std::string known;
      for (const Device* d : devices) known += (known.empty() ? "" : ", ") + upper(d->name());
      return "--trace-filter: no register or device is named \"" + term.substr(1) + "\" (the devices: " + known + ")";
    }
  }
  f.keep_rest_ = terms.empty() || terms[0][0] == '-';
  return f;
}

bool TraceFilter::keeps(const TraceRecord& r) const {
  if (!registers_.empty()) {
    const auto it = registers_.find({r.device, r.name});
    if (it != registers_.end()) return it->second;
  }
  const auto d = devices_.find(r.device);
  return d != devices_.end() ? d->second : keep_rest_;
}

}  // namespace sim::frontend
