// What typed keys mean on the board.
#include "sim/cli/key_map.h"

#include <gtest/gtest.h>

namespace {

using namespace sim::cli;

// Writes each key as a short token, separated by spaces: k and a number for a board key, L or R
// for a button, u or ? and the raw byte for one sent to the UART or without a meaning.
std::string describe(const std::vector<TypedKey>& keys) {
  std::string out;
  for (const TypedKey& k : keys) {
    if (!out.empty()) out += " ";
    switch (k.kind) {
      case TypedKey::Key: out.append(1, 'k').append(std::to_string(k.key)); break;
      case TypedKey::LeftButton: out += "L"; break;
      case TypedKey::RightButton: out += "R"; break;
      case TypedKey::UartByte: out.append(1, 'u').append(1, k.byte); break;
      case TypedKey::Switched: out += "tab"; break;
      case TypedKey::Unmapped: out.append(1, '?').append(1, k.byte); break;
    }
  }
  return out;
}

TEST(KeyMap, TypedKeysPressTheBoardsKeysOrReachUart0) {
  struct Case {
    const char* typed;
    Typing from;
    const char* means;
    Typing to;
  };
  // The typing target changes in the middle of the input: after the first tab in "5\t5\x1b[D\t5"
  // the left arrow is no longer a button but three bytes for the UART, and the second tab brings
  // the keys back.
  const Case cases[] = {
      {"0123456789", Typing::ToKeys, "k0 k1 k2 k3 k4 k5 k6 k7 k8 k9", Typing::ToKeys},
      {"abcdefABCDEF", Typing::ToKeys, "k10 k11 k12 k13 k14 k15 k10 k11 k12 k13 k14 k15", Typing::ToKeys},
      {"zxZX", Typing::ToKeys, "L R L R", Typing::ToKeys},
      {"\x1b[D\x1b[C\x1bOD\x1bOC", Typing::ToKeys, "L R L R", Typing::ToKeys},
      {"\x1b[A\x1b[1;5D", Typing::ToKeys, "L", Typing::ToKeys},  // up arrow: nothing; Ctrl-left: left
      {"gq\r ", Typing::ToKeys, "?g ?q ?\r ? ", Typing::ToKeys},
      {"5\t5\x1b[D\t5", Typing::ToKeys, "k5 tab u5 u\x1b u[ uD tab k5", Typing::ToKeys},
      {"hi\r", Typing::ToUart, "uh ui u\r", Typing::ToUart},
      {"\t", Typing::ToUart, "tab", Typing::ToKeys},
  };
  for (const Case& c : cases) {
    const KeyMapResult r = map_typed(c.typed, c.from);
    EXPECT_EQ(describe(r.keys), c.means) << c.typed;
    // Every byte must be consumed, also those of a sequence that means nothing, such as the up
    // arrow.
    EXPECT_EQ(r.used, std::string(c.typed).size()) << c.typed;
    EXPECT_EQ(r.typing, c.to) << c.typed;
  }
}

// Only the "1" is consumed, so used is 1 and the two bytes of the unfinished sequence stay with
// the caller. It has to pass them again in front of the next input, as the second call does.
TEST(KeyMap, AnEscapeSequenceCutShortWaitsForTheRest) {
  const KeyMapResult first = map_typed("1\x1b[", Typing::ToKeys);
  EXPECT_EQ(describe(first.keys), "k1");
  EXPECT_EQ(first.used, 1u);
  const KeyMapResult rest = map_typed("\x1b[C", Typing::ToKeys);
  EXPECT_EQ(describe(rest.keys), "R");
}

}  // namespace
