/*
 * Turns register values into readable text, and typed names into registers and devices. Field
 * names and positions are worked out once per register and thread, and both the structured and the
 * text output draw on that layout. Lookups ignore the case of what was typed; when one fails, the
 * error text can offer similar names, chosen by edit distance. Registers are read through the
 * bus's peek.
 */
#include "sim/core/register_view.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <charconv>
#include <cstdio>
#include <unordered_map>

namespace sim {

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Counts the single-character insertions, deletions and substitutions that turn a into b, keeping
// only one row of the usual table.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten: it is the diagonal neighbour of the next column.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

// Instance i of a repeated field gets its number appended, with an underscore where the plain form
// would be ambiguous. A repeated field IN1 gives IN1_0, and a repeated A beside a separate field
// A1 gives A_0.
std::string field_name(const Register& r, const Field& f, unsigned i) {
  std::string name = f.name;
  if (f.count == 1) return name;
  bool apart = std::isdigit(static_cast<unsigned char>(name.back()));
  for (const Field& g : r.fields)
    for (unsigned k = 0; k < f.count && !apart; ++k) apart = g.name == name + std::to_string(k);
  return name + (apart ? "_" : "") + std::to_string(i);
}

namespace {

// A register's field instances lowest bit first, their names made once per thread: the
// trace names the fields of every access.
const std::vector<FieldValue>& layout(const Register& r) {
  // Keyed by the register's address, so a Register must stay in place and unchanged once it has
  // been used here. References to the map's values survive later insertions, which lets the result
  // be returned by reference.
  thread_local std::unordered_map<const Register*, std::vector<FieldValue>> made;
  auto [it, fresh] = made.try_emplace(&r);
  if (fresh) {
    for (const Field& f : r.fields)
      for (unsigned i = 0; i < f.count; ++i)
        it->second.push_back({field_name(r, f, i), f.shift(i), f.bits, 0, f.access});
    std::sort(it->second.begin(), it->second.end(),
              [](const FieldValue& a, const FieldValue& b) { return a.low < b.low; });
  }
  return it->second;
}

}  // namespace

std::vector<FieldValue> field_values(const Register& r, std::uint32_t value) {
  std::vector<FieldValue> out = layout(r);
  // Shifting a 32-bit number by 32 is undefined, so a full-width field has its mask given
  // outright. For low 4 and 3 bits, 0x50 gives 5.
  for (FieldValue& f : out) f.value = (value >> f.low) & (f.bits >= 32 ? 0xffffffffu : (1u << f.bits) - 1);
  return out;
}

// Here value holds just the bits of the register from first upwards, as in a partial access.
// Fields not wholly within those bits are left out: with first 8 and bits 8, a field over bits 6
// to 9 is skipped.
std::string fields_text(const Register& r, std::uint32_t value, unsigned first, unsigned bits) {
  std::string out;
  // Moves the value to its place in the register, so 0x5 at first 8 becomes 0x500. The 64-bit
  // shift keeps a first of 32 defined.
  const auto word = static_cast<std::uint32_t>(std::uint64_t{value} << first);
  for (const FieldValue& f : layout(r)) {
    if (f.low < first || f.low + f.bits > first + bits) continue;
    const std::uint32_t v = (word >> f.low) & (f.bits >= 32 ? 0xffffffffu : (1u << f.bits) - 1);
    if (!out.empty()) out += ' ';
    out += f.name;
    out += f.bits <= 4 ? "=" : "=0x";
    char number[12];
    // Fields of up to 4 bits print in decimal, wider ones in hex. to_chars writes no terminator,
    // hence the append up to end.
    const auto end = std::to_chars(number, number + sizeof number, v, f.bits <= 4 ? 10 : 16).ptr;
    out.append(number, end);
  }
  return out;
}

const char* access_name(Access a) {
  switch (a) {
    case Access::ReadWrite: return "read-write";
    case Access::ReadOnly: return "read-only";
    case Access::WriteOnly: return "write-only";
    case Access::WriteOneToClear: return "write-one-to-clear";
    case Access::Action: return "action";
  }
  return "";
}

std::string device_label(const Device& d) { return upper(d.name()); }

// Only the typed name is put in upper case, so a register's own name must already be so. If two
// devices share a name, the first on the bus wins.
std::optional<NamedRegister> find_register(const Bus& bus, std::string_view name) {
  const std::string wanted = upper(name);
  for (Device* d : bus.devices())
    for (const Register& r : d->registers())
      if (r.name == wanted) return NamedRegister{d, &r, d->base() + r.offset};
  return std::nullopt;
}

// An exact label wins at once; otherwise a prefix will do if just one label starts with it. With
// TIMER and TWI, "ti" finds TIMER but "t" gives null.
Device* find_device(const Bus& bus, std::string_view name) {
  const std::string wanted = upper(name);
  Device* starting = nullptr;
  int starts = 0;
  for (Device* d : bus.devices()) {
    const std::string label = device_label(*d);
    if (label == wanted) return d;
    if (!wanted.empty() && label.rfind(wanted, 0) == 0) starting = d, ++starts;
  }
  return starts == 1 ? starting : nullptr;
}

std::vector<std::string> close_names(std::span<const std::string> names, std::string_view wanted, std::size_t most) {
  const std::string w = upper(wanted);
  std::vector<std::pair<std::size_t, std::size_t>> scored;  // (distance, index)
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t d = edit_distance(w, upper(names[i]));
    // A name that starts with what was typed is near whatever its length.
    const bool starts = !w.empty() && upper(names[i]).rfind(w, 0) == 0;
    // The allowed distance grows with the typed length: 2 for four letters, 3 for nine. Prefix
    // matches score 0 and so come first.
    if (starts || d <= std::max<std::size_t>(2, w.size() / 3)) scored.emplace_back(starts ? 0 : d, i);
  }
  // Stable, so names at equal distance keep the order they were given in.
  std::stable_sort(scored.begin(), scored.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (std::size_t k = 0; k < scored.size() && k < most; ++k) out.push_back(names[scored[k].second]);
  return out;
}

std::string no_such_name(std::string_view what, std::string_view name, std::span<const std::string> names, bool list) {
  std::string out = "no " + std::string(what) + " \"" + std::string(name) + "\"";
  std::vector<std::string> near = close_names(names, name);
  // With nothing close, the whole list is offered if the caller asked for it. The lead-in below
  // goes by size, so it also says "the ...s" when every name was close.
  if (near.empty() && list) near.assign(names.begin(), names.end());
  for (std::size_t i = 0; i < near.size(); ++i)
    out += (i                             ? ", "
            : near.size() == names.size() ? "; the " + std::string(what) + "s: "
                                          : "; close names: ") +
           near[i];
  return out;
}

std::vector<std::string> register_names(const Bus& bus) {
  std::vector<std::string> out;
  for (const Device* d : bus.devices())
    for (const Register& r : d->registers()) out.emplace_back(r.name);
  return out;
}

std::vector<std::string> device_labels(const Bus& bus) {
  std::vector<std::string> out;
  for (const Device* d : bus.devices()) out.push_back(device_label(*d));
  return out;
}

std::uint32_t peek_register(const Bus& bus, const NamedRegister& r) {
  // One-byte registers are peeked as a byte, all other widths as a word.
  return bus.peek(r.address, r.reg->bytes == 1 ? 1 : 4);
}

std::string register_line(const Bus& bus, const NamedRegister& r) {
  const std::uint32_t v = peek_register(bus, r);
  char head[96];
  std::snprintf(head, sizeof head, "%-9s 0x%08" PRIx32 " = 0x%08" PRIx32, r.reg->name, r.address, v);
  std::string line = head;
  // A write-only register gets this note in place of its fields.
  if (r.reg->access == Access::WriteOnly) return line + "  (write-only: reads 0)";
  const std::string fields = fields_text(*r.reg, v);
  return fields.empty() ? line : line + "  " + fields;
}

}  // namespace sim
