/*
 * Register values and frame memory go into the LCD controller, and what comes out is checked as
 * frame timing, as running signals, or as the picture on the panel. The picture tests draw into
 * memory, change registers with the output off, let first_frame() start the output and run exactly
 * one frame, and compare the 320 x 240 levels with a function of x and y. The bench has already
 * configured the controller as lcd_init does, so a test states just its differences from that.
 */
#include "sim/chip/lcd_controller.h"

#include <functional>

#include "tests/sim/lcd_bench.h"

namespace {

using sim::Cycles;

class LcdControllerTest : public test::LcdBench {
 protected:
  // A frame buffer where every pixel differs from its neighbours on all sides.
  static std::uint8_t pattern(int x, int y) {
    // Without the product term each row would be the one above moved by five pixels, since 7 * 5 =
    // 35 is 3 modulo 16, and an addressing error could pass for a shift. At (10, 6) the sum is 70
    // + 18 + 4 = 92, level 12.
    return static_cast<std::uint8_t>((x * 7 + y * 3 + (x / 5) * (y / 3)) % 16);
  }
  void draw_pattern(std::uint32_t a, int width = 320, int height = 240) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) put(a, x, y, pattern(x, y), width);
  }
  // The first complete frame after the output starts, as the panel shows it.
  const sim::LcdPanel::Picture& first_frame() {
    // The output must be off beforehand, so that the frame begins at this instant and the run ends
    // just as it completes.
    on();
    run_for(lcd.frame_cycles());
    return panel.picture();
  }
  void expect_picture(const std::function<int(int, int)>& expected, const std::string& what) {
    // Counts all the wrong pixels but prints the first three, so a wholly wrong picture does not
    // flood the log.
    int wrong = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x)
        if (panel.level(x, y) != expected(x, y) && ++wrong <= 3)
          ADD_FAILURE() << what << ": (" << x << ", " << y << ") shows " << int(panel.level(x, y)) << ", expected "
                        << expected(x, y);
    EXPECT_EQ(wrong, 0) << what;
  }
  // Pixel i of the pattern counted along the rows, 0 past its end.
  static int along(long i) { return i < 320 * 240 ? pattern(static_cast<int>(i % 320), static_cast<int>(i / 320)) : 0; }
};

TEST_F(LcdControllerTest, RegistersKeepTheirFieldsAndResetValues) {
  struct Case {
    const char* name;
    std::uint32_t offset, reset, bits;
  };
  // The last column is what reads back after writing all ones, which shows the width of each
  // register's fields.
  const Case cases[] = {
      {"LCDCON2", 0x04, 0, 0xffffffff},   {"LCDSADDR1", 0x08, 0, 0x1fffffff}, {"LCDSADDR2", 0x0c, 0, 0x3fffffff},
      {"LCDSADDR3", 0x10, 0, 0x000fffff}, {"REDLUT", 0x14, 0, 0xffffffff},    {"GREENLUT", 0x18, 0, 0xffffffff},
      {"BLUELUT", 0x1c, 0, 0x0000ffff},   {"DP1_2", 0x20, 0xa5a5, 0xffff},    {"DP4_7", 0x24, 0xba5da65, 0x0fffffff},
      {"DP3_5", 0x28, 0xa5a5f, 0xfffff},  {"DP2_3", 0x2c, 0xd6b, 0xfff},      {"DP5_7", 0x30, 0xeb7b5ed, 0x0fffffff},
      {"DP3_4", 0x34, 0x7dbe, 0xffff},    {"DP4_5", 0x38, 0x7ebdf, 0xfffff},  {"DP6_7", 0x3c, 0x7fdfbfe, 0x0fffffff},
      {"LCDCON3", 0x40, 0, 0x1},          {"DITHMODE", 0x44, 0, 0x7ffff},
  };
  // The bench constructor has written several of these registers, so the reset values show only
  // after another reset.
  lcd.reset();
  for (const Case& c : cases) {
    EXPECT_STREQ(lcd.find(c.offset)->name, c.name);
    EXPECT_EQ(lcd.read(c.offset, 4), c.reset) << c.name;
    lcd.write(c.offset, 0xffffffff, 4);
    EXPECT_EQ(lcd.read(c.offset, 4), c.bits) << c.name;
  }
  // LCDCON1's top ten bits are LINECNT, which no write changes.
  lcd.write(LCDCON1, 0xffc0d020, 4);
  EXPECT_EQ(lcd.read(LCDCON1, 4), 0x0000d020u);
}

TEST_F(LcdControllerTest, AFrameLastsItsLinesOfVclksAndBlanking) {
  struct Case {
    std::uint32_t lcdcon1, lcdcon2;
    Cycles frame;
  };
  // A frame is (VCLKs a line * MCLKs a VCLK + blanking) * lines, with four pixels to a VCLK and 2
  // * CLKVAL MCLKs to each. For 0xd020 CLKVAL is 13, so a line is 80 * 26 + 8 = 2088 cycles and
  // 240 lines make 501120. In LCDCON2 the line count less one is in the low ten bits and the VCLK
  // count less one starts at bit 10: 0x09c63 holds 99 and 39.
  const Case cases[] = {
      {0xd020, 0x13cef, kFrameCycles},                                    // as lcd_init sets it
      {0x2020, 0x13cef, Cycles{(80 * 4 + 8) * 240}},                      // CLKVAL 2
      {0xdf20, 0x13cef, Cycles{(80 * 26 + 16 + 16) * 240}},               // WLH and WDLY 16 MCLKs each
      {0xd020, 0x13cef | 100u << 21, Cycles{(80 * 26 + 8 + 100) * 240}},  // LINEBLANK 100
      {0xd020, 0x09c63, Cycles{(40 * 26 + 8) * 100}},                     // 160 pixels, 100 lines
  };
  int frames = 0;
  lcd.frames().on_value([&](const sim::LcdFrame&) { ++frames; });
  for (const Case& c : cases) {
    lcd.write(LCDCON2, c.lcdcon2, 4);
    lcd.write(LCDCON1, c.lcdcon1, 4);
    EXPECT_EQ(lcd.frame_cycles(), c.frame);
    frames = 0;
    const Cycles start = sched.now();
    on();
    // Stopping one cycle short pins the frame's end to the exact cycle.
    run_to(start + c.frame - Cycles{1});
    EXPECT_EQ(frames, 0) << std::hex << c.lcdcon1 << " " << c.lcdcon2;
    run_to(start + c.frame);
    EXPECT_EQ(frames, 1);
    run_to(start + 3 * c.frame);
    EXPECT_EQ(frames, 3) << "frames follow each other without a gap";
    off();
    // Long enough for a frame end left on the schedule to show itself.
    run_for(3 * c.frame);
    EXPECT_EQ(frames, 3) << "no frame while the output is off";
  }
  // At 64 MHz that is 127.7 frames a second.
  EXPECT_NEAR(64e6 / static_cast<double>(kFrameCycles.count()), 127.7, 0.05);
}

TEST_F(LcdControllerTest, SignalsRunOnlyWhileEnvidIsSetAndTheLcdClockIsOn) {
  struct Case {
    bool envid, clock;
  };
  for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    // The two values differ in bit 6, the gate of the LCD clock.
    clocks.write(CLKCON, c.clock ? 0x4c0 : 0x480, 4);
    if (c.envid)
      on();
    else
      off();
    EXPECT_EQ(lcd.running(), c.envid && c.clock);
    off();
  }
  // The clock gated off while running stops the signals, and back on restarts them.
  std::vector<bool> outputs;
  // Subscribed after the table so that its starts and stops are not recorded. Setting the clock on
  // while ENVID is 0 adds no entry either.
  lcd.signals().on_change([&](bool running) { outputs.push_back(running); });
  clocks.write(CLKCON, 0x4c0, 4);
  on();
  clocks.write(CLKCON, 0x480, 4);
  clocks.write(CLKCON, 0x4c0, 4);
  EXPECT_EQ(outputs, (std::vector<bool>{true, false, true}));
}

TEST_F(LcdControllerTest, LinecntCountsTheLinesDown) {
  on();
  const Cycles start = sched.now(), line = lcd.line_cycles();
  EXPECT_EQ(line, Cycles{2088});
  EXPECT_EQ(lcd.read(LCDCON1, 4) >> 22, 239u);
  run_to(start + 10 * line);
  EXPECT_EQ(lcd.read(LCDCON1, 4) >> 22, 229u);
  // Five cycles into the last line, where no further lines remain; one line into the next frame
  // the count is back to 238.
  run_to(start + 239 * line + Cycles{5});
  EXPECT_EQ(lcd.read(LCDCON1, 4) >> 22, 0u);
  run_to(start + kFrameCycles + line);
  EXPECT_EQ(lcd.read(LCDCON1, 4) >> 22, 238u);
  off();
  EXPECT_EQ(lcd.read(LCDCON1, 4) >> 22, 0u);
}

// The frame memory reaches the panel through LCDSADDR1..3 and the line sizes, so a wrong
// address, mode or size shows a wrong picture.
TEST_F(LcdControllerTest, TheFrameMemoryIsFetchedThroughTheAddressAndSizeFields) {
  struct Case {
    const char* what;
    std::function<void(LcdControllerTest&)> set;
    std::function<int(int, int)> shows;
  };
  // LCDSADDR1 holds the mode from bit 27, the 4 MiB bank from bit 21 and the half-word address
  // within the bank below that. For kFrame these are 2, 0x30 and 0x817c2, together 0x160817c2.
  const std::uint32_t a = kFrame, sa1 = 0x10000000 | (a >> 22) << 21 | (a & 0x3fffff) >> 1;
  const Case cases[] = {
      {"as lcd_init sets it", [](LcdControllerTest&) {}, [](int x, int y) { return pattern(x, y); }},
      {"LCDBASEU one line late", [&](LcdControllerTest& t) { t.lcd.write(LCDSADDR1, sa1 + 80, 4); },
       [](int x, int y) { return along(320L * (y + 1) + x); }},
      {"LCDBASEU four half-words late", [&](LcdControllerTest& t) { t.lcd.write(LCDSADDR1, sa1 + 4, 4); },
       [](int x, int y) { return along(320L * y + x + 16); }},
      {"LCDBANK one 4 MiB bank off", [&](LcdControllerTest& t) { t.lcd.write(LCDSADDR1, sa1 + (1u << 21), 4); },
       [](int, int) { return 0; }},  // 0x0c502f84 holds zeros
      {"LCDBASEL 100 lines in",
       [&](LcdControllerTest& t) { t.lcd.write(LCDSADDR2, ((kFrame + 100 * 160) & 0x3fffff) >> 1, 4); },
       [](int x, int y) { return y < 100 ? pattern(x, y) : 0; }},
      {"160 pixels a line (HOZVAL 39)", [](LcdControllerTest& t) { t.lcd.write(LCDCON2, 0x09cef, 4); },
       [](int x, int y) { return x < 160 ? along(160L * y + x) : 0; }},
      {"120 lines (LINEVAL 119)", [](LcdControllerTest& t) { t.lcd.write(LCDCON2, 0x13c77, 4); },
       [](int x, int y) { return y < 120 ? pattern(x, y) : 0; }},
      {"OFFSIZE 1 between lines", [](LcdControllerTest& t) { t.lcd.write(LCDSADDR3, 0x50 | 1u << 9, 4); },
       [](int x, int y) { return along(324L * y + x); }},
  };
  draw_pattern(kFrame);
  for (const Case& c : cases) {
    off();
    // Undoes the previous case, as each one alters a single register of the standard setup.
    configure(kFrame);
    c.set(*this);
    first_frame();
    expect_picture(c.shows, c.what);
  }
}

TEST_F(LcdControllerTest, OffsizeShowsTheLeftOfAWiderVirtualScreen) {
  const std::uint32_t a = 0x0c200000;  // a 480 x 240 picture, 120 half-words a line
  draw_pattern(a, 480, 240);
  configure(a);
  // The end address must move too: configure() puts it 38400 bytes in, which at 240 bytes a line
  // would end the picture after 160 lines.
  lcd.write(LCDSADDR2, ((a + 480 * 240 / 2) & 0x3fffff) >> 1, 4);
  // 80 half-words shown and 40 skipped make up the 120 of a stored line.
  lcd.write(LCDSADDR3, 80 | 40u << 9, 4);
  first_frame();
  expect_picture([](int x, int y) { return pattern(x, y); }, "the left 320 of 480 pixels a line");
}

TEST_F(LcdControllerTest, ThePixelFormatFollowsModeselAndByteSwap) {
  struct Case {
    const char* what;
    std::uint32_t modesel, bswap, bluelut;
    std::function<int(int)> pixel;  // of index i along a line, for every word 0x1b2c3d4e
  };
  constexpr std::uint32_t W = 0x1b2c3d4e;
  // The upper half of a word is shown first, so even half-words are 0x1b2c and odd ones 0x3d4e.
  auto half = [](int h) { return h % 2 == 0 ? W >> 16 : W & 0xffff; };
  // The first byte, 0x1b, is 00 01 10 11 in binary. As four greys it picks nibbles 0 to 3 of
  // 0xfa50, which are levels 0, 5, 10 and 15; as monochrome it gives 0, 0, 0, 15, 15, 0, 15, 15.
  const Case cases[] = {
      {"16 greys", 2, 0, 0, [](int i) { return (W >> (7 - i % 8) * 4) & 15; }},
      {"16 greys, bytes swapped", 2, 1, 0, [](int i) { return (__builtin_bswap32(W) >> (7 - i % 8) * 4) & 15; }},
      {"4 greys through BLUELUT", 1, 0, 0xfa50,
       [&](int i) { return (0xfa50 >> 4 * ((half(i / 8) >> (14 - 2 * (i % 8))) & 3)) & 15; }},
      {"monochrome", 0, 0, 0, [&](int i) { return (half(i / 16) >> (15 - i % 16)) & 1 ? 15 : 0; }},
  };
  fill_words(kFrame, W);
  for (const Case& c : cases) {
    off();
    configure(kFrame);
    // The old mode has to be masked out, because configure() leaves 2 there and OR alone could not
    // reach modes 0 and 1.
    lcd.write(LCDSADDR1, (lcd.read(LCDSADDR1, 4) & ~(3u << 27)) | c.modesel << 27, 4);
    lcd.write(LCDSADDR2, lcd.read(LCDSADDR2, 4) | c.bswap << 29, 4);
    lcd.write(BLUELUT, c.bluelut, 4);
    first_frame();
    expect_picture([&](int x, int) { return c.pixel(x); }, c.what);  // 320 is a multiple of every period
  }
  // 256 colours: each 8-bit pixel R3 G3 B2 becomes three pixels through the look-up tables.
  off();
  configure(kFrame);
  lcd.write(LCDSADDR1, lcd.read(LCDSADDR1, 4) | 3u << 27, 4);
  // Nibble n of a table is the level for colour value n: red gives n, green n + 8, and blue 0, 15,
  // 10, 5.
  lcd.write(REDLUT, 0x76543210, 4);
  lcd.write(GREENLUT, 0xfedcba98, 4);
  lcd.write(BLUELUT, 0x5af0, 4);
  first_frame();
  // 0x1b = R0 G6 B3, 0x2c = R1 G3 B0: red 0, green 0xe, blue 5; red 1, green 0xb, blue 0.
  for (int x = 0; x < 6; ++x)
    EXPECT_EQ(panel.level(x, 0), (std::array{0, 0xe, 5, 1, 0xb, 0})[static_cast<std::size_t>(x)]) << x;
}

TEST_F(LcdControllerTest, AFrameLikeTheLastScannedIsNotScannedAgain) {
  draw_pattern(kFrame);
  std::vector<std::uint8_t> out(320 * 240);
  struct Case {
    const char* change;
    std::function<void()> make;
    bool scanned;
  };
  // Changes pile up from case to case. A register write counts as a change even when the picture
  // stays the same, while memory counts only within the frame's 38400 bytes.
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"the frame's first word", [&] { put(kFrame, 0, 0, 9); }, true},
      {"the frame's last word", [&] { put(kFrame, 319, 239, 9); }, true},
      {"memory past the frame", [&] { fill_words(kFrame + 38400, 0x12345678, 1); }, false},
      {"a look-up table the pixel format does not use", [&] { lcd.write(REDLUT, 0x1234, 4); }, true},
      {"the frame's address", [&] { configure(kFrame + 0x1000); }, true},
  };
  ASSERT_TRUE(lcd.scan_if_changed(out, 320, 240));
  for (const Case& c : cases) {
    c.make();
    EXPECT_EQ(lcd.scan_if_changed(out, 320, 240), c.scanned) << c.change;
    std::vector<std::uint8_t> fresh(320 * 240);
    // A full scan is the reference, so a skipped scan must have left the right picture in `out`.
    lcd.scan(fresh, 320, 240);
    EXPECT_EQ(out, fresh) << "after a change of " << c.change << ", the picture is the frame's";
  }
  EXPECT_TRUE(lcd.scan_if_changed(out, 160, 240)) << "another size";
  // The call before already scanned this size, so without the restore the next one would return
  // false.
  lcd.restore(lcd.save());
  EXPECT_TRUE(lcd.scan_if_changed(out, 160, 240)) << "a restored controller trusts no earlier scan";
}

}  // namespace
