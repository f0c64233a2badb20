// A device's register table: what the fields give a register (its bits, its reset
// value, the bits a write stores) and how the default reads and writes follow them,
// on a device of its own made for the purpose.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sim/board/s3cev40.h"
#include "sim/core/device.h"
#include "sim/core/ring.h"

namespace {

using sim::Access;
using sim::Field;
using sim::FieldRef;
using sim::NameOf;
using sim::Number;
using sim::Reads;
using sim::Register;

SIM_FIELDS(kCtrl,
    (ENABLE, 0, 1, 1),
    (MODE, 1, 2, 2),
    (RESET_FIFO, 3, 1, 0, Access::Action),
    (LEVEL, 4, 4, 0, Access::ReadOnly),
    (PIN, 8, 2, 1, Access::ReadWrite, 4),        // four 2-bit fields, packed
    (EDGE, 16, 3, 0, Access::ReadWrite, 2, 4));  // two 3-bit fields, 4 bits apart
SIM_FIELDS(kFlags, (DONE, 0), (ERROR, 1));
SIM_REGISTERS(kRegisters,
    (CTRL, 0x00, kCtrl, Access::ReadWrite, Reads::Steady),
    (FLAGS, 0x04, kFlags, Access::WriteOneToClear),
    (DATA, 0x08, Number{12, 0xabc}, Access::ReadWrite, Reads::Steady));

struct TestState {
  std::uint32_t reg[3];
  std::uint32_t fifo_resets;  // RESET_FIFO seen set by a write
};

class TestDevice : public sim::DeviceWithState<TestState> {
 public:
  explicit TestDevice(sim::Diagnostics& diag) : DeviceWithState("test", 0x1000, 0x0c, kRegisters, diag) {}
  const TestState& state() const { return s; }
  using DeviceWithState::get;
  using DeviceWithState::put;

 protected:
  void on_write(int index, std::uint32_t) override {
    if (index == CTRL && get(CTRL.RESET_FIFO)) ++s.fifo_resets;
  }
};

TEST(RegisterTable, TheFieldsGiveEachRegistersBitsResetValueAndWritableBits) {
  static_assert(kRegisters[CTRL].mask == 0x0077ffff);
  static_assert(kRegisters[CTRL].reset == 0x00005505);  // ENABLE 1, MODE 2, each PIN 1
  static_assert(kRegisters[CTRL].writable == 0x0077ff0f);
  static_assert(kRegisters[CTRL].actions == 0x8);
  static_assert(kRegisters[FLAGS].mask == 0x3);
  static_assert(kRegisters[DATA].mask == 0xfff && kRegisters[DATA].reset == 0xabc);
  static_assert(CTRL.PIN.mask(3) == 0xc000 && CTRL.EDGE.mask(1) == 0x00700000);
  EXPECT_EQ(kRegisters[CTRL].find("LEVEL")->low, 4);
  EXPECT_EQ(kRegisters[CTRL].find("NONE"), nullptr);
}

// Each row's handle is its index in the table, and each of its fields' handles is that
// field of that row, as a lookup by name finds it.
TEST(RegisterTable, TheHandlesAreTheTablesRowsAndFields) {
  static_assert(CTRL == 0 && FLAGS == 1 && DATA == 2 && std::size(kRegisters) == 3);
  static_assert(std::string_view(kRegisters[FLAGS].name) == "FLAGS");
  const FieldRef handles[] = {CTRL.ENABLE, CTRL.MODE, CTRL.RESET_FIFO, CTRL.LEVEL,
                              CTRL.PIN,    CTRL.EDGE, FLAGS.DONE,      FLAGS.ERROR};
  for (const FieldRef& h : handles) {
    const Field* f = kRegisters[h.reg].find(h.name);
    ASSERT_NE(f, nullptr) << h.name;
    EXPECT_EQ(std::string_view(h.name), f->name);
    EXPECT_EQ(h.all(), f->all()) << h.name;
    EXPECT_EQ(h.reset, f->reset) << h.name;
    EXPECT_EQ(h.access, f->access) << h.name;
  }
  // A name put together is looked up in the table.
  constexpr FieldRef kError = sim::field_of(kRegisters, FLAGS, NameOf("ERRO", 'R').text),
                     kPin = sim::field_of(kRegisters, "CTRL", "PIN");
  EXPECT_EQ(kError.reg, FLAGS);
  EXPECT_EQ(kError.mask(), FLAGS.ERROR.mask());
  EXPECT_EQ(kPin.mask(2), CTRL.PIN.mask(2));
  static_assert(sim::register_index(kRegisters, NameOf("DAT", 'A').text) == DATA);
}

TEST(RegisterTable, FieldsReadAndPlaceTheirBits) {
  struct Case {
    FieldRef field;
    unsigned instance;
    std::uint32_t word, value, placed;
  };
  const Case cases[] = {
      {CTRL.MODE, 0, 0x00000004, 2, 0x00000004},
      {CTRL.PIN, 2, 0x00000c00 | 0x00002000, 2, 0x00002000},
      {CTRL.EDGE, 1, 0x00500000, 5, 0x00500000},
      {CTRL.LEVEL, 0, 0x000000f0, 0xf, 0x000000f0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.field.get(c.word, c.instance), c.value) << c.field.name;
    EXPECT_EQ(c.field.place(c.value, c.instance), c.placed) << c.field.name;
    EXPECT_EQ(c.field.with(0xffffffff, 0, c.instance), ~c.field.mask(c.instance)) << c.field.name;
  }
}

TEST(RegisterTable, WritesFollowTheFieldsAccess) {
  sim::Diagnostics diag;
  TestDevice d(diag);
  d.reset();
  EXPECT_EQ(d.peek(0x00, 4), 0x00005505u);
  d.put(CTRL.LEVEL, 9);  // what the device itself makes the read-only field hold
  d.write(0x00, 0xffffffff, 4);
  // Every writable bit stored, the read-only field as the device left it, the action
  // field seen by the write's effects and then cleared, the missing bits 0.
  EXPECT_EQ(d.peek(0x00, 4), 0x0077ff97u);
  EXPECT_EQ(d.state().fifo_resets, 1u);
  d.write(0x01, 0x00, 1);  // a byte write reaches only its byte's fields
  EXPECT_EQ(d.peek(0x00, 4), 0x00770097u);
  EXPECT_EQ(d.get(CTRL.PIN, 0), 0u);
  EXPECT_EQ(d.get(CTRL.EDGE, 1), 7u);
  d.write(0x00, 0, 4);
  EXPECT_EQ(d.state().fifo_resets, 1u);
  EXPECT_EQ(d.get(CTRL.LEVEL), 9u);
}

TEST(RegisterTable, WriteOneToClearClearsTheBitsWrittenAsOne) {
  sim::Diagnostics diag;
  TestDevice d(diag);
  d.reset();
  d.put(FLAGS.DONE, 1);
  d.put(FLAGS.ERROR, 1);
  d.write(0x04, 0x1, 4);
  EXPECT_EQ(d.peek(0x04, 4), 0x2u);
}

// What looking registers up by address and by name relies on, over every table of the
// board: each row inside its device's window, on its own bytes, at an address its width
// divides, and no name given twice on the bus.
TEST(RegisterTable, EveryRowOfTheBoardHasItsOwnPlaceAndName) {
  sim::Board board;
  std::map<std::string, std::string> owner;
  for (const sim::Device* d : board.bus().devices()) {
    const auto rows = d->registers();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Register& r = rows[i];
      EXPECT_LE(r.offset + r.bytes, d->size()) << d->name() << " " << r.name;
      EXPECT_EQ(r.offset % r.bytes, 0u) << d->name() << " " << r.name;
      for (std::size_t j = 0; j < i; ++j)
        EXPECT_TRUE(r.offset >= rows[j].offset + rows[j].bytes || rows[j].offset >= r.offset + r.bytes)
            << d->name() << ": " << r.name << " overlaps " << rows[j].name;
      EXPECT_TRUE(owner.emplace(r.name, d->name()).second)
          << r.name << " is a register of both " << owner[r.name] << " and " << d->name();
      EXPECT_EQ(d->find(r.offset), &r) << d->name() << " " << r.name;
    }
  }
}

TEST(Ring, KeepsItsValuesInOrderAcrossTheEndOfItsArray) {
  sim::Ring<std::uint16_t, 3> r{};
  EXPECT_TRUE(r.empty());
  for (std::uint16_t round = 0; round < 4; ++round) {
    r.push(static_cast<std::uint16_t>(10 * round));
    r.push(static_cast<std::uint16_t>(10 * round + 1));
    EXPECT_EQ(r.front(), 10 * round);
    EXPECT_EQ(r.pop(), 10 * round);
    EXPECT_EQ(r.pop(), 10 * round + 1);
  }
  r.push(1);
  r.push(2);
  r.push(3);
  EXPECT_TRUE(r.full());
  EXPECT_EQ(r.pop(), 1);
  r = {};
  EXPECT_TRUE(r.empty());
}

}  // namespace
