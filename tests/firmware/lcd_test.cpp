// The lcd driver's controller set-up, pixels, lines and boxes, and its clipping at the
// edges of the screen, on the real image.
#include <gtest/gtest.h>

#include <functional>

#include "sim/board/status.h"
#include "tests/support/lcd_screen.h"
#include "tests/support/registers.h"

namespace {

using test::FirmwareBoard;
using test::reg;
using test::Screen;
// Calls the lcd functions on the simulated board and compares the frame buffer, pixel by pixel or
// word by word, with shapes written as predicates over x and y. The buffer holds four bits per
// pixel, eight pixels to a word with the leftmost in the top bits, and 40 words to a row. Drawing
// tests clear the screen before each shape, because a full comparison also finds what an earlier
// one left. The controller tests check register writes and the panel's state, and the last test
// compares the whole image in memory before and after each call, to find stores beyond the buffer.
constexpr std::uint32_t BLACK = 15, WHITE = 0, LIGHTGRAY = 5, DARKGRAY = 10;

// Every pixel of the screen against `expected(x, y)`; reports the first few that differ.
void expect_screen(const Screen& screen, const std::function<std::uint8_t(int, int)>& expected,
                   const std::string& what) {
  // Counts all differences but prints just the first three, so that a shape in the wrong place
  // does not bring thousands of messages.
  int wrong = 0;
  for (int y = 0; y < test::kLcdHeight; ++y)
    for (int x = 0; x < test::kLcdWidth; ++x) {
      const int got = screen.level(x, y), want = expected(x, y);
      // The counter goes up only on a mismatch, since && skips its right side when the levels
      // agree.
      if (got != want && ++wrong <= 3)
        ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << got << ", expected " << want;
    }
  EXPECT_EQ(wrong, 0) << what;
}

TEST(LcdInit, WritesTheControllerInOrderAndLeavesTheOutputOff) {
  FirmwareBoard board;
  Screen screen(board);
  // A pattern that lcd_init has to leave alone; it is looked for again at the end.
  screen.fill(0x12345678);
  const std::uint32_t clkcon = board.bus().peek(reg("CLKCON"));
  const std::uint32_t a = board.symbol("lcd_buffer");
  board.start_trace();
  board.call("lcd_init");
  const auto trace = board.stop_trace();

  char lcdsaddr1[32], lcdsaddr2[32], clk[32];
  // The address is halved, with bits 22 and up handled apart from the low 22. For a buffer at
  // 0x0c100000 the parts are 0x06000000 and 0x00080000, which gives 0x16080000 with the constant
  // bit.
  std::snprintf(lcdsaddr1, sizeof lcdsaddr1, "LCDSADDR1=0x%08x", 0x10000000u | (a >> 22) << 21 | (a & 0x3fffff) >> 1);
  // The end address keeps only its low 22 bits before it is halved: for the same buffer (0x100000
  // + 0x9600) / 2 is 0x84b00.
  std::snprintf(lcdsaddr2, sizeof lcdsaddr2, "LCDSADDR2=0x%08x", ((a + 38400) & 0x3fffff) >> 1);
  std::snprintf(clk, sizeof clk, "CLKCON=0x%08x", clkcon | 0x4c0);
  const std::vector<std::string> expected = {clk,
                                             "PCOND=0x0000aaaa",
                                             "PUPD=0x000000ff",
                                             "DITHMODE=0x00012210",
                                             "DP1_2=0x0000a5a5",
                                             "DP4_7=0x0ba5da65",
                                             "DP3_5=0x000a5a5f",
                                             "DP2_3=0x00000d6b",
                                             "DP5_7=0x0eb7b5ed",
                                             "DP3_4=0x00007dbe",
                                             "DP4_5=0x0007ebdf",
                                             "DP6_7=0x07fdfbfe",
                                             "REDLUT=0x00000000",
                                             "GREENLUT=0x00000000",
                                             "BLUELUT=0x00000000",
                                             "LCDCON2=0x00013cef",
                                             "LCDCON3=0x00000000",
                                             lcdsaddr1,
                                             lcdsaddr2,
                                             "LCDSADDR3=0x00000050",
                                             "LCDCON1=0x0000d020",
                                             "LCDCON1=0x0000d020"};
  // Compares order as well as values, so a register written twice, as LCDCON1 is, must appear
  // twice.
  EXPECT_EQ(test::write_sequence(trace), expected);
  // CLKCON and the last LCDCON1 are read-modify-writes: each read comes just before its write.
  ASSERT_GE(trace.size(), 2u);
  EXPECT_FALSE(trace.front().write);
  EXPECT_STREQ(trace.front().name, "CLKCON");
  // The last record is the write, so the one before it has to be the read that fetched the old
  // value.
  EXPECT_FALSE(trace[trace.size() - 2].write);
  EXPECT_STREQ(trace[trace.size() - 2].name, "LCDCON1");

  EXPECT_EQ(board.call("lcd_status"), 0u);
  EXPECT_FALSE(board.lcd_controller().running());
  // The first, the middle and the last of the 9600 words.
  for (std::uint32_t i : {0u, 4799u, 9599u}) EXPECT_EQ(screen.word(i), 0x12345678u) << "the frame buffer is untouched";
}

TEST(LcdInit, TheFrameBufferIsItsOwnSectionWithinOne4MiBWindow) {
  FirmwareBoard board;
  const std::uint32_t a = board.symbol("lcd_buffer");
  EXPECT_EQ(a, board.symbol("_lcdbuffer_start"));
  // 320 x 240 pixels at two to a byte are 38400 bytes.
  EXPECT_EQ(board.symbol("_lcdbuffer_end") - a, 38400u);
  EXPECT_EQ(a % 4, 0u);
  // LCDSADDR2 holds just the low 22 bits of the end, so a buffer crossing a 4 MiB boundary could
  // not be described. The last byte is tested, not the one after it.
  EXPECT_EQ(a >> 22, (a + 38400 - 1) >> 22);
  EXPECT_EQ(FirmwareBoard::firmware().symbols.at("lcd_buffer").size, 38400u);
}

TEST(LcdOnOff, SwitchOnlyEnvidAndKeepTheirState) {
  FirmwareBoard board;
  board.call("lcd_init");
  // Bits 22 and up are masked out here and in the comparisons below, so only the settings are
  // compared.
  const std::uint32_t off = board.bus().peek(reg("LCDCON1")) & 0x3fffff;
  board.call("lcd_on");
  EXPECT_EQ(board.bus().peek(reg("LCDCON1")) & 0x3fffff, off | 1);
  EXPECT_EQ(board.call("lcd_status"), 1u);
  // A second lcd_on must change nothing; a driver that toggled the bit would switch the display
  // off here.
  board.call("lcd_on");
  EXPECT_EQ(board.bus().peek(reg("LCDCON1")) & 0x3fffff, off | 1);
  EXPECT_EQ(board.call("lcd_status"), 1u);
  const int reports = board.diagnostics().count();
  // Time for the controller to put out frames, which is when it would report bad settings.
  board.run_for_seconds(0.02);
  EXPECT_TRUE(board.status().display_on);
  EXPECT_EQ(board.diagnostics().count(), reports) << "the controller finds nothing to say about lcd_init's settings";
  board.call("lcd_off");
  EXPECT_EQ(board.bus().peek(reg("LCDCON1")) & 0x3fffff, off);
  EXPECT_EQ(board.call("lcd_status"), 0u);
  EXPECT_FALSE(board.status().display_on);
}

TEST(LcdOnOff, ASnapshotOfTheBoardKeepsWhatThePanelShows) {
  FirmwareBoard board;
  board.call("lcd_init");
  board.call("lcd_clear");
  board.call("lcd_draw_box", {10, 10, 310, 230, BLACK, 5});
  board.call("lcd_on");
  board.run_for_seconds(0.02);
  const auto shown = board.status();
  ASSERT_TRUE(shown.display_on);
  const auto snap = board.snapshot();
  // Both the controller and the picture are changed after the snapshot, so the restore has to
  // bring back each of them.
  board.call("lcd_off");
  board.call("lcd_clear");
  board.restore(*snap);
  EXPECT_TRUE(board.status().display_on);
  EXPECT_EQ(board.status().frame_hash, shown.frame_hash);
  // (12, 12) lies in the five-pixel border, which covers 10 to 14 on its left and top sides.
  EXPECT_EQ(board.lcd_panel().level(12, 12), BLACK);
  board.run_for_seconds(0.02);  // and the frames go on
  EXPECT_EQ(board.status().frame_hash, shown.frame_hash);
  EXPECT_TRUE(board.lcd_controller().running());
}

TEST(LcdClear, WhitensEveryPixel) {
  FirmwareBoard board;
  Screen screen(board);
  // All bits are set beforehand, so a word that lcd_clear skips cannot pass as white.
  screen.fill(0xffffffff);
  board.call("lcd_clear");
  for (std::uint32_t i = 0; i < test::kLcdWords; ++i) ASSERT_EQ(screen.word(i), 0u) << "word " << i;
  for (auto [x, y] : {std::pair{0u, 0u}, {319u, 239u}, {160u, 120u}, {7u, 1u}})
    EXPECT_EQ(board.call("lcd_getpixel", {x, y}), WHITE) << x << "," << y;
}

TEST(LcdPutpixel, StoresFourBitsOfOneWord) {
  struct Case {
    std::vector<std::array<std::uint32_t, 3>> pixels;  // x, y, colour, stored in order on a clear screen
    std::uint32_t word, value;
  };
  // Pixel (x, y) is in word 40 * y + x / 8, shifted left by 28 - 4 * (x % 8). So (2, 5) and (3, 5)
  // fall in word 200 at shifts 20 and 16, and the levels 10 and 5 make 0x00a50000; (319, 239) is
  // the lowest four bits of word 9599.
  const Case cases[] = {
      {{{0, 0, BLACK}}, 0, 0xf0000000},
      {{{7, 0, BLACK}}, 0, 0x0000000f},
      {{{0, 0, BLACK}, {7, 0, BLACK}}, 0, 0xf000000f},
      {{{8, 0, BLACK}}, 1, 0xf0000000},
      {{{0, 1, BLACK}}, 40, 0xf0000000},
      {{{319, 239, BLACK}}, 9599, 0x0000000f},
      {{{3, 0, LIGHTGRAY}}, 0, 0x00050000},
      {{{2, 5, DARKGRAY}, {3, 5, LIGHTGRAY}}, 200, 0x00a50000},
      {{{4, 0, BLACK}, {4, 0, WHITE}}, 0, 0},
      {{{1, 0, 0x1a}}, 0, 0x0a000000},  // a colour above 15 keeps its low four bits
      {{{6, 0, 0xff}}, 0, 0x000000f0},
  };
  FirmwareBoard board;
  Screen screen(board);
  for (const Case& c : cases) {
    board.call("lcd_clear");
    for (const auto& p : c.pixels) board.call("lcd_putpixel", {p[0], p[1], p[2]});
    EXPECT_EQ(screen.word(c.word), c.value) << "word " << c.word << " after " << c.pixels.size() << " pixel(s) from ("
                                            << c.pixels[0][0] << ", " << c.pixels[0][1] << ")";
    int others = 0;
    // Adds one for each other word that is not zero, which catches a pixel stored in the wrong
    // place as well as the right one.
    for (std::uint32_t i = 0; i < test::kLcdWords; ++i) others += i != c.word && screen.word(i) != 0;
    EXPECT_EQ(others, 0) << "no other word changes";
  }
}

TEST(LcdPutpixel, ClearsTheFourBitsBeforeStoringAndKeepsTheNeighbours) {
  FirmwareBoard board;
  Screen screen(board);
  screen.fill(0xffffffff);
  board.call("lcd_putpixel", {10, 3, LIGHTGRAY});
  // Column 10 is the third pixel of word 121, so only the third digit from the left turns from f
  // to 5. A driver that merely OR-ed the level in would leave it at f.
  EXPECT_EQ(screen.word(1 + 3 * 40), 0xff5fffffu);
  EXPECT_EQ(board.call("lcd_getpixel", {10, 3}), LIGHTGRAY);
  screen.fill(0x9abcdef1);
  // White is level 0, so storing it has to clear the old bits: the last digit goes from 1 to 0.
  board.call("lcd_putpixel", {15, 0, WHITE});
  EXPECT_EQ(screen.word(1), 0x9abcdef0u);
}

TEST(LcdGetpixel, ReadsEveryLevelAtEveryPlaceOfAWord) {
  FirmwareBoard board;
  board.call("lcd_clear");
  for (std::uint32_t level = 0; level < 16; ++level) {
    // Each level gets its own row and word, and the place within the word moves along: level 9
    // goes to (73, 19), the second pixel of word 9 in that row. All eight places are used twice.
    const std::uint32_t x = 8 * level + level % 8, y = 2 * level + 1;
    board.call("lcd_putpixel", {x, y, level});
    EXPECT_EQ(board.call("lcd_getpixel", {x, y}), level);
    // The pixel to the right must still be white, even where it belongs to the next word.
    EXPECT_EQ(board.call("lcd_getpixel", {x + 1, y}), WHITE);
  }
  // Off the screen there is nothing: it reads as white and does not read past the buffer.
  Screen(board).fill(0xffffffff);
  // The buffer is all black at this point, so white can only come from the bounds check.
  for (auto [x, y] : {std::pair{320u, 0u}, {0u, 240u}, {65535u, 65535u}})
    EXPECT_EQ(board.call("lcd_getpixel", {x, y}), WHITE) << x << "," << y;
}

TEST(LcdLines, BandsGrowDownAndRightByTheirWidth) {
  struct Case {
    const char* fn;
    std::uint32_t a, b, at, width;
    std::function<bool(int, int)> black;
  };
  // Both ends are included, and the band covers `width` rows from `at` downwards, or columns to
  // the right: at 50 with width 3 it is rows 50 to 52. A width of 0 or a start beyond the end
  // draws nothing.
  const Case cases[] = {
      {"lcd_draw_hline", 20, 40, 50, 3, [](int x, int y) { return x >= 20 && x <= 40 && y >= 50 && y <= 52; }},
      {"lcd_draw_hline", 20, 40, 50, 0, [](int, int) { return false; }},
      {"lcd_draw_hline", 41, 40, 50, 2, [](int, int) { return false; }},
      {"lcd_draw_hline", 0, 319, 239, 1, [](int, int y) { return y == 239; }},
      {"lcd_draw_hline", 7, 7, 0, 1, [](int x, int y) { return x == 7 && y == 0; }},
      {"lcd_draw_vline", 10, 200, 100, 2, [](int x, int y) { return x >= 100 && x <= 101 && y >= 10 && y <= 200; }},
      {"lcd_draw_vline", 10, 200, 100, 0, [](int, int) { return false; }},
      {"lcd_draw_vline", 201, 200, 100, 4, [](int, int) { return false; }},
      {"lcd_draw_vline", 0, 239, 319, 1, [](int x, int) { return x == 319; }},
  };
  FirmwareBoard board;
  Screen screen(board);
  for (const Case& c : cases) {
    board.call("lcd_clear");
    // Both functions take start, end, position, colour and width in this order, which lets one
    // call serve all cases.
    board.call(c.fn, {c.a, c.b, c.at, BLACK, c.width});
    expect_screen(
        screen, [&](int x, int y) { return c.black(x, y) ? BLACK : WHITE; },
        std::string(c.fn) + "(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ", " + std::to_string(c.at) +
            ", width " + std::to_string(c.width) + ")");
  }
}

TEST(LcdDrawBox, TheApplicationsFrameGrowsInwards) {
  FirmwareBoard board;
  Screen screen(board);
  board.call("lcd_clear");
  board.call("lcd_draw_box", {10, 10, 310, 230, BLACK, 5});
  for (auto [x, y] : {std::pair{10, 10}, {14, 100}, {306, 226}, {310, 230}, {100, 14}, {305, 226}})
    EXPECT_EQ(screen.level(x, y), BLACK) << x << "," << y;
  for (auto [x, y] : {std::pair{15, 100}, {9, 10}, {311, 230}, {100, 15}, {305, 225}})
    EXPECT_EQ(screen.level(x, y), WHITE) << x << "," << y;
  expect_screen(
      screen,
      [](int x, int y) {
        const bool inside = x >= 10 && x <= 310 && y >= 10 && y <= 230;
        // True outside the box as well, so it counts only together with `inside`. With width 5 the
        // border is 10 to 14 and 306 to 310 across, and 226 to 230 at the bottom.
        const bool ring = x <= 14 || x >= 306 || y <= 14 || y >= 226;
        return inside && ring ? BLACK : WHITE;
      },
      "the frame");

  // Rings that cross in a box too thin for them: each edge still stands where its pass puts it.
  board.call("lcd_clear");
  // The left side covers columns 100 to 102 and the right side 101 to 103, so the two overlap in
  // the middle.
  board.call("lcd_draw_box", {100, 100, 103, 110, DARKGRAY, 3});
  expect_screen(
      screen,
      // Three rings from each side of a box four pixels wide cover it whole.
      [](int x, int y) { return x >= 100 && x <= 103 && y >= 100 && y <= 110 ? DARKGRAY : WHITE; },
      "a box narrower than its rings");
}

// Drawing past any edge stores nothing outside lcd_buffer and what lies on the screen is
// drawn as it would be without the edge.
TEST(LcdClipping, NothingBeyondTheScreenIsStoredAndTheRestIsDrawn) {
  struct Case {
    const char* fn;
    std::vector<std::uint32_t> args;
    std::string text;  // for the string functions, placed and passed as the last argument
    std::function<bool(int, int)> black;
  };
  const std::function<bool(int, int)> nothing = [](int, int) { return false; };
  const Case cases[] = {
      {"lcd_putpixel", {320, 0, BLACK}, "", nothing},
      {"lcd_putpixel", {0, 240, BLACK}, "", nothing},
      {"lcd_putpixel", {65535, 65535, BLACK}, "", nothing},
      {"lcd_draw_hline", {300, 400, 236, BLACK, 10}, "", [](int x, int y) { return x >= 300 && y >= 236; }},
      {"lcd_draw_hline", {0, 65535, 65535, BLACK, 3}, "", nothing},  // y + 1 must not come round to 0
      {"lcd_draw_hline", {330, 400, 10, BLACK, 2}, "", nothing},
      {"lcd_draw_vline", {230, 300, 316, BLACK, 10}, "", [](int x, int y) { return x >= 316 && y >= 230; }},
      {"lcd_draw_vline", {0, 10, 65535, BLACK, 3}, "", nothing},
      {"lcd_draw_box",
       {300, 220, 400, 300, BLACK, 2},
       "",
       [](int x, int y) { return (x >= 300 && y >= 220) && (x <= 301 || y <= 221); }},
      {"lcd_draw_box", {0, 0, 65535, 65535, BLACK, 1}, "", [](int x, int y) { return x == 0 || y == 0; }},
      // H: columns 0, 1, 5 and 6 of rows 3..11, and row 7 from column 0 to 6.
      {"lcd_putchar",
       {316, 0, BLACK, 'H'},
       "",
       [](int x, int y) { return x >= 316 && y >= 3 && y <= 11 && (x <= 317 || y == 7); }},
      {"lcd_putchar", {0, 236, BLACK, 'H'}, "", [](int x, int y) { return y == 239 && (x <= 1 || x == 5 || x == 6); }},
      {"lcd_putchar",
       {0, 230, BLACK, 'I'},
       "",
       [](int x, int y) { return y >= 233 && ((y == 233 && x >= 1 && x <= 4) || (y > 233 && x >= 2 && x <= 3)); }},
      {"lcd_putchar_x2",
       {312, 200, BLACK, 'H'},
       "",
       [](int x, int y) { return x >= 312 && y >= 206 && y <= 223 && (x <= 315 || y == 214 || y == 215); }},
      {"lcd_puts",
       {296, 0, BLACK},
       "HHHHHHHH",
       [](int x, int y) {
         // The column within an eight-pixel cell. Columns 0, 1, 5 and 6 carry the strokes and
         // column 7 stays white. Three cells fit between 296 and 319, and the other five letters
         // must vanish.
         const int cx = (x - 296) % 8;
         return x >= 296 && y >= 3 && y <= 11 && (cx <= 1 || cx == 5 || cx == 6 || (y == 7 && cx <= 6));
       }},
      {"lcd_puts", {65528, 0, BLACK}, "HH", nothing},  // the second cell must not land at x = 0
      {"lcd_puts_x2",
       {304, 0, BLACK},
       "HHHH",
       [](int x, int y) {
         // Only the first cell, 304 to 319, is on the screen. Doubling turns font columns 0 and 1
         // into 304 to 307, columns 5 and 6 into 314 to 317, rows 3 to 11 into 6 to 23, and row 7
         // into 14 and 15.
         return x >= 304 && x <= 317 && y >= 6 && y <= 23 && (x <= 307 || x >= 314 || y == 14 || y == 15);
       }},
      {"lcd_puts_x2",
       {0, 230, BLACK},
       "HHHH",  // the cells' rows 0..9, font rows 0..4: H's rows 3 and 4
       [](int x, int y) { return x < 64 && y >= 236 && (x % 16 <= 3 || (x % 16 >= 10 && x % 16 <= 13)); }},
      {"lcd_putint",
       {312, 0, BLACK, 0x80000000},
       "",
       [](int x, int y) {
         // The argument is the smallest signed 32-bit number, which has no positive counterpart.
         // The digits after the sign start at x = 320 and are cut off.
         return x >= 312 && x <= 317 && y == 7;  // the minus sign, the only cell on the screen
       }},
  };
  FirmwareBoard board;
  Screen screen(board);
  const std::uint32_t begin = board.symbol("_image_start"), end = board.symbol("_image_end");
  // What a call may write: the frame buffer and the number printers' own text buffers.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> allowed = {{screen.base(), screen.base() + 4 * test::kLcdWords}};
  // Finds the static `buf` arrays inside the printing functions by their mangled symbol names,
  // since these have no plain name to look up.
  for (const auto& [name, sym] : FirmwareBoard::firmware().symbols)
    if (name.find("lcd_put") != std::string::npos && name.ends_with("E3buf"))
      allowed.push_back({sym.value, sym.value + sym.size});
  // The frame buffer and four text buffers. If a printing function or its array is renamed, added
  // or removed, this fails instead of letting the list drift unnoticed.
  ASSERT_EQ(allowed.size(), 5u);
  auto may_write = [&](std::uint32_t addr) {
    // The upper bounds are exclusive: the byte right after the frame buffer already counts as
    // outside.
    for (auto [lo, hi] : allowed)
      if (addr >= lo && addr < hi) return true;
    return false;
  };
  for (const Case& c : cases) {
    board.call("lcd_clear");
    std::vector<std::uint32_t> args = c.args;
    // The string is placed before the memory is copied, or its own bytes would count as a change
    // made by the call.
    if (!c.text.empty()) args.push_back(test::place_string(board, c.text));
    // The copy reaches 64 KiB past the image, to catch a store that runs off its end.
    const auto before = board.read_bytes(begin, end - begin + 0x10000);  // the image and what follows it
    // The argument list is written out for each length, because the number of values in args is
    // known only at run time.
    switch (args.size()) {
      case 3: board.call(c.fn, {args[0], args[1], args[2]}); break;
      case 4: board.call(c.fn, {args[0], args[1], args[2], args[3]}); break;
      case 5: board.call(c.fn, {args[0], args[1], args[2], args[3], args[4]}); break;
      case 6: board.call(c.fn, {args[0], args[1], args[2], args[3], args[4], args[5]}); break;
      default: FAIL() << c.fn;
    }
    const auto after = board.read_bytes(begin, end - begin + 0x10000);
    std::string label = std::string(c.fn) + "(" + std::to_string(c.args[0]) + ", " + std::to_string(c.args[1]) + ")";
    int outside = 0;
    for (std::uint32_t i = 0; i < before.size(); ++i) {
      const std::uint32_t addr = begin + i;
      // Three changed bytes are reported for a call, and a single one is enough to fail the test.
      if (!may_write(addr) && before[i] != after[i] && ++outside <= 3)
        ADD_FAILURE() << label << " changed the byte at " << sim::hex32(addr) << ", outside lcd_buffer";
    }
    // The other half of the claim: what lies on the screen is drawn exactly, so clipping may not
    // drop a whole shape because part of it is outside.
    expect_screen(
        screen, [&](int x, int y) { return c.black(x, y) ? BLACK : WHITE; }, label);
  }
}

}  // namespace
