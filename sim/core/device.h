// What every device model is: a window of registers on the bus, described by one
// declarative table, and a plain state struct that a snapshot copies whole. Each row of
// the table names a register, places it, and lists its fields (name, bits, reset value,
// access); the register's implemented bits, its reset value and the bits a write may
// change follow from the fields. The table gives the trace its names, and the state's
// register storage has one word per row, checked when the device is compiled.
//
// Each register and each field is named once, in the table: SIM_FIELDS and SIM_REGISTERS
// (at the end of this file) make of each name both its row's or field's name and the
// handle the code reaches it by (a misspelt handle does not compile):
//   SIM_FIELDS(kUcon, (RX_MODE, 0, 2), (TX_MODE, 2, 2), (SEND_BREAK, 4));
//   SIM_REGISTERS(kRegisters,
//       (ULCON0, 0x00, kUlcon, Access::ReadWrite, Reads::Steady),
//       (UCON0, 0x04, kUcon, Access::ReadWrite, Reads::Steady));
//   ... s.reg[UCON0] ... case UCON0: ... get(UCON0.TX_MODE) ... put(UCON0.TX_MODE, 0) ...
//   ... UCON0.TX_MODE.get(word) ...
// One of a set of like registers or fields (TCNTB0..5, PCONA..G) is found by a name put
// together, looked up when the table is compiled (register_index, field_of, NameOf).
//
// The default register behaviour follows the table: a read returns the stored value,
// a write stores it (read-only registers ignore writes, write-one-to-clear registers
// clear the bits written as 1, the read-only fields of a register keep their stored
// bits, and action fields are cleared once the write's effects are made). Devices say
// what a register reads as in on_read, which changes nothing, so that a debugger can
// look at any register (peek); the effects of a read (a FIFO popping, a flag clearing)
// go in after_read, those of a write in on_write. Every output line is derived from
// the state in update(), which runs after each write.
#pragma once
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sim/core/diagnostics.h"
#include "sim/core/for_each_row.h"
#include "sim/core/stateful.h"
#include "sim/core/types.h"

namespace sim {

enum class Access : std::uint8_t {
  ReadWrite,
  ReadOnly,         // a register: writes are ignored (and reported); a field: writes leave its stored bits,
                    // the device gives its value
  WriteOnly,        // a register: it reads 0 (and a read is reported)
  WriteOneToClear,  // a register: a 1 written clears that bit
  Action,           // a field: writing 1 makes something happen (a FIFO reset, a command); it holds nothing
};

// What reading a register does, for the processor's skipping of waiting loops: only a
// loop whose reads are all steady may be carried to the next event at once.
enum class Reads : std::uint8_t {
  Live,    // a read may have a side effect (a FIFO pops) or its value runs with time (a count)
  Steady,  // a read has no side effect; its value changes only at an event or by a write
};

// A field of a register: `bits` bits from bit `low`. A row of like fields (one per pin,
// per timer, per line) is one entry with `count` instances `stride` bits apart (0:
// packed), each with the same reset value; instance i is reached with index i.
struct Field {
  const char* name;
  std::uint8_t low = 0, bits = 1;
  std::uint32_t reset = 0;
  Access access = Access::ReadWrite;
  std::uint8_t count = 1, stride = 0;

  constexpr unsigned step() const { return stride ? stride : bits; }
  constexpr unsigned shift(unsigned i = 0) const { return low + i * step(); }
  constexpr std::uint32_t ones() const { return bits >= 32 ? 0xffffffffu : (1u << bits) - 1; }
  constexpr std::uint32_t mask(unsigned i = 0) const { return ones() << shift(i); }
  // The bits of every instance.
  constexpr std::uint32_t all() const {
    std::uint32_t m = 0;
    for (unsigned i = 0; i < count; ++i) m |= mask(i);
    return m;
  }
  constexpr std::uint32_t get(std::uint32_t word, unsigned i = 0) const { return (word >> shift(i)) & ones(); }
  // The word with only this field set to v.
  constexpr std::uint32_t place(std::uint32_t v, unsigned i = 0) const { return (v & ones()) << shift(i); }
  constexpr std::uint32_t with(std::uint32_t word, std::uint32_t v, unsigned i = 0) const {
    return (word & ~mask(i)) | place(v, i);
  }
};

// A register that holds one number of `bits` bits and has no parts.
struct Number {
  std::uint8_t bits = 32;
  std::uint32_t reset = 0;
};

struct Register {
  const char* name;
  std::uint32_t offset;
  std::span<const Field> fields;  // empty for a Number
  Access access = Access::ReadWrite;
  Reads reads = Reads::Live;
  std::uint8_t bytes = 4;  // the addresses it answers at: a word, or one byte of an 8-bit port
  // Derived from the fields:
  std::uint32_t mask = 0;      // the bits that exist; the others read 0
  std::uint32_t reset = 0;     // the power-on value
  std::uint32_t writable = 0;  // the bits a write stores (not those of read-only fields)
  std::uint32_t actions = 0;   // the bits of action fields, cleared after a write's effects

  constexpr Register(const char* name_, std::uint32_t offset_, std::span<const Field> fields_,
                     Access access_ = Access::ReadWrite, Reads reads_ = Reads::Live, std::uint8_t bytes_ = 4)
      : name(name_), offset(offset_), fields(fields_), access(access_), reads(reads_), bytes(bytes_) {
    // A table that breaks these does not compile.
    for (const Field& f : fields) {
      if (f.count == 0 || f.shift(f.count - 1u) + f.bits > 32) throw "a field beyond bit 31";
      if (f.reset & ~f.ones()) throw "a field's reset value wider than the field";
      for (const Field& g : fields)
        if (&g != &f && std::string_view(g.name) == f.name) throw "two fields of a register with one name";
      if (mask & f.all()) throw "two fields of a register share a bit";
      mask |= f.all();
      for (unsigned i = 0; i < f.count; ++i) reset |= (f.reset & f.ones()) << f.shift(i);
      if (f.access != Access::ReadOnly) writable |= f.all();
      if (f.access == Access::Action) actions |= f.all();
    }
  }
  constexpr Register(const char* name_, std::uint32_t offset_, Number number, Access access_ = Access::ReadWrite,
                     Reads reads_ = Reads::Live, std::uint8_t bytes_ = 4)
      : name(name_), offset(offset_), access(access_), reads(reads_), bytes(bytes_) {
    mask = writable = number.bits >= 32 ? 0xffffffffu : (1u << number.bits) - 1;
    reset = number.reset & mask;
  }

  // The field named `field`, or nullptr.
  constexpr const Field* find(std::string_view field) const {
    for (const Field& f : fields)
      if (field == f.name) return &f;
    return nullptr;
  }
};

// A field of one row of a device's table: the field, and the row it is in.
struct FieldRef : Field {
  int reg;
  // The field in a copy of the register values.
  constexpr std::uint32_t in(const std::uint32_t* values, unsigned i = 0) const { return get(values[reg], i); }
};

// The handle of a row of a table (SIM_REGISTERS): its index, and, for a register with a
// list of fields (SIM_FIELDS), a FieldRef member for each field, named as the field.
struct RegisterRow {
  int index;
  constexpr operator int() const { return index; }
};

// A list of fields made by SIM_FIELDS, whose rows' handles are a `Row`.
template <class Row>
struct FieldList {
  std::span<const Field> fields;
  constexpr operator std::span<const Field>() const { return fields; }
};

namespace detail {
// The type of a row's handle, by what its register holds.
template <class Row>
Row row_handle(std::uint32_t offset, const FieldList<Row>& fields, auto&&...);
RegisterRow row_handle(std::uint32_t offset, std::span<const Field> fields, auto&&...);
RegisterRow row_handle(std::uint32_t offset, Number number, auto&&...);
}  // namespace detail

// A name of one of a set of like registers or fields: a prefix and one character, a
// number or a port's letter (register_index(kRegisters, NameOf("TCNTB", '0' + n).text)).
struct NameOf {
  char text[24];
  consteval NameOf(std::string_view prefix, int c) : text{} {
    if (prefix.size() + 2 > sizeof text) throw "a name too long";
    for (std::size_t i = 0; i < prefix.size(); ++i) text[i] = prefix[i];
    text[prefix.size()] = static_cast<char>(c);
  }
};

namespace detail {
// The lookup of register_index and field_of. It is not consteval itself: clang 14 does
// not take a consteval call on a consteval function's own parameter.
template <std::size_t N>
constexpr int row_named(const Register (&table)[N], std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (name == table[i].name) return static_cast<int>(i);
  throw "no register of that name in the table";
}
template <std::size_t N>
constexpr FieldRef field_in(const Register (&table)[N], int reg, std::string_view field) {
  if (reg < 0 || reg >= static_cast<int>(N)) throw "no such row in the table";
  if (const Field* f = table[reg].find(field)) return {*f, reg};
  throw "no field of that name in the register";
}
}  // namespace detail

// The row of the register named `name`, when the table is compiled (for a name put
// together, as NameOf does; a name written out is a handle of SIM_REGISTERS).
template <std::size_t N>
consteval int register_index(const Register (&table)[N], std::string_view name) {
  return detail::row_named(table, name);
}

// The field `field` of the register in row `reg`, or of the register named `reg`, when
// the table is compiled.
template <std::size_t N>
consteval FieldRef field_of(const Register (&table)[N], int reg, std::string_view field) {
  return detail::field_in(table, reg, field);
}
template <std::size_t N>
consteval FieldRef field_of(const Register (&table)[N], std::string_view reg, std::string_view field) {
  return detail::field_in(table, detail::row_named(table, reg), field);
}

class Device : public Stateful {
 public:
  Device(std::string name, std::uint32_t base, std::uint32_t size, std::span<const Register> registers,
         Diagnostics& diag);
  virtual ~Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const std::string& name() const { return name_; }
  std::uint32_t base() const { return base_; }
  std::uint32_t size() const { return size_; }
  std::span<const Register> registers() const { return registers_; }
  // The register at `offset` (any byte of it), or nullptr.
  const Register* find(std::uint32_t offset) const {
    return offset < row_at_.size() && row_at_[offset] ? &registers_[row_at_[offset] - 1] : nullptr;
  }

  // Bus accesses; `offset` from the device's base, width 1, 2 or 4 bytes.
  std::uint32_t read(std::uint32_t offset, unsigned width);
  void write(std::uint32_t offset, std::uint32_t value, unsigned width);
  // The same of `r`, the register find(offset) gave.
  std::uint32_t read(const Register& r, std::uint32_t offset, unsigned width);
  void write(const Register& r, std::uint32_t offset, std::uint32_t value, unsigned width);
  // What a read would return, with none of its effects and no report (a write-only
  // register peeks as 0).
  std::uint32_t peek(std::uint32_t offset, unsigned width);
  std::uint32_t peek(const Register& r, std::uint32_t offset, unsigned width);

  // Power-on state: every register to its reset value, then reset_state().
  void reset() override;

 protected:
  int index_of(const Register* r) const { return static_cast<int>(r - registers_.data()); }
  // The stored value of each register of the table, in table order.
  virtual std::uint32_t* values() = 0;
  std::uint32_t value(int index) { return values()[index]; }

  // on_read returns what the register reads as (default: the stored value) and changes
  // nothing; after_read makes the effects of a read that returned it; on_write runs
  // after the store with the value before it.
  virtual std::uint32_t on_read(int index) { return values()[index]; }
  virtual void after_read(int /*index*/) {}
  virtual void on_write(int /*index*/, std::uint32_t /*before*/) {}
  virtual void clear_state() = 0;  // every field of the state to zero
  virtual void reset_state() {}
  virtual void update() {}

  Diagnostics& diag() { return diag_; }

 private:
  // Out of the accesses' way: the polled path stays short.
  [[gnu::cold, gnu::noinline]] void report_write_only_read(const Register& r);
  [[gnu::cold, gnu::noinline]] void report_read_only_write(const Register& r);
  static constexpr std::uint32_t lane_mask(unsigned width) {
    return width >= 4 ? 0xffffffffu : (1u << (8 * width)) - 1;
  }

  std::string name_;
  std::uint32_t base_, size_;
  std::span<const Register> registers_;
  // Per byte offset up to the end of the last register: 1 + the row answering there, or 0.
  std::vector<std::uint16_t> row_at_;
  Diagnostics& diag_;
};

// Here, not in device.cpp, so that the bus's polled read inlines it.
inline std::uint32_t Device::read(const Register& r, std::uint32_t offset, unsigned width) {
  if (r.access == Access::WriteOnly) {
    report_write_only_read(r);
    return 0;
  }
  const int i = index_of(&r);
  const std::uint32_t word = on_read(i) & r.mask;
  after_read(i);
  const unsigned shift = 8 * (offset - r.offset);
  return (word >> shift) & lane_mask(width);
}

// A device whose whole state is the trivially copyable struct S, which holds the
// register values in a member `uint32_t reg[N]`, N the table's length (a table of
// another length does not compile).
template <class S>
class DeviceWithState : public Device {
  static_assert(std::is_trivially_copyable_v<S>, "a device's state is copied whole");

 public:
  static constexpr std::size_t kStoredRegisters = std::extent_v<decltype(S::reg)>;

  template <std::size_t N>
  DeviceWithState(std::string name, std::uint32_t base, std::uint32_t size, const Register (&table)[N],
                  Diagnostics& diag)
      : Device(std::move(name), base, size, table, diag) {
    static_assert(N == kStoredRegisters, "the state's register storage holds one word per row of the table");
  }
  std::vector<std::uint8_t> save() const override {
    std::vector<std::uint8_t> out = state_bytes(s);
    save_more(out);
    return out;
  }
  void restore(std::span<const std::uint8_t> bytes) override {
    restore_more(state_from_leading_bytes(s, bytes));
    after_restore();
    update();
  }

 protected:
  // What the device carries beyond the struct, saved after it.
  virtual void save_more(std::vector<std::uint8_t>& /*out*/) const {}
  virtual void restore_more(std::span<const std::uint8_t> /*bytes*/) {}

  // For a class that serves several tables with one storage, of at least every table's length.
  struct SharedStorage {};
  template <std::size_t N>
  DeviceWithState(SharedStorage, std::string name, std::uint32_t base, std::uint32_t size, const Register (&table)[N],
                  Diagnostics& diag)
      : Device(std::move(name), base, size, table, diag) {
    static_assert(N <= kStoredRegisters, "the state's register storage holds a word per row of the table");
  }

  std::uint32_t* values() override { return s.reg; }
  void clear_state() override { s = S{}; }
  // Re-creates what is not state (scheduled events are restored with the scheduler).
  virtual void after_restore() {}

  // A field of the stored value (instance i of a row of fields).
  std::uint32_t get(const FieldRef& f, unsigned i = 0) const { return f.get(s.reg[f.reg], i); }
  void put(const FieldRef& f, std::uint32_t v, unsigned i = 0) { s.reg[f.reg] = f.with(s.reg[f.reg], v, i); }
  S s{};
};

}  // namespace sim

#define SIM_FIELD_(list, name, ...) ::sim::Field{#name, __VA_ARGS__},
#define SIM_FIELD_HANDLE_(list, name, ...) ::sim::FieldRef name{{#name, __VA_ARGS__}, index};
#define SIM_REGISTER_(table, name, ...) ::sim::Register{#name, __VA_ARGS__},
#define SIM_REGISTER_INDEX_(table, name, ...) name,
#define SIM_REGISTER_HANDLE_(table, name, ...) \
  [[maybe_unused]] constexpr decltype(::sim::detail::row_handle(__VA_ARGS__)) name{table##_rows_::name};

// A list of fields, each (NAME, low bit, width, reset, access, count, stride) with the
// Field's defaults for what is left out: SIM_FIELDS(kUcon, (RX_MODE, 0, 2), (TX_MODE, 2, 2))
// declares kUcon for the rows of a table, and gives each register of those rows a member
// for each field, named as the field (UCON0.TX_MODE).
#define SIM_FIELDS(list, ...)                                                                  \
  constexpr ::sim::Field list##_fields_[] = {SIM_FOR_EACH_ROW(SIM_FIELD_, list, __VA_ARGS__)}; \
  struct list##_handles_ : ::sim::RegisterRow {                                                \
    constexpr explicit list##_handles_(int i) : ::sim::RegisterRow{i} {}                       \
    SIM_FOR_EACH_ROW(SIM_FIELD_HANDLE_, list, __VA_ARGS__)                                     \
  };                                                                                           \
  constexpr ::sim::FieldList<list##_handles_> list { list##_fields_ }

// A device's table, each row (NAME, offset, fields or Number, access, reads, bytes) with
// the Register's defaults for what is left out: SIM_REGISTERS(kRegisters, (UCON0, 0x04,
// kUcon, Access::ReadWrite, Reads::Steady), ...) declares the table kRegisters and a
// handle for each row named as its register, its index in the table (s.reg[UCON0],
// case UCON0:) with its fields' handles (UCON0.TX_MODE). In both, the rows are laid out
// by hand (.clang-format leaves them as written), and no comma follows the last one.
#define SIM_REGISTERS(table, ...)                                                            \
  constexpr ::sim::Register table[] = {SIM_FOR_EACH_ROW(SIM_REGISTER_, table, __VA_ARGS__)}; \
  struct table##_rows_ {                                                                     \
    enum : int { SIM_FOR_EACH_ROW(SIM_REGISTER_INDEX_, table, __VA_ARGS__) };                \
  };                                                                                         \
  SIM_FOR_EACH_ROW(SIM_REGISTER_HANDLE_, table, __VA_ARGS__) static_assert(true, "a declaration ends here")
