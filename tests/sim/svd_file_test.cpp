// The chip's SVD file as the build writes it: valid against the CMSIS-SVD schema, and
// holding every register of the devices' tables on the bus, with its place, size,
// access, power-on value and every field.
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/board/s3cev40.h"
#include "sim/core/register_view.h"

namespace {

namespace pt = boost::property_tree;

TEST(SvdFile, IsValidAgainstTheSchema) {
  // The two macros must be string literals, since they are joined to their neighbours at compile
  // time. The test also fails when xmllint can't be run, because the shell then returns a nonzero
  // status.
  const std::string cmd = "xmllint --noout --schema " FIXTURES_DIR "/CMSIS-SVD.xsd " SVD_FILE " 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

std::uint32_t number(const pt::ptree& t, const char* key) {
  // Base 0 takes the base from the prefix, so both "0x20" and "32" give 32. A missing key or text
  // that isn't a number throws and fails the test.
  return static_cast<std::uint32_t>(std::stoul(t.get<std::string>(key), nullptr, 0));
}

// The result points into list and is valid only as long as that tree is. Children of another kind
// are skipped before their name is asked for, as get() throws where there is none.
const pt::ptree* child_named(const pt::ptree& list, const char* kind, const std::string& name) {
  for (const auto& [key, child] : list)
    if (key == kind && child.get<std::string>("name") == name) return &child;
  return nullptr;
}

TEST(SvdFile, HoldsEveryRegisterOfTheTablesWithItsFields) {
  pt::ptree svd;
  pt::read_xml(SVD_FILE, svd);
  const pt::ptree& peripherals = svd.get_child("device.peripherals");
  EXPECT_EQ(svd.get<std::string>("device.cpu.name"), "other");
  sim::Board board;
  std::size_t registers = 0, fields = 0;
  for (const sim::Device* d : board.bus().devices()) {
    const pt::ptree* p = child_named(peripherals, "peripheral", sim::device_label(*d));
    // Fatal, unlike the value checks, because p is dereferenced next.
    ASSERT_TRUE(p) << d->name();
    EXPECT_EQ(number(*p, "baseAddress"), d->base()) << d->name();
    const pt::ptree& rows = p->get_child("registers");
    // The lookups below find missing rows; comparing the counts finds extra ones.
    EXPECT_EQ(rows.size(), d->registers().size()) << d->name();
    for (const sim::Register& r : d->registers()) {
      const pt::ptree* row = child_named(rows, "register", r.name);
      ASSERT_TRUE(row) << r.name;
      ++registers;
      EXPECT_EQ(number(*row, "addressOffset"), r.offset) << r.name;
      EXPECT_EQ(number(*row, "size"), r.bytes * 8u) << r.name;
      EXPECT_EQ(number(*row, "resetValue"), r.reset) << r.name;
      EXPECT_EQ(number(*row, "resetMask"), r.mask) << r.name;
      // A write-one-to-clear register falls under read-write here and is told apart by
      // modifiedWriteValues below.
      const char* access = r.access == sim::Access::ReadOnly    ? "read-only"
                           : r.access == sim::Access::WriteOnly ? "write-only"
                                                                : "read-write";
      EXPECT_EQ(row->get<std::string>("access"), access) << r.name;
      // The default "" stands for an absent element, so other registers must not carry a different
      // value.
      EXPECT_EQ(row->get<std::string>("modifiedWriteValues", ""),
                r.access == sim::Access::WriteOneToClear ? "oneToClear" : "")
          << r.name;
      // get_child() may return a reference to this default, so it has to outlive listed. A
      // register without fields then simply counts 0.
      const pt::ptree none;
      const pt::ptree& listed = row->get_child("fields", none);
      std::size_t instances = 0;
      for (const sim::Field& f : r.fields)
        for (unsigned i = 0; i < f.count; ++i, ++instances) {
          // A field with a count above 1 appears in the file once per instance, each with its own
          // name and bit offset.
          const std::string name = sim::field_name(r, f, i);
          const pt::ptree* field = child_named(listed, "field", name);
          ASSERT_TRUE(field) << r.name << "." << name;
          EXPECT_EQ(number(*field, "bitOffset"), f.shift(i)) << r.name << "." << name;
          EXPECT_EQ(number(*field, "bitWidth"), f.bits) << r.name << "." << name;
          // Only read-only and action fields have an access of their own, an action field being
          // write-only; the others must repeat the register's.
          const bool own = f.access == sim::Access::ReadOnly || f.access == sim::Access::Action;
          EXPECT_EQ(field->get<std::string>("access"),
                    own ? (f.access == sim::Access::ReadOnly ? "read-only" : "write-only") : access)
              << r.name << "." << name;
        }
      EXPECT_EQ(listed.size(), instances) << r.name;
      fields += instances;
    }
  }
  EXPECT_EQ(peripherals.size(), board.bus().devices().size());
  std::printf("SVD file: %zu peripherals, %zu registers, %zu fields\n", peripherals.size(), registers, fields);
}

}  // namespace
