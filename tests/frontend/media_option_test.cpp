/*
 * Checks the parser of media manifests, which list a file name, an address and a size on each
 * line. Good texts must give the right items, and bad ones an error that names the line and the
 * fault. Items may touch but not overlap.
 */
#include "sim/frontend/media_option.h"

#include <gtest/gtest.h>

namespace {

TEST(Manifest, ReadsItemsAndSkipsCommentsAndBlankLines) {
  const auto items = sim::frontend::parse_manifest(
      "# file address size\n\nlogo.bmp 0x0c360000 38518\npista7.wav  0x0c6c0000\t256098  # a track\n", "m");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].file, "logo.bmp");
  EXPECT_EQ(items[0].address, 0x0c360000u);
  EXPECT_EQ(items[1].size, 256098u);
}

TEST(Manifest, TakesItemsThatMeetEndToEnd) {
  // a.bmp fills 0x0c300000 to 0x0c30000f, so b.bmp starts on the next free byte. The empty item
  // shares b.bmp's address but takes up no bytes.
  EXPECT_EQ(sim::frontend::parse_manifest("a.bmp 0x0c300000 16\nb.bmp 0x0c300010 16\nempty 0x0c300010 0\n", "m").size(),
            3u);
}

TEST(Manifest, SaysWhereAndWhatIsWrong) {
  struct Case {
    const char* text;
    const char* says;
  };
  // Ranges in messages include their last byte: 0x0c200000 + 38518 - 1 is 0x0c209675. In the
  // big.wav case the clash is with an item two lines up, so comparing neighbouring lines alone
  // would miss it.
  const Case cases[] = {
      {"a.bmp 0x0c360000\n", "m:1: missing the address or the size of a.bmp"},
      {"\na.bmp 0x0c36zz00 10\n", "m:2: \"0x0c36zz00 10\" is not an address and a size"},
      {"a.bmp 0x0c360000 -5\n", "is not an address and a size"},
      {"a.bmp 0x0c360000 10 extra\n", "m:1: unexpected \"extra\""},
      {"../etc/passwd 0x0c360000 10\n", "is not a plain file name"},
      // A cover placed inside the one before it: the device would show a mixture of both.
      {"caratula0.bmp 0x0c200000 38518\ncaratula1.bmp 0x0c205000 38518\n",
       "m:2: caratula1.bmp (0x0c205000..0x0c20e675, line 2) overlaps caratula0.bmp (0x0c200000..0x0c209675, line 1)"},
      {"big.wav 0x0c400000 100000\nlogo.bmp 0x0c300000 38518\nsmall.bmp 0x0c410000 4\n",
       "m:3: small.bmp (0x0c410000..0x0c410003, line 3) overlaps big.wav"},
      {"a.bmp 0x0c300000 16\nb.bmp 0x0c300000 16\n", "m:2: b.bmp"},
  };
  for (const Case& c : cases) {
    try {
      sim::frontend::parse_manifest(c.text, "m");
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const sim::frontend::MediaError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
