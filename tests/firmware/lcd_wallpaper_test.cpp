// lcd_putWallpaper on the real image: the byte rule, its corners, the header left unread,
// and a picture made by an outside tool shown pixel for pixel, on the frame buffer and
// on the simulated panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "lib/grey_png.h"
#include "sim/board/status.h"
#include "sim/frontend/panel_pictures.h"
#include "tests/support/lcd_screen.h"

namespace {

using test::FirmwareBoard;
using test::Screen;
constexpr std::uint32_t kPicture = 0x0c010000;  // spare SDRAM, above the strings
constexpr std::size_t kData = 38400;

// A picture of `header` header bytes (a pattern, never read) and the given pixel data.
std::vector<std::uint8_t> picture(std::size_t header, const std::vector<std::uint8_t>& data,
                                  std::uint8_t pattern = 0x5a) {
  std::vector<std::uint8_t> p(header + data.size(), pattern);
  std::copy(data.begin(), data.end(), p.begin() + static_cast<long>(header));
  return p;
}

std::vector<std::uint8_t> read_fixture(const std::string& name) {
  std::ifstream f(std::string(FIXTURES_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void show(FirmwareBoard& board, const std::vector<std::uint8_t>& bmp, std::uint32_t header) {
  board.write_bytes(kPicture, bmp);
  board.call("lcd_putWallpaper", {kPicture, header});
}

TEST(LcdPutWallpaper, TheCornersOfTheByteRule) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    int black_x, black_y;      // the one black pixel; -1: none
    std::uint32_t every_word;  // when no single pixel: the value of every word
  };
  std::vector<std::uint8_t> first(kData, 0xff), last(kData, 0xff);
  first.front() = 0x0f;
  last.back() = 0xf0;
  const Case cases[] = {
      {"all 0x00: black", std::vector<std::uint8_t>(kData, 0x00), -1, -1, 0xffffffff},
      {"all 0xff: white", std::vector<std::uint8_t>(kData, 0xff), -1, -1, 0},
      {"first byte 0x0f", first, 0, 239, 0},
      {"last byte 0xf0", last, 319, 0, 0},
  };
  FirmwareBoard board;
  Screen screen(board);
  for (const Case& c : cases) {
    screen.fill(0x12345678);
    show(board, picture(118, c.data), 118);
    if (c.black_x < 0) {
      for (std::uint32_t i = 0; i < test::kLcdWords; ++i) ASSERT_EQ(screen.word(i), c.every_word) << c.what;
      continue;
    }
    for (int y = 0; y < test::kLcdHeight; ++y)
      for (int x = 0; x < test::kLcdWidth; ++x)
        ASSERT_EQ(screen.level(x, y), x == c.black_x && y == c.black_y ? 15 : 0) << c.what << " at " << x << "," << y;
  }
}

TEST(LcdPutWallpaper, EveryByteGoesComplementedToItsLineInReversedGroupsOfFour) {
  std::vector<std::uint8_t> data(kData);
  std::uint32_t seed = 12345;
  for (auto& b : data) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  FirmwareBoard board;
  Screen screen(board);
  for (std::uint32_t header : {118u, 0u, 1u, 255u}) {
    board.call("lcd_clear");
    board.call("lcd_puts_x2", {20, 100, 15, test::place_string(board, "Apagando...")});  // wholly replaced
    show(board, picture(header, data), header);
    const auto fb = screen.bytes();
    int wrong = 0;
    for (std::size_t r = 0; r < 240; ++r)
      for (std::size_t b = 0; b < 160; ++b) {
        const std::uint8_t want = static_cast<std::uint8_t>(~data[160 * r + b]);
        if (fb[160 * (239 - r) + (b ^ 3)] != want && ++wrong <= 3)
          ADD_FAILURE() << "header " << header << ": picture byte " << 160 * r + b << " not where it belongs";
      }
    EXPECT_EQ(wrong, 0) << "header " << header;
  }
}

TEST(LcdPutWallpaper, TheHeaderIsNeverRead) {
  const std::vector<std::uint8_t> data(kData, 0x5c);
  FirmwareBoard board;
  Screen screen(board);
  show(board, picture(118, data, 0x00), 118);
  const auto with_zeros = screen.bytes();
  screen.fill(0);
  show(board, picture(118, data, 0xff), 118);  // another palette, another everything
  EXPECT_EQ(screen.bytes(), with_zeros);
}

// A BMP that ImageMagick wrote, against ImageMagick's own reading of it.
TEST(LcdPutWallpaper, APictureMadeByAnotherToolShowsPixelForPixel) {
  const auto bmp = read_fixture("sixteen_greys.bmp");
  ASSERT_EQ(bmp.size(), 38518u);
  const greypng::Image expected = greypng::read(std::string(FIXTURES_DIR) + "/sixteen_greys.png");
  ASSERT_EQ(expected.width, 320);
  ASSERT_EQ(expected.height, 240);

  FirmwareBoard board;
  Screen screen(board);
  board.call("lcd_init");
  board.call("lcd_on");
  show(board, bmp, 118);
  int wrong = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      if (255 - 17 * screen.level(x, y) != expected.at(x, y) && ++wrong <= 3)
        ADD_FAILURE() << "frame buffer pixel (" << x << ", " << y << ") is level " << int(screen.level(x, y))
                      << ", the picture has grey " << int(expected.at(x, y));
  EXPECT_EQ(wrong, 0);

  // The panel shows it at its next refresh, and its screenshot is that picture.
  board.run_for_seconds(0.02);
  ASSERT_TRUE(board.status().display_on);
  EXPECT_EQ(sim::frontend::panel_image(board.lcd_panel().picture()).grey, expected.grey);
  const std::string shot =
      (std::filesystem::temp_directory_path() / ("s3cev40-wallpaper-" + std::to_string(::getpid()) + ".png")).string();
  sim::frontend::write_panel_png(shot, board.lcd_panel().picture());
  const greypng::Image back = greypng::read(shot);
  std::filesystem::remove(shot);
  EXPECT_EQ(back.width, 320);
  EXPECT_EQ(back.height, 240);
  EXPECT_EQ(back.grey, expected.grey);
}

}  // namespace
