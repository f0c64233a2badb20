/*
 * Writes the bus's devices to a stream as one CMSIS-SVD document, in a single pass that keeps
 * nothing between calls. write_svd puts out a fixed head, then a peripheral for each device that
 * has registers, and hands each register to write_register, which adds the fields. Names go into
 * the XML unescaped, so the device tables must keep them free of markup characters.
 */
#include "sim/tools/svd_file.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "sim/core/register_view.h"

namespace sim::tools {

namespace {

// Pads to eight digits, so 0x1F0 gives 0x000001F0: ten characters and the terminator, which fit
// the buffer.
std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIX32, v);
  return text;
}

// WriteOneToClear comes out as plain read-write, so the caller must add oneToClear beside it.
const char* svd_access(Access a) {
  switch (a) {
    case Access::ReadOnly: return "read-only";
    case Access::WriteOnly:
    case Access::Action: return "write-only";
    case Access::ReadWrite:
    case Access::WriteOneToClear: return "read-write";
  }
  return "read-write";
}

void write_register(const Register& r, std::ostream& out) {
  out << "        <register>\n"
      << "          <name>" << r.name << "</name>\n"
      << "          <addressOffset>" << hex(r.offset) << "</addressOffset>\n"
      << "          <size>" << r.bytes * 8 << "</size>\n"
      << "          <access>" << svd_access(r.access) << "</access>\n"
      << "          <resetValue>" << hex(r.reset) << "</resetValue>\n"
      << "          <resetMask>" << hex(r.mask) << "</resetMask>\n";
  // The schema fixes the order of a register's elements: this one goes after resetMask and before
  // fields.
  if (r.access == Access::WriteOneToClear) out << "          <modifiedWriteValues>oneToClear</modifiedWriteValues>\n";
  if (!r.fields.empty()) {
    out << "          <fields>\n";
    // Only each field's name, place and access are used; the value decoded from the reset value is
    // not written.
    for (const FieldValue& f : field_values(r, r.reset)) {
      // ReadWrite in a field means it has no access of its own: in a read-only register it is
      // written read-only, in a write-one-to-clear one it gets oneToClear.
      const Access a = f.access == Access::ReadWrite ? r.access : f.access;
      out << "            <field><name>" << f.name << "</name><bitOffset>" << f.low << "</bitOffset><bitWidth>"
          << f.bits << "</bitWidth><access>" << svd_access(a) << "</access>"
          << (a == Access::WriteOneToClear ? "<modifiedWriteValues>oneToClear</modifiedWriteValues>" : "")
          << "</field>\n";
    }
    out << "          </fields>\n";
  }
  out << "        </register>\n";
}

}  // namespace

void write_svd(const Bus& bus, std::ostream& out) {
  // The size, access and reset values in this head are defaults, which write_register overrides
  // for each register.
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<!-- Written by s3c44b0x-svd from the simulator's register tables: the chip as the simulator models it. -->\n"
         "<device schemaVersion=\"1.3\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xs:noNamespaceSchemaLocation=\"CMSIS-SVD.xsd\">\n"
         "  <vendor>Samsung</vendor>\n"
         "  <name>S3C44B0X</name>\n"
         "  <series>S3C44B0X</series>\n"
         "  <version>1.0</version>\n"
         "  <description>S3C44B0X (ARM7TDMI) on the Embest S3CEV40, the registers the simulator models</description>\n"
         "  <cpu>\n"
         "    <name>other</name>\n"
         "    <revision>r0p0</revision>\n"
         "    <endian>little</endian>\n"
         "    <mpuPresent>false</mpuPresent>\n"
         "    <fpuPresent>false</fpuPresent>\n"
         "    <nvicPrioBits>0</nvicPrioBits>\n"
         "    <vendorSystickConfig>false</vendorSystickConfig>\n"
         "  </cpu>\n"
         "  <addressUnitBits>8</addressUnitBits>\n"
         "  <width>32</width>\n"
         "  <size>32</size>\n"
         "  <access>read-write</access>\n"
         "  <resetValue>0x00000000</resetValue>\n"
         "  <resetMask>0xFFFFFFFF</resetMask>\n"
         "  <peripherals>\n";
  for (const Device* d : bus.devices()) {
    // The schema wants at least one register inside a registers element, so a device without any
    // is left out.
    if (d->registers().empty()) continue;
    out << "    <peripheral>\n"
        << "      <name>" << device_label(*d) << "</name>\n"
        << "      <baseAddress>" << hex(d->base()) << "</baseAddress>\n"
        << "      <addressBlock><offset>0x0</offset><size>" << hex(d->size())
        << "</size><usage>registers</usage></addressBlock>\n"
        << "      <registers>\n";
    for (const Register& r : d->registers()) write_register(r, out);
    out << "      </registers>\n"
        << "    </peripheral>\n";
  }
  out << "  </peripherals>\n"
         "</device>\n";
}

}  // namespace sim::tools
