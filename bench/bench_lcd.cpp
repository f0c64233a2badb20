// The display's figures: emulated cycles of the lcd driver's drawing (the calls the
// application makes), and the simulator's host cost per panel frame. Also leaves a
// screenshot of a test screen (both text sizes, boxes, the font's glyph table) beside
// the program, lcd_test_screen.png, for a person to look at.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sim/frontend/panel_pictures.h"
#include "tests/support/lcd_screen.h"

namespace {

// Runs the firmware's own lcd routines on an emulated board and reads two clocks: emulated cycles
// for the cost of each drawing call, and the host's steady clock for the cost of simulating a
// panel frame. Strings and the picture are first written into the board's memory, because the
// routines take addresses. The cost of a trivial call is measured first and taken off every later
// figure. The frame timings need the counter that main subscribes to the controller's frames, and
// the test screen is drawn last, when nothing more is measured.
constexpr std::uint32_t kPicture = 0x0c010000;
constexpr std::uint32_t BLACK = 15, LIGHTGRAY = 5, DARKGRAY = 10;

std::uint64_t cycles(test::FirmwareBoard& board, const char* fn, std::initializer_list<std::uint32_t> args) {
  const sim::Cycles c0 = board.now();
  board.call(fn, args);
  return (board.now() - c0).count();
}

void report(const char* what, std::uint64_t c, std::uint64_t overhead) {
  // Clamped because the subtraction is unsigned: 90 cycles against an overhead of 100 gives 0, not
  // a huge wrapped number.
  const std::uint64_t net = c > overhead ? c - overhead : 0;
  std::printf("%-44s %9llu cycles  %8.1f us at 64 MHz\n", what, static_cast<unsigned long long>(net),
              static_cast<double>(net) / 64.0);
}

// Slots are 256 bytes apart, so a string and its terminating zero must fit in 256 bytes or they
// run into the next slot. Writing a slot again replaces its string, so an address stays good only
// until its slot is reused.
std::uint32_t text(test::FirmwareBoard& board, const std::string& s, std::uint32_t slot) {
  std::vector<std::uint8_t> bytes(s.begin(), s.end());
  bytes.push_back(0);
  const std::uint32_t at = test::kStringArea + 256 * slot;
  board.write_bytes(at, bytes);
  return at;
}

void test_screen(test::FirmwareBoard& board, const std::string& path) {
  board.call("lcd_clear");
  board.call("lcd_draw_box", {10, 10, 310, 230, BLACK, 5});
  board.call("lcd_puts_x2", {40, 16, BLACK, text(board, "Prueba de texto", 0)});
  for (std::uint32_t row = 0; row < 6; ++row) {
    std::string line;
    for (int c = 0; c < 16; ++c) {
      // Row 0 starts at 0x20 and row 5 ends at 0x20 + 80 + 15 = 0x7f, so the six rows show 96
      // glyphs.
      line += static_cast<char>(0x20 + 16 * row + static_cast<std::uint32_t>(c));
      line += ' ';
    }
    board.call("lcd_puts", {32, 52 + 17 * row, BLACK, text(board, line, 1)});
  }
  board.call("lcd_puts", {32, 156, BLACK, text(board, "A\xf1o: 1956   \xd1 \xf1   Menu Principal", 2)});
  // The most negative int32, -2147483648: 11 cells of 8 pixels from x = 32 end at 119, short of
  // the number at 136.
  board.call("lcd_putint", {32, 174, BLACK, 0x80000000});
  board.call("lcd_puthex", {136, 174, DARKGRAY, 0xabc});
  board.call("lcd_puts", {176, 174, LIGHTGRAY, text(board, "(gris)", 3)});
  board.call("lcd_puthex_x2", {32, 192, BLACK, 0xcafe});
  board.call("lcd_putint_x2", {112, 192, BLACK, static_cast<std::uint32_t>(-42)});
  board.call("lcd_draw_box", {236, 176, 296, 222, DARKGRAY, 3});
  board.call("lcd_draw_box", {246, 186, 286, 212, LIGHTGRAY, 6});
  board.run_for_seconds(0.02);
  sim::frontend::write_panel_png(path, board.lcd_panel().picture());
}

double wall_per_frame(test::FirmwareBoard& board, int& frames, int n, bool change) {
  const std::uint32_t fb = board.symbol("lcd_buffer");
  const int f0 = frames;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    // The buffer is 320 × 240 / 2 = 38400 bytes, or 9600 words, so the modulo keeps the write
    // inside it for any n.
    if (change) board.write32(fb + 4 * static_cast<std::uint32_t>(i % 9600), static_cast<std::uint32_t>(i));
    const int target = frames + 1;
    board.run_until([&] { return frames >= target; }, 1);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Divides by the frames actually counted, not by n, so a run that passes more than one frame
  // doesn't skew the mean.
  return wall / (frames - f0);
}

}  // namespace

int main(int, char** argv) {
  test::FirmwareBoard board;
  board.call("lcd_init");
  board.call("lcd_on");
  const std::uint64_t overhead = cycles(board, "lcd_status", {});
  std::printf("cycles of each call, less %llu cycles of a debugger's call of lcd_status (entry and return):\n",
              static_cast<unsigned long long>(overhead));

  std::ifstream f(std::string(FIXTURES_DIR) + "/sixteen_greys.bmp", std::ios::binary);
  const std::vector<std::uint8_t> bmp{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  board.write_bytes(kPicture, bmp);
  const std::uint32_t line = text(board, "Cancion: All the rain in the valley", 0);  // 35 characters
  const std::uint32_t title = text(board, "Menu Principal", 1);                      // 14 characters

  report("lcd_clear", cycles(board, "lcd_clear", {}), overhead);
  report("lcd_putWallpaper (118-byte header)", cycles(board, "lcd_putWallpaper", {kPicture, 118}), overhead);
  report("lcd_puts of a 35-character line", cycles(board, "lcd_puts", {20, 132, BLACK, line}), overhead);
  report("lcd_puts_x2 of a 14-character title", cycles(board, "lcd_puts_x2", {50, 16, BLACK, title}), overhead);
  report("lcd_draw_box(10, 10, 310, 230, BLACK, 5)", cycles(board, "lcd_draw_box", {10, 10, 310, 230, BLACK, 5}),
         overhead);

  const sim::Cycles frame = board.lcd_controller().frame_cycles();
  std::printf("\npanel frame: %llu MCLK cycles, %.2f frames a second at 64 MHz\n",
              static_cast<unsigned long long>(frame.count()), 64e6 / static_cast<double>(frame.count()));
  int frames = 0;
  board.lcd_controller().frames().on_value([&](const sim::LcdFrame&) { ++frames; });
  const double same = wall_per_frame(board, frames, 500, false);
  const double changed = wall_per_frame(board, frames, 500, true);
  // The share is host time over the frame's emulated time: for a frame of 1,000,000 cycles (15.625
  // ms), 1.5625 ms of host time prints as 10 %.
  std::printf("host cost per panel frame, picture unchanged: %7.1f us (%.2f%% of real time)\n", same * 1e6,
              same * 64e6 / static_cast<double>(frame.count()) * 100);
  std::printf("host cost per panel frame, picture changed:   %7.1f us (%.2f%% of real time)\n", changed * 1e6,
              changed * 64e6 / static_cast<double>(frame.count()) * 100);

  const std::string shot = (std::filesystem::path(argv[0]).parent_path() / "lcd_test_screen.png").string();
  test_screen(board, shot);
  std::printf("\ntest screen: %s\n", shot.c_str());
  return 0;
}
