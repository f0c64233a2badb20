// The remote protocol's framing on what a client may send: good, damaged, cut short,
// too long, interleaved with acknowledgements and interrupts.
#include "sim/gdb/rsp.h"

#include <gtest/gtest.h>

namespace {

using sim::gdb::Incoming;
using sim::gdb::PacketReader;

std::string kinds(const std::vector<Incoming>& in) {
  std::string s;
  for (const Incoming& i : in) {
    switch (i.kind) {
      case Incoming::Packet: s += "[" + i.payload + "]"; break;
      case Incoming::Interrupt: s += "^C"; break;
      case Incoming::Ack: s += "+"; break;
      case Incoming::Nack: s += "-"; break;
      case Incoming::BadChecksum: s += "!sum"; break;
      case Incoming::TooLong: s += "!long"; break;
    }
  }
  return s;
}

TEST(PacketReader, CutsTheStreamIntoWhatItCarries) {
  struct Case {
    const char* bytes;
    const char* seen;
  } const cases[] = {
      {"$g#67", "[g]"},
      {"+$m0,4#fd-", "+[m0,4]-"},
      {"$g#68", "!sum"},        // one off
      {"$g#zz", "!sum"},        // not hex
      {"$g#6", ""},             // cut short: waits for the rest
      {"garbage$?#3f", "[?]"},  // bytes outside packets are ignored
      {"$qSupp$?#3f", "[?]"},   // a packet begun anew drops the one cut short
      {"\x03", "^C"},
      {"$c#63\x03", "[c]^C"},
      {"$X0,1:}\x03#9f", "[X0,1:}\x03]"},     // the payload as sent, escapes and all
      {"$0123456789#0d$ok#da", "!long[ok]"},  // over the reader's 8 bytes: dropped
  };
  for (const Case& c : cases) {
    PacketReader reader(8);
    EXPECT_EQ(kinds(reader.feed(c.bytes)), c.seen) << c.bytes;
  }
}

TEST(PacketReader, APacketMayArriveInPieces) {
  PacketReader reader(64);
  std::string seen;
  for (const char c : std::string("$vCont;c#a8")) seen += kinds(reader.feed(std::string(1, c)));
  EXPECT_EQ(seen, "[vCont;c]");
}

TEST(Framing, EscapesWhatMustBeAndChecksumsWhatIsSent) {
  EXPECT_EQ(sim::gdb::frame("OK"), "$OK#9a");
  EXPECT_EQ(sim::gdb::frame(""), "$#00");
  EXPECT_EQ(sim::gdb::frame("a#b$c}d*"),
            "$a}\x03"
            "b}\x04"
            "c}]d}\x0a#ec");
  EXPECT_EQ(sim::gdb::unescape("a}\x03"
                               "b}]"),
            "a#b}");
  EXPECT_EQ(sim::gdb::unescape("ends in }"), std::nullopt);
}

TEST(Framing, HexAndLittleEndianWords) {
  EXPECT_EQ(sim::gdb::to_hex(std::string("\x00\x7f\xff", 3)), "007fff");
  EXPECT_EQ(sim::gdb::from_hex("007fFF"), std::string("\x00\x7f\xff", 3));
  EXPECT_EQ(sim::gdb::from_hex("abc"), std::nullopt);
  EXPECT_EQ(sim::gdb::from_hex("zz"), std::nullopt);
  EXPECT_EQ(sim::gdb::le_hex32(0x0c100010), "1000100c");
  EXPECT_EQ(sim::gdb::from_le_hex32("1000100c"), 0x0c100010u);
  EXPECT_EQ(sim::gdb::from_le_hex32("10001"), std::nullopt);
  EXPECT_EQ(sim::gdb::parse_hex32("c100010"), 0x0c100010u);
  for (const char* bad : {"", "123456789", "12g", "-1", "0x10"})
    EXPECT_EQ(sim::gdb::parse_hex32(bad), std::nullopt) << bad;
}

}  // namespace
